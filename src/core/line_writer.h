// Standard output's line-buffered writer.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/byte_stream.h"
#include "core/io_failure.h"
#include "core/result.h"

namespace kestrola {

/// Writes `data` whole with repeated calls, retrying EINTR. A call that accepts zero bytes fails
/// with kind WriteZero and the message "failed to write whole buffer".
IoStatus write_all_direct(ByteSink& sink, std::string_view data);

/// A 1024-byte line-buffered writer:
/// - a text containing "\n" sends everything up to its last "\n" to the sink before returning,
///   after whatever was already buffered;
/// - text after the last "\n" waits in the buffer for a later newline or for flush();
/// - a text that does not fit the free space empties the buffer first, and one of 1024 bytes or
///   more then goes to the sink directly.
/// Every failure of the sink is returned as it came, except a call accepting zero bytes, which is
/// WriteZero ("failed to write whole buffer" for a direct write, "failed to write the buffered
/// data" while emptying the buffer). After a failed flush the unwritten rest stays buffered.
class LineWriter {
 public:
  static constexpr std::size_t kCapacity = 1024;

  explicit LineWriter(ByteSink& sink) : sink_(sink) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  IoStatus write_all(std::string_view text);
  /// Exactly write_all(text) followed by write_all("\n"), for a `text` without "\n"; a short line
  /// costs one copy and one call to the sink.
  IoStatus write_line(std::string_view text);
  /// Exactly write_line(line without its "\n"), for a `line` whose only "\n" is its last byte,
  /// but a short line into an empty buffer goes to the sink straight from `line`, uncopied: the
  /// same calls with the same bytes, and after a failure the same unwritten rest buffered.
  IoStatus write_terminated_line(std::string_view line) {
    if (used_ == 0 && line.size() >= 2 && line.size() <= kCapacity)
      return send_unbuffered(line);
    return write_line(line.substr(0, line.size() - 1));
  }
  /// Sends whatever is buffered to the sink.
  IoStatus flush();

  std::string_view buffered() const { return {buffer_, used_}; }

 private:
  // Buffers `text` with the plain (not line-aware) rules: empty the buffer when `text` does not
  // fit, then copy, or write directly when `text` is at least a whole buffer long.
  IoStatus buffer_text(std::string_view text);
  void append(std::string_view text);
  // What flush() does with `text` in the (empty) buffer, without copying it there first.
  IoStatus send_unbuffered(std::string_view text);
  // send_all() for the buffer's contents: a call taking nothing is "failed to write the buffered
  // data".
  IoStatus send(const char* data, std::size_t size, std::size_t& done);

  ByteSink& sink_;
  std::size_t used_ = 0;
  char buffer_[kCapacity];
};

}  // namespace kestrola
