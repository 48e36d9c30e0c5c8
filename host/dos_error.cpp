/*
 * Translates host errno values into DOS error numbers, and DOS error numbers into short words for
 * messages, by two stateless switches.
 */
#include "host/dos_error.h"

#include <cerrno>

namespace vostrel::host {

uint16_t dos_error_of(int error) {
  switch (error) {
    // Only 0 gives 0, so an errno without a case still comes out as a failure: EINVAL, for
    // example, gives 31.
    case 0:
      return 0;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EIO:
      // EIO counts as a write fault even when a read failed with it.
      return kDosWriteFault;
    default:
      return kDosGeneralFailure;
  }
}

// The words are string literals, valid for the whole run and not to be freed.
const char* dos_error_meaning(uint16_t dos_error) {
  switch (dos_error) {
    case kDosInvalidFunction:
      return "invalid function";
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidHandle:
      return "invalid handle";
    case kDosInvalidAccess:
      return "invalid access";
    case kDosInvalidData:
      return "invalid data";
    case kDosWriteFault:
      return "write fault";
    case kDosGeneralFailure:
      return "general failure";
    case kDosFileExists:
      return "file exists";
    default:
      return "DOS error";
  }
}

}  // namespace vostrel::host
