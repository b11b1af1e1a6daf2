// Decoded text of a zlib stream (RFC 1950 over DEFLATE), delivered in requests of up to 8192 bytes.
#pragma once

#include <zlib.h>

#include "core/line_reader.h"

namespace kestrola {

/// Inflates the zlib stream that starts at the unread bytes of `input`.
///  - The header must be a zlib header without a preset dictionary, window up to 32 KiB; the
///    Adler-32 of the decoded text is checked against the trailer once the whole trailer is read.
///  - A stream that ends early (the file ends first) is not an error: the decoded text just ends.
///  - Bytes after the end of the stream are never read or looked at.
///  - Any failure of the stream is InvalidInput "corrupt deflate stream"; a failed read of the
///  input
///    is returned as it came.
class ZlibRefill final : public Refill {
 public:
  explicit ZlibRefill(ReadBuffer& input) : input_(input) {}
  ~ZlibRefill() override;
  ZlibRefill(const ZlibRefill&) = delete;
  ZlibRefill& operator=(const ZlibRefill&) = delete;

  /// One request: decodes until it has produced something, the stream ends, or the input ends.
  Result<std::size_t, IoFailure> refill(char* buffer, std::size_t capacity) override;

 private:
  ReadBuffer& input_;
  z_stream stream_{};
  bool initialised_ = false;
  bool finished_ = false;
};

/// The failure of a corrupt zlib body.
IoFailure corrupt_stream_failure();

}  // namespace kestrola
