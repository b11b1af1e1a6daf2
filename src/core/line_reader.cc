#include "core/line_reader.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "core/utf8.h"

namespace kestrola {

IoFailure invalid_utf8_failure() {
  return IoFailure::with_message(IoFailureKind::InvalidData, "stream did not contain valid UTF-8");
}

bool append_text(std::string& text, std::string_view part) noexcept {
  try {
    text.append(part);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {  // longer than a string can be: the same for the reader
    return false;
  }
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
      if (!append_text(gathered_, unread))
        return out_of_memory_failure();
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
    if (!append_text(gathered_, unread.substr(0, length)))
      return out_of_memory_failure();
    buffer_.consume(length);
    break;
  }
  if (!is_valid_utf8(gathered_))
    return invalid_utf8_failure();
  return std::string_view(gathered_);
}

}  // namespace kestrola
