// Repeating calls that a signal interrupted.
#pragma once

#include "platform/error_codes.h"

namespace kestrola {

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
