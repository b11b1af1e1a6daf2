// Reading lines of strict UTF-8 out of an 8192-byte buffer that refills itself on demand.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/byte_stream.h"
#include "core/io_failure.h"
#include "core/result.h"

namespace kestrola {

inline constexpr std::size_t kReadBufferSize = 8192;

/// Where a ReadBuffer gets its bytes: one request for up to `capacity` bytes per call.
/// Returns the count (0 at the end) or the failure. Interrupted calls are retried inside.
class Refill {
 public:
  virtual ~Refill() = default;
  virtual Result<std::size_t, IoFailure> refill(char* buffer, std::size_t capacity) = 0;
};

/// An 8192-byte read-ahead buffer. The same buffer serves the header and then the body, so bytes
/// read ahead past the header are never read again.
class ReadBuffer {
 public:
  explicit ReadBuffer(Refill& refill) : refill_(refill) {}
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  std::string_view unread() const { return {data_ + position_, end_ - position_}; }
  void consume(std::size_t count) { position_ += count; }
  /// When nothing is unread, makes one request; an empty unread() afterwards is the end.
  Status<IoFailure> fill_if_empty() {
    if (position_ < end_)
      return {};
    return refill_buffer();
  }

  /// How many leading unread bytes are known to be whole well-formed UTF-8 sequences.
  std::size_t unread_checked() const { return checked_ > position_ ? checked_ - position_ : 0; }
  /// Records that the first `count` unread bytes are whole well-formed UTF-8 sequences.
  void mark_checked(std::size_t count) { checked_ = position_ + count; }

 private:
  Status<IoFailure> refill_buffer();

  Refill& refill_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::size_t checked_ = 0;  // data_[0, checked_) was found valid; reset by each refill
  char data_[kReadBufferSize];
};

/// A Refill over a ByteSource (the input file), retrying EINTR.
class SourceRefill final : public Refill {
 public:
  explicit SourceRefill(ByteSource& source) : source_(source) {}
  Result<std::size_t, IoFailure> refill(char* buffer, std::size_t capacity) override;

 private:
  ByteSource& source_;
};

/// The failure of a line that is not valid UTF-8.
IoFailure invalid_utf8_failure();

/// Reads one line at a time from a ReadBuffer: the bytes up to and including the next "\n", or up
/// to the end of the input. A line read whole from the buffer is not copied; a line that spans
/// refills is gathered into a string that grows to the longest such line and is reused.
class LineReader {
 public:
  explicit LineReader(ReadBuffer& buffer) : buffer_(buffer) {}

  /// The next line, terminator included; empty at the end of the input. The view is valid until the
  /// next call. Fails with the first failed request, or with InvalidData ("stream did not contain
  /// valid UTF-8") when the line is not strict UTF-8; the line is dropped either way.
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
