// Low-level file access on DOS handles, and the pending file-error code.
// Every routine goes straight to the host: no state per file, no buffers.
#pragma once

#include <cstdint>
#include <string>

#include "host/dos_error.h"
#include "util/listing.h"
#include "util/text.h"

namespace vostrel {

// DOS error numbers the program itself records (one list, the host's).
using host::kDosAccessDenied;
using host::kDosFileExists;
using host::kDosFileNotFound;
using host::kDosInvalidData;
using host::kDosInvalidFunction;
using host::kDosNotEnoughMemory;
using host::kDosPathNotFound;
using host::kDosSharingViolation;
using host::kDosTooManyOpenFiles;
using host::kDosWriteFault;

// Opens an existing file; mode bits 0-2 are the access (0 read, 1 write,
// 2 read and write). A handle, or -1 with the pending code set. Clears the
// pending code on entry.
int16_t FOPEN(const Text& name, int16_t mode = 2);
// Creates the file or empties an existing one, open for reading and writing.
// A handle, or -1 with the pending code set. Clears the pending code.
int16_t FCREATE(const Text& name, int16_t attribute = 0);
// Releases the handle; false (pending 6) for an invalid one. Clears the code.
bool FCLOSE(int16_t handle);
// Moves the position (origin 0 start, 1 current, 2 end) and returns the new
// position, or -1 with the pending code set. A target before the start is
// taken as an unsigned 32-bit position and returned as the signed target.
// Clears the pending code.
int32_t FSEEK(int16_t handle, int32_t offset, int16_t origin = 0);
// Writes the whole text in one call; a text of 0 bytes makes the position the
// end of the file. The count written; 0 with the pending code set on failure,
// a short write records 29. Clears the pending code.
int32_t FWRITE(int16_t handle, const Text& text);
// Writes the first min(count, length) bytes; a negative count writes all.
int32_t FWRITE(int16_t handle, const Text& text, int32_t count);
// Reads up to count bytes in one call; the bytes before the first NUL among
// them. "" with the pending code set on failure. Clears the pending code.
Text FREADSTR(int16_t handle, int32_t count);
// The pending code; never changes it.
uint16_t FERROR();

// Not routines of the library; the program's own additions, with the same
// pending-code rules (cleared on entry, set on failure):

// Creates a new file, open for reading and writing, only when no file of that
// name exists in any letter case: a handle, or -1 (80 when one exists).
int16_t create_new_file(const Text& name);
// FOPEN(name, 0) of the file at position i of a listing of name's directory
// that list_area made: opened for reading at the name the search found,
// without looking it up again, when the search saw a plain file.
int16_t open_listed_file(const Text& name, const Listing& listing, size_t i);
// Creates a file without a name yet in the directory (where the host cannot,
// under part_name there): a handle, or -1 with the pending code set.
int16_t create_part_file(const Text& directory, const Text& part_name);
// Gives the file of a create_part_file handle the name to, only when no file
// of that name exists (80 otherwise); with listed, the caller knows that no
// other letter case of to exists. False with the pending code set.
bool name_part_file(int16_t handle, const Text& to, bool listed);
// Removes a file; false with the pending code set on failure.
bool remove_file(const Text& name);
// Cuts the open file to length bytes; false with the pending code set.
bool truncate_file(int16_t handle, int64_t length);
// Makes what was written to the open file durable, its length included: a
// power cut after it leaves the bytes as they are now. False with the
// pending code set.
bool sync_file(int16_t handle);
// Makes the entries of a directory (a DOS name, "" the current one) durable:
// a file named or removed there stays so after a power cut. False with the
// pending code set.
bool sync_directory(const Text& directory);
// Makes what was written to every file on the file system of the open file
// durable, in one call: the sync of many new files at once. False with the
// pending code set, 1 where the host cannot (the caller syncs each file).
bool sync_file_system(int16_t handle);
// The length in bytes of the open file, however large (FSEEK to the end
// gives it modulo 2^32); the position is not moved. -1 with the pending code
// set on failure.
int64_t file_length(int16_t handle);
// Takes the exclusive lock of bytes 16 to 21 of the open message file (the
// board's lock), waiting while another run or the board holds it (at most 5
// minutes); false with the pending code set (32 when the wait ran out).
bool lock_file(int16_t handle);
// Takes the shared lock of those bytes of the open message file (open for
// reading), waiting at most milliseconds while a run or the board holds the
// exclusive one; false with the pending code set (32 when the wait ran out).
bool lock_file_shared(int16_t handle, int32_t milliseconds);

// Shared by the reading routines; they leave the pending code untouched:

// Reads up to count bytes at the position into out (its old bytes replaced):
// one host call for up to 1 MiB, pieces of 1 MiB beyond, stopping at the end
// of the file. The DOS error of a refused read, otherwise 0 (out is empty
// after a refused read).
uint16_t read_bytes(int16_t handle, int64_t count, Text& out);
// Reads from the position to the end of the file into buf, in one host call
// when the file holds the expected size (one byte more is asked for, so a
// file grown since it was listed shows it and is read on, in pieces that
// grow to 1 MiB). buf is kept across calls and only grows; the count read
// goes to got. The DOS error of a refused read (got 0), otherwise 0.
uint16_t read_expected(int16_t handle, size_t expected, Text& buf, size_t& got);
// Cuts text just before its first NUL.
void cut_at_nul(Text& text);

}  // namespace vostrel
