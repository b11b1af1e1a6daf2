// Decoded text of a zlib stream (RFC 1950 over DEFLATE), delivered in requests of up to 8192 bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "core/read_buffer.h"

namespace kestrola {

/// Inflates the zlib stream that starts at the unread bytes of `input`.
///  - The header must be a zlib header without a preset dictionary, window up to 32 KiB; the
///    Adler-32 of the decoded text is checked against the trailer once the whole trailer is read.
///  - A stream that ends early (the file ends first) is not an error: the decoded text just ends.
///  - Bytes after the end of the stream are never read or looked at.
///  - Any failure of the stream is InvalidInput "corrupt deflate stream"; a failed read of the
///    input is returned as it came.
/// zlib inflates the DEFLATE data raw; the 2-byte header and the 4-byte trailer are handled here,
/// with zlib's own rules for them, so that the checksum runs on a vectorised Adler-32 instead of
/// zlib's byte-at-a-time one. The requests come out exactly as zlib's checking would make them: a
/// header is judged once both bytes are in (a preset dictionary once its 4-byte id is in too), and
/// the checksum is compared in the same request as zlib would, failing that request.
class ZlibRefill final : public Refill {
 public:
  explicit ZlibRefill(ReadBuffer& input) : input_(input) {}
  ~ZlibRefill() override;
  ZlibRefill(const ZlibRefill&) = delete;
  ZlibRefill& operator=(const ZlibRefill&) = delete;

  /// One request: decodes until it has produced something, the stream ends, or the input ends.
  Result<std::size_t, IoFailure> refill(char* buffer, std::size_t capacity) override;

 private:
  enum class Phase : std::uint8_t { Header, DictionaryId, Deflate, Trailer, Finished, Failed };

  // Moves unread input bytes into held_ until it holds `wanted`; true once it does.
  bool hold(std::size_t wanted);
  // Judges the complete header in held_ and moves to the next phase.
  void take_header();
  // Compares the complete trailer in held_ with the checksum of the decoded text.
  void take_trailer();

  ReadBuffer& input_;
  z_stream stream_{};
  bool initialised_ = false;
  Phase phase_ = Phase::Header;
  unsigned char held_[4] = {};
  std::size_t held_count_ = 0;
  std::uint32_t adler_ = 1;
};

/// The failure of a corrupt zlib body.
IoFailure corrupt_stream_failure();

}  // namespace kestrola
