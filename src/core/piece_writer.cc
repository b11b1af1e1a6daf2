#include "core/piece_writer.h"

#include <cstring>

#include "core/line_writer.h"
#include "core/utf8.h"

namespace kestrola {

namespace {

// The length of the longest prefix of `data` that does not end inside a UTF-8 sequence which the
// next bytes could complete. A sequence is at most 4 bytes long, so only the last 3 bytes can be
// held back.
std::size_t end_of_last_character(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t start = size; start > 0 && size - start < 4;) {
    --start;
    if (is_utf8_continuation_byte(bytes[start]))
      continue;
    // The last sequence starts here. Unless it is whole, it waits for the next piece: one cut off
    // by the end of `data` is completed there, and an ill-formed one loses nothing by waiting.
    return utf8_sequence_length(bytes + start, size - start) == 0 && start > 0 ? start : size;
  }
  return size;  // no start of a sequence in reach: not UTF-8
}

}  // namespace

IoStatus PieceWriter::append(std::string_view text) {
  while (text.size() > kPieceSize - used_) {
    const std::size_t taken = kPieceSize - used_;
    std::memcpy(buffer_ + used_, text.data(), taken);
    used_ = kPieceSize;
    text.remove_prefix(taken);
    if (IoStatus status = send_full_buffer(); !status.ok())
      return status;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
  return {};
}

IoStatus PieceWriter::send_full_buffer() {
  const std::size_t piece = end_of_last_character(buffer_, used_);
  if (IoStatus status = write_all_direct(sink_, {buffer_, piece}); !status.ok())
    return status;
  std::memmove(buffer_, buffer_ + piece, used_ - piece);
  used_ -= piece;
  return {};
}

IoStatus PieceWriter::flush() {
  if (used_ == 0)
    return {};
  IoStatus status = write_all_direct(sink_, {buffer_, used_});
  used_ = 0;
  return status;
}

}  // namespace kestrola
