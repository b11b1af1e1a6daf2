#include "core/zlib_source.h"

namespace kestrola {

IoFailure corrupt_stream_failure() {
  return IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream");
}

ZlibRefill::~ZlibRefill() {
  if (initialised_)
    inflateEnd(&stream_);
}

Result<std::size_t, IoFailure> ZlibRefill::refill(char* buffer, std::size_t capacity) {
  if (finished_)
    return std::size_t{0};
  if (!initialised_) {
    // 15 window bits: a zlib header asking for up to 32 KiB is accepted, anything larger refused.
    if (inflateInit2(&stream_, 15) != Z_OK)
      return IoFailure::from_kind(IoFailureKind::OutOfMemory);
    initialised_ = true;
  }
  for (;;) {
    if (Status<IoFailure> status = input_.fill_if_empty(); !status.ok()) {
      return std::move(status).error();
    }
    std::string_view available = input_.unread();
    const bool input_ended = available.empty();
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(available.data()));
    stream_.avail_in = static_cast<uInt>(available.size());
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(capacity);
    int code = inflate(&stream_, input_ended ? Z_FINISH : Z_NO_FLUSH);
    input_.consume(available.size() - stream_.avail_in);
    const std::size_t produced = capacity - stream_.avail_out;
    switch (code) {
      case Z_STREAM_END:
        finished_ = true;
        return produced;
      case Z_OK:
      case Z_BUF_ERROR:
        // Returning zero bytes would read as the end of the text, so keep feeding input while
        // there is any.
        if (produced == 0 && !input_ended)
          continue;
        return produced;
      case Z_MEM_ERROR:
        return IoFailure::from_kind(IoFailureKind::OutOfMemory);
      default:  // Z_DATA_ERROR, Z_NEED_DICT (a preset dictionary), Z_STREAM_ERROR
        return corrupt_stream_failure();
    }
  }
}

}  // namespace kestrola
