// The two error codes that code above the platform compares with, for each platform. Constants,
// not functions, so that the write loop compares with an immediate. No operating-system header
// here (<cerrno> is the C library's): this reaches the whole program through retry.h.
#pragma once

#include <cstdint>
#if defined(_WIN32)
#include <limits>
#else
#include <cerrno>
#endif

namespace kestrola {

#if defined(_WIN32)

/// Windows delivers no signals into its calls, so no call of this program is ever interrupted: this
/// value lies outside every count and every negated 32-bit error code, and only stand-ins for the
/// platform in tests return it.
inline constexpr std::int64_t kInterrupted = std::numeric_limits<std::int64_t>::min();

/// ERROR_NO_DATA, "The pipe is being closed.": what WriteFile reports once the reading end of a
/// pipe is closed. (ERROR_BROKEN_PIPE, 109, means the same and is classified alike.)
inline constexpr int kBrokenPipeCode = 232;

#else

/// What a read(2)- or write(2)-like call returns when a signal interrupted it.
inline constexpr std::int64_t kInterrupted = -EINTR;

/// The code of a write to a pipe that nobody reads any more.
inline constexpr int kBrokenPipeCode = EPIPE;

#endif

}  // namespace kestrola
