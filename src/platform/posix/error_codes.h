// The POSIX error codes that code above the platform names. The build puts this folder on the
// include path of POSIX builds; win32/error_codes.h is the same header for Windows.
#pragma once

#include <cerrno>
#include <cstdint>

namespace kestrola {

/// What a read(2)- or write(2)-like call returns when a signal interrupted it.
inline constexpr std::int64_t kInterrupted = -EINTR;

/// The code of a write to a pipe that nobody reads any more.
inline constexpr int kBrokenPipeCode = EPIPE;

}  // namespace kestrola
