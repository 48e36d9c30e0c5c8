#include "host/dos_error.h"

#include <cerrno>

namespace vostrel::host {

uint16_t dos_error_of(int error) {
  switch (error) {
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
      return kDosWriteFault;
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace vostrel::host
