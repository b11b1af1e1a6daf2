// Where rendered text goes: error reports are written into one of these piece by piece, so that a
// report of any length needs no room of its own size.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/io_failure.h"

namespace kestrola {

/// Takes text in pieces of any size.
class TextSink {
 public:
  virtual ~TextSink() = default;
  /// Takes `text` whole, or fails. After a failure the writer of the text stops and returns it:
  /// nothing more is offered.
  [[nodiscard]] virtual IoStatus append(std::string_view text) = 0;
};

/// Offers `pieces` to `out` in order, up to the first failure, which it returns.
[[nodiscard]] inline IoStatus append_each(TextSink& out,
                                          std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (IoStatus status = out.append(piece); !status.ok())
      return status;
  }
  return {};
}

}  // namespace kestrola
