#include "core/line_reader.h"

#include <cstring>

#include "core/utf8.h"

namespace kestrola {

IoFailure invalid_utf8_failure() {
  return IoFailure::with_message(IoFailureKind::InvalidData, "stream did not contain valid UTF-8");
}

Result<std::string_view, IoFailure> LineReader::next_line_slow() {
  gathered_.clear();
  for (;;) {
    if (Status<IoFailure> status = buffer_.fill_if_empty(); !status.ok()) {
      return std::move(status).error();
    }
    std::string_view unread = buffer_.unread();
    if (unread.empty())
      break;  // end of the input
    const void* newline = std::memchr(unread.data(), '\n', unread.size());
    if (newline == nullptr) {
      gathered_.append(unread);
      buffer_.consume(unread.size());
      continue;
    }
    std::size_t length = static_cast<const char*>(newline) - unread.data() + 1;
    if (gathered_.empty()) {
      if (length > buffer_.unread_checked()) {
        // Check every complete line in the buffer in one pass. A "\n" always ends a sequence, so
        // the lines are each well-formed exactly as far as their concatenation is, and the first
        // ill-formed sequence lies in the first bad line.
        std::size_t block = unread.rfind('\n') + 1;
        buffer_.mark_checked(utf8_valid_prefix_length(unread.data(), block));
      }
      const bool valid = length <= buffer_.unread_checked();
      buffer_.consume(length);
      if (!valid)
        return invalid_utf8_failure();
      return unread.substr(0, length);
    }
    gathered_.append(unread.data(), length);
    buffer_.consume(length);
    break;
  }
  if (!is_valid_utf8(gathered_))
    return invalid_utf8_failure();
  return std::string_view(gathered_);
}

}  // namespace kestrola
