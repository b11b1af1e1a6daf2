// Reading lines of strict UTF-8 out of a read buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/io_failure.h"
#include "core/read_buffer.h"
#include "core/result.h"

namespace kestrola {

/// The failure of a line that is not valid UTF-8.
IoFailure invalid_utf8_failure();

/// Appends `part` to `text`. False when memory ran out, with `text` as it was: a line has no limit
/// but memory, and running out is a failure of the conversion like any other, not a crash.
[[nodiscard]] bool append_text(std::string& text, std::string_view part) noexcept;

/// Reads one line at a time from a ReadBuffer: the bytes up to and including the next "\n", or up
/// to the end of the input. A line read whole from the buffer is not copied; a line that spans
/// refills is gathered into a string that grows to the longest such line and is reused.
class LineReader {
 public:
  explicit LineReader(ReadBuffer& buffer) : buffer_(buffer) {}

  /// The next line, terminator included; empty at the end of the input. The view is valid until the
  /// next call. Fails with the first failed request, with InvalidData ("stream did not contain
  /// valid UTF-8") when the line is not strict UTF-8, or with OutOfMemory when the line does not
  /// fit in memory; the line is dropped either way.
  Result<std::string_view, IoFailure> next_line() {
    // The common case, kept inline: the whole line is in the buffer and already checked.
    std::string_view unread = buffer_.unread();
    if (const void* newline = std::memchr(unread.data(), '\n', unread.size())) {
      std::size_t length = static_cast<const char*>(newline) - unread.data() + 1;
      if (length <= buffer_.unread_checked()) {
        buffer_.consume(length);
        return unread.substr(0, length);
      }
    }
    return next_line_slow();
  }

 private:
  Result<std::string_view, IoFailure> next_line_slow();

  ReadBuffer& buffer_;
  std::string gathered_;
};

}  // namespace kestrola
