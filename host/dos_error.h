// DOS error numbers of the host's failures.
#pragma once

#include <cstdint>

namespace vostrel::host {

constexpr uint16_t kDosInvalidFunction = 1;
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyOpenFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosNotEnoughMemory = 8;
constexpr uint16_t kDosInvalidAccess = 12;
constexpr uint16_t kDosInvalidData = 13;
constexpr uint16_t kDosWriteFault = 29;
constexpr uint16_t kDosGeneralFailure = 31;
constexpr uint16_t kDosSharingViolation = 32;
constexpr uint16_t kDosFileExists = 80;

// The DOS error number for an errno value, the host's one mapping: ENOENT 2,
// ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EROFS/EISDIR 5, EBADF 6,
// ENOSPC/EDQUOT/EIO 29, anything else 31. (Whether a missing name is really
// a missing directory, 3, only the caller can tell.)
uint16_t dos_error_of(int error);

// The meaning of a DOS error number in a few lower-case words ("file not
// found"); "DOS error" for a number without one here.
const char* dos_error_meaning(uint16_t dos_error);

}  // namespace vostrel::host
