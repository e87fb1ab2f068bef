/*
 * Translates a POSIX errno value into the Windows system error number that every facility reports,
 * folding several errno values onto one number where a caller treats them as the same failure.
 */
#include "host/os/system_error.h"

#include <cerrno>

namespace kivo::os {

SystemError FromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
    case ECONNREFUSED:  // a socket file with no server behind it: no pipe to open
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EEXIST:
      return kErrorAlreadyExists;
    case EAGAIN:
      return kErrorPipeBusy;
    case EPIPE:
    case ECONNRESET:
      return kErrorBrokenPipe;
    case ENOTCONN:
      return kErrorPipeNotConnected;
    case ETIMEDOUT:
      return kErrorSemTimeout;
    case ELOOP:
      return kErrorCantAccessFile;
    case ENOEXEC:
      return kErrorBadExeFormat;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case EINVAL:
    case ENAMETOOLONG:
      return kErrorInvalidParameter;
    // Any errno not listed, whatever it means, reads as kErrorNotSupported, so unmapped failures
    // cannot be told apart.
    default:
      return kErrorNotSupported;
  }
}

}  // namespace kivo::os
