// Text sent to a byte sink through a fixed buffer, whatever its length.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/byte_stream.h"
#include "core/io_failure.h"
#include "core/text_sink.h"

namespace kestrola {

/// A TextSink that gathers text in a buffer of kPieceSize bytes and sends it to a ByteSink a
/// bufferful at a time, so that a text of any length goes out in constant memory. A text of at
/// most kPieceSize bytes in all goes out in one piece, at flush(). Each piece ends where a UTF-8
/// character ends (a console converts each write on its own, and would show the two halves of a
/// split character as two replacement characters); bytes that are not UTF-8 are cut anywhere.
///
/// Each piece is written whole with write_all_direct (interruptions repeated, a call taking
/// nothing fails as WriteZero). append() and flush() return the first failure; after one, the
/// writer is spent: offer it nothing more.
class PieceWriter final : public TextSink {
 public:
  /// At most PIPE_BUF on Linux: a piece reaches a pipe in one block, as a report of that size
  /// always did.
  static constexpr std::size_t kPieceSize = 4096;

  explicit PieceWriter(ByteSink& sink) : sink_(sink) {}
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  IoStatus append(std::string_view text) override;
  /// Sends what the buffer still holds.
  [[nodiscard]] IoStatus flush();

 private:
  // Sends the full buffer up to its last character end, and keeps the rest (a character's first
  // bytes) for the next piece.
  IoStatus send_full_buffer();

  ByteSink& sink_;
  std::size_t used_ = 0;
  char buffer_[kPieceSize];
};

}  // namespace kestrola
