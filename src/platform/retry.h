// Repeating calls that a signal interrupted.
#pragma once

#include <cstdint>

namespace kestrola {

/// What a read(2)- or write(2)-like call returns when a signal interrupted it: -EINTR on POSIX.
/// Windows delivers no signals into its calls, so there it is a value that no call returns and
/// that no error code negates to. Each platform's os_error file defines it; sources and sinks that
/// stand in for the platform in tests return it to act out an interruption.
extern const std::int64_t kInterrupted;

/// Calls `call` until it returns something other than kInterrupted, and returns that. Interrupted
/// calls are never reported; everything else (a count, another failure) is the caller's.
template <typename Call>
auto retry_interrupted(Call&& call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result != kInterrupted)
      return result;
  }
}

}  // namespace kestrola
