// The Windows error codes that code above the platform names (codes of GetLastError()). The build
// puts this folder on the include path of Windows builds; posix/error_codes.h is the same header
// for POSIX. No system header here: it reaches the whole program through retry.h.
#pragma once

#include <cstdint>
#include <limits>

namespace kestrola {

/// Windows delivers no signals into its calls, so no call of this program is ever interrupted: this
/// value lies outside every count and every negated 32-bit error code, and only stand-ins for the
/// platform in tests return it.
inline constexpr std::int64_t kInterrupted = std::numeric_limits<std::int64_t>::min();

/// ERROR_NO_DATA, "The pipe is being closed.": what WriteFile reports once the reading end of a
/// pipe is closed. (ERROR_BROKEN_PIPE, 109, means the same and is classified alike.)
inline constexpr int kBrokenPipeCode = 232;

}  // namespace kestrola
