// An 8192-byte read-ahead buffer that refills itself on demand, and its refill from a byte source.
#pragma once

#include <cstddef>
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

}  // namespace kestrola
