#!/usr/bin/env python3
"""Writes formats/charset_tables.cpp: what every character of the sets that
FidoNet mail is written in becomes in code page 437, the board's own set.

    formats/make_charset_tables.py           writes the file beside this script
    formats/make_charset_tables.py --check   exit 0 when the file is what this
                                             script writes, 1 when it is not,
                                             77 when this Python's Unicode data
                                             is not the one the file was made
                                             from (the check cannot tell then)

The code pages come from Python's codecs; the base letters from the
decompositions in Python's unicodedata. What a character becomes, in this
order:

1. a character of the fixed list below (marks, the Cyrillic scheme): its
   entry;
2. a character code page 437 has: its byte (pi, byte 227, is the board's
   line end and is written as "p" by rule 1);
3. a blank of any width: a blank;
4. a character whose compatibility decomposition, without its accents, is
   made of characters of rules 1 to 3 (a Latin letter with accents, a
   ligature, a fraction, a full-width letter): those, when they are at most
   four bytes;
5. a Latin letter named "LATIN ... LETTER X WITH ..." (a stroke, a hook):
   its base letter X;
6. anything else: "?".
"""

import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "charset_tables.cpp")

# The single-byte sets in the order of formats/charset_tables.h.
SINGLE_BYTE_SETS = [
    ("CP437", "cp437"),
    ("CP850", "cp850"),
    ("CP852", "cp852"),
    ("CP858", "cp858"),
    ("CP865", "cp865"),
    ("CP866", "cp866"),
    ("CP1250", "cp1250"),
    ("CP1251", "cp1251"),
    ("CP1252", "cp1252"),
    ("LATIN-1", "latin_1"),
    ("LATIN-2", "iso8859_2"),
    ("LATIN-9", "iso8859_15"),
    ("KOI8-R", "koi8_r"),
    ("KOI8-U", "koi8_u"),
]

MAX_BYTES = 4  # the most bytes one character becomes

# Cyrillic to Latin: one fixed ASCII scheme (lower case; a capital letter
# gives its text with the first letter capitalised).
CYRILLIC = {
    "а": "a", "б": "b", "в": "v", "г": "g", "д": "d", "е": "e", "ё": "yo",
    "ж": "zh", "з": "z", "и": "i", "й": "y", "к": "k", "л": "l", "м": "m",
    "н": "n", "о": "o", "п": "p", "р": "r", "с": "s", "т": "t", "у": "u",
    "ф": "f", "х": "kh", "ц": "ts", "ч": "ch", "ш": "sh", "щ": "shch",
    "ъ": '"', "ы": "y", "ь": "'", "э": "e", "ю": "yu", "я": "ya",
    # Ukrainian, Belarusian, Serbian and Macedonian letters.
    "є": "ye", "і": "i", "ї": "yi", "ґ": "g", "ў": "u", "ђ": "dj", "ѓ": "g",
    "ѕ": "dz", "ј": "j", "љ": "lj", "њ": "nj", "ћ": "c", "ќ": "k", "џ": "dz",
}

# Typographic marks and the few other characters whose form is fixed here.
MARKS = {
    "\u03c0": "p",       # pi: byte 227 is the board's line end
    "\u03bc": "\xe6",    # Greek mu: code page 437's micro sign
    "\u03b2": "\xe1",    # Greek beta: code page 437's sharp s stands for it
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u02bc": "'", "\u00b4": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"',
    "\u00a8": '"',
    "\u2039": "<", "\u203a": ">",
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-",
    "\u2015": "-", "\u2212": "-", "\u00ad": "-", "\u00af": "-",
    "\u2026": "...",
    "\u20ac": "EUR",
    "\u2122": "TM", "\u00a9": "(C)", "\u00ae": "(R)",
    "\u2022": "*", "\u00d7": "x", "\u00b8": ",", "\u02c6": "^", "\u02dc": "~",
    "\u00a6": "|", "\u2044": "/", "\u2215": "/",
    # Letters without a decomposition or a base letter in their names.
    "\u00fe": "th", "\u00de": "Th", "\u00f0": "d", "\u00d0": "D", "\u0131": "i",
    "\u0237": "j", "\u0138": "k", "\u014b": "n", "\u014a": "N", "\u1e9e": "SS",
    # Marks of no width: nothing.
    "\u200b": "", "\u200c": "", "\u200d": "", "\u2060": "", "\ufeff": "",
}


def fixed(ch):
    """Rules 1 to 3: the CP437 bytes of ch as a str of code points 0-255, or None."""
    if ord(ch) < 0x80:
        return ch
    if ch in MARKS:
        return MARKS[ch]
    lower = ch.lower()
    if lower in CYRILLIC:
        text = CYRILLIC[lower]
        return text if lower == ch else text[:1].upper() + text[1:]
    try:
        return ch.encode("cp437").decode("latin_1")
    except UnicodeEncodeError:
        pass
    if unicodedata.category(ch) == "Zs":
        return " "
    return None


LETTER_WITH = re.compile(r"LATIN (SMALL|CAPITAL) LETTER ([A-Z]) WITH ")
LIGATURE = re.compile(r"LATIN (SMALL|CAPITAL) LIGATURE ([A-Z]{2,3})$")


