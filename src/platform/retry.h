// Repeating calls that a signal interrupted.
#pragma once

#include <cerrno>
#include <cstdint>

namespace kestrola {

/// What a read(2)- or write(2)-like call returns, negated, when a signal interrupted it.
inline constexpr std::int64_t kInterrupted = -EINTR;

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
