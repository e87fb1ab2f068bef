#pragma once

// Windows system error numbers, which every facility's failure carries on every platform, so the
// host's error strings and log lines read the same everywhere; the POSIX backends map errno onto
// them (FromErrno).

#include <cstdint>

namespace kivo::os {

// Windows system error numbers. Every backend reports failures with these, so host texts and log
// lines read the same everywhere; the POSIX backend maps errno onto them.
using SystemError = std::uint32_t;

inline constexpr SystemError kErrorSuccess = 0;
inline constexpr SystemError kErrorFileNotFound = 2;
inline constexpr SystemError kErrorPathNotFound = 3;
inline constexpr SystemError kErrorAccessDenied = 5;
inline constexpr SystemError kErrorInvalidHandle = 6;
inline constexpr SystemError kErrorNotEnoughMemory = 8;
inline constexpr SystemError kErrorWriteFault = 29;
inline constexpr SystemError kErrorSharingViolation = 32;
inline constexpr SystemError kErrorNotSupported = 50;
inline constexpr SystemError kErrorInvalidParameter = 87;
inline constexpr SystemError kErrorBrokenPipe = 109;
inline constexpr SystemError kErrorDiskFull = 112;
inline constexpr SystemError kErrorModNotFound = 126;
inline constexpr SystemError kErrorProcNotFound = 127;
inline constexpr SystemError kErrorBadExeFormat = 193;
inline constexpr SystemError kErrorAlreadyExists = 183;
inline constexpr SystemError kErrorPipeBusy = 231;
inline constexpr SystemError kErrorNoData = 232;
inline constexpr SystemError kErrorPipeNotConnected = 233;
inline constexpr SystemError kErrorSemTimeout = 121;
inline constexpr SystemError kErrorTimeout = 1460;
inline constexpr SystemError kErrorCantAccessFile = 1920;

// Maps a POSIX errno value (POSIX backend only; 0 maps to 0).
SystemError FromErrno(int error_number);

}  // namespace kivo::os
