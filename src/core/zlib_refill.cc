#include "core/zlib_refill.h"

#include <algorithm>
#include <cstring>

#include "core/adler32.h"

namespace kestrola {

IoFailure corrupt_stream_failure() {
  return IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream");
}

ZlibRefill::~ZlibRefill() {
  if (initialised_)
    inflateEnd(&stream_);
}

bool ZlibRefill::hold(std::size_t wanted) {
  std::string_view available = input_.unread();
  std::size_t count = std::min(available.size(), wanted - held_count_);
  std::memcpy(held_ + held_count_, available.data(), count);
  input_.consume(count);
  held_count_ += count;
  return held_count_ == wanted;
}

void ZlibRefill::take_header() {
  const unsigned cmf = held_[0];
  const unsigned flg = held_[1];
  held_count_ = 0;
  // zlib's rules: the check value, method 8 (DEFLATE), a window of at most 32 KiB. A preset
  // dictionary is refused only once its id has been read, as zlib reports it only then.
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7) {
    phase_ = Phase::Failed;
  } else {
    phase_ = (flg & 0x20) != 0 ? Phase::DictionaryId : Phase::Deflate;
  }
}

void ZlibRefill::take_trailer() {
  const std::uint32_t stored = (std::uint32_t{held_[0]} << 24) | (std::uint32_t{held_[1]} << 16) |
                               (std::uint32_t{held_[2]} << 8) | std::uint32_t{held_[3]};
  phase_ = stored == adler_ ? Phase::Finished : Phase::Failed;
}

Result<std::size_t, IoFailure> ZlibRefill::refill(char* buffer, std::size_t capacity) {
  if (!initialised_) {
    // Negative window bits: raw DEFLATE with a 32 KiB window, the largest a zlib header may ask
    // for.
    if (inflateInit2(&stream_, -15) != Z_OK)
      return out_of_memory_failure();
    initialised_ = true;
  }
  for (;;) {
    if (phase_ == Phase::Finished)
      return std::size_t{0};
    if (phase_ == Phase::Failed)
      return corrupt_stream_failure();
    if (Status<IoFailure> status = input_.fill_if_empty(); !status.ok()) {
      return std::move(status).error();
    }
    std::string_view available = input_.unread();
    const bool input_ended = available.empty();
    switch (phase_) {
      case Phase::Header:
        if (hold(2))
          take_header();
        else if (input_ended)
          return std::size_t{0};  // cut off inside the header: no text, and no error
        continue;
      case Phase::DictionaryId:
        if (hold(4))
          phase_ = Phase::Failed;
        else if (input_ended)
          return std::size_t{0};
        continue;
      case Phase::Trailer:
        // Only reached when the stream ended in an earlier request; this one makes no text.
        if (hold(4))
          take_trailer();
        else if (input_ended)
          return std::size_t{0};  // cut off inside the trailer: the checksum is never compared
        continue;
      case Phase::Deflate:
        break;
      case Phase::Finished:
      case Phase::Failed:
        continue;
    }

    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(available.data()));
    stream_.avail_in = static_cast<uInt>(available.size());
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(capacity);
    int code = inflate(&stream_, input_ended ? Z_FINISH : Z_NO_FLUSH);
    input_.consume(available.size() - stream_.avail_in);
    const std::size_t produced = capacity - stream_.avail_out;
    adler_ = adler32_update(adler_, reinterpret_cast<const unsigned char*>(buffer), produced);
    switch (code) {
      case Z_STREAM_END:
        // Raw inflate stops exactly after the last block. zlib's checking would go on, in the same
        // call, to the trailer bytes already at hand; a mismatch there fails this request.
        phase_ = Phase::Trailer;
        held_count_ = 0;
        if (hold(4)) {
          take_trailer();
          if (phase_ == Phase::Failed)
            return corrupt_stream_failure();
          return produced;
        }
        [[fallthrough]];
      case Z_OK:
      case Z_BUF_ERROR:
        // Returning zero bytes would read as the end of the text, so keep feeding input while
        // there is any.
        if (produced == 0 && !input_ended)
          continue;
        return produced;
      case Z_MEM_ERROR:
        return out_of_memory_failure();
      default:  // Z_DATA_ERROR, Z_STREAM_ERROR
        phase_ = Phase::Failed;
        return corrupt_stream_failure();
    }
  }
}

}  // namespace kestrola
