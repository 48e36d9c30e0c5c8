// What every character of the sets FidoNet mail is written in becomes in code
// page 437, the board's set: the tables that make_charset_tables.py beside
// this header writes into charset_tables.cpp (the code pages from Python's
// codecs, the base letters from Unicode's decompositions, the marks and the
// Cyrillic scheme from the script's own lists). Bytes below 128 are the same
// in every set and in code page 437; they are not in the tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::formats::tables {

// The code page 437 text of one character: one to four bytes, NUL-filled
// ("" for a mark of no width, which is dropped). Never byte 227 (pi is "p"),
// never a byte below 32.
using Cp437Text = char[5];

// The single-byte sets, in this order: CP437, CP850, CP852, CP858, CP865,
// CP866, CP1250, CP1251, CP1252, LATIN-1, LATIN-2, LATIN-9, KOI8-R, KOI8-U.
// A byte a set leaves undefined is "?".
constexpr size_t kSingleByteSets = 14;
extern const Cp437Text kHighBytes[kSingleByteSets][128];

// The most bytes one byte of text becomes: for each single-byte set in the
// order above, then for UTF-8 (rounded up over the bytes of a sequence).
extern const uint8_t kGrowth[kSingleByteSets + 1];

// Code points below 65536 by their high byte: the number of their page in
// kPages, counted from 1; 0 when every character there becomes "?". Code
// points from 65536 on all become "?".
extern const uint8_t kPageOf[256];
extern const Cp437Text kPages[][256];

}  // namespace vostrel::formats::tables