def cp437_of(ch):
    """What ch becomes: a str of code points 0-255 (the CP437 bytes)."""
    text = fixed(ch)
    if text is not None:
        return text
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
    if base and base != ch and base.strip(" "):
        parts = [fixed(c) for c in base]
        if all(p is not None for p in parts) and len("".join(parts)) <= MAX_BYTES:
            return "".join(parts)
    name = unicodedata.name(ch, "")
    for pattern in (LETTER_WITH, LIGATURE):
        m = pattern.match(name)
        if m:
            return m.group(2).lower() if m.group(1) == "SMALL" else m.group(2)
    return "?"


def checked(text, what):
    assert len(text) <= MAX_BYTES, what
    assert "\xe3" not in text, what  # byte 227 never comes from the author's text
    assert not any(ord(c) < 0x20 for c in text), what
    return text


def c_literal(text):
    out = '"'
    for c in text:
        b = ord(c)
        if c in '"\\':
            out += "\\" + c
        elif 0x20 <= b < 0x7F:
            out += c
        else:
            out += "\\%03o" % b
    return out + '"'


def rows(entries, per_line=8):
    lines = []
    for i in range(0, len(entries), per_line):
        lines.append("        " + ", ".join(c_literal(e) for e in entries[i:i + per_line]) + ",")
    return lines


def high_bytes(codec):
    entries = []
    for b in range(0x80, 0x100):
        try:
            ch = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            entries.append("?")  # a byte the set leaves undefined
            continue
        entries.append(checked(cp437_of(ch), "%s byte %d" % (codec, b)))
    return entries


def unicode_pages():
    """The pages (code point >> 8) below 65536 that hold any character not "?"."""
    pages = {}
    for page in range(0x100):
        if 0xD8 <= page <= 0xDF:
            continue  # surrogates: never decoded
        # Code points below 128 are single bytes of UTF-8, never looked up.
        entries = [chr(cp) if cp < 0x80 else checked(cp437_of(chr(cp)), "U+%04X" % cp)
                   for cp in range(page << 8, (page + 1) << 8)]
        if any(e != "?" for e in entries[0x80 if page == 0 else 0:]):
            pages[page] = entries
    return pages


def utf8_growth(pages):
    """The most bytes one byte of UTF-8 text becomes, rounded up."""
    most = 1  # an invalid byte or a character outside the pages: "?"
    for page, entries in pages.items():
        for lo, e in enumerate(entries):
            cp = page << 8 | lo
            if cp >= 0x80:
                size = len(chr(cp).encode("utf-8"))
                most = max(most, -(-len(e) // size))
    return most


def generate():
    sets = [(name, high_bytes(codec)) for name, codec in SINGLE_BYTE_SETS]
    pages = unicode_pages()
    growth = [max(1, max(len(e) for e in entries)) for _, entries in sets] + [utf8_growth(pages)]
    out = [
        "// What every character of the sets FidoNet mail is written in becomes in",
        "// code page 437. Written by formats/make_charset_tables.py from the codecs",
        "// and the Unicode %s data of Python; do not edit, run the script."
        % unicodedata.unidata_version,
        '#include "formats/charset_tables.h"',
        "",
        "namespace vostrel::formats::tables {",
        "",
        "const Cp437Text kHighBytes[kSingleByteSets][128] = {",
    ]
    for name, entries in sets:
        out.append("    {   // %s, bytes 128 to 255" % name)
        out += rows(entries)
        out.append("    },")
    out += ["};", ""]
    out.append("const uint8_t kGrowth[kSingleByteSets + 1] = {%s};"
               % ", ".join(str(g) for g in growth))
    out.append("")
    numbers = {page: k + 1 for k, page in enumerate(sorted(pages))}
    out.append("const uint8_t kPageOf[256] = {")
    page_of = [numbers.get(page, 0) for page in range(0x100)]
    for i in range(0, 256, 16):
        out.append("    " + ", ".join("%2d" % v for v in page_of[i:i + 16]) + ",")
    out += ["};", ""]
    out.append("const Cp437Text kPages[%d][256] = {" % len(pages))
    for page in sorted(pages):
        out.append("    {   // U+%04X to U+%04X" % (page << 8, page << 8 | 0xFF))
        out += rows(pages[page])
        out.append("    },")
    out += ["};", "", "}  // namespace vostrel::formats::tables", ""]
    return "\n".join(out)


def main():
    text = generate()
    if sys.argv[1:] == ["--check"]:
        current = open(OUTPUT, encoding="latin_1").read() if os.path.exists(OUTPUT) else ""
        made_from = re.search(r"the Unicode (\S+) data", current)
        if made_from and made_from.group(1) != unicodedata.unidata_version:
            print("charset tables made from Unicode %s, this Python has %s: not checked"
                  % (made_from.group(1), unicodedata.unidata_version))
            return 77
        if current != text:
            print("formats/charset_tables.cpp is not what formats/make_charset_tables.py writes")
            return 1
        return 0
    with open(OUTPUT, "w", encoding="latin_1", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
