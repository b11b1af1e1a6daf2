#include "core/line_writer.h"

#include <cstring>

#include "platform/retry.h"

namespace kestrola {

namespace {

constexpr char kDirectWriteZero[] = "failed to write whole buffer";
constexpr char kBufferWriteZero[] = "failed to write the buffered data";

// The one write loop: offers data[done, size) to the sink until all is taken or a call fails, and
// counts in `done` what was taken. Interrupted calls are repeated; a call taking nothing fails as
// WriteZero with `kZeroMessage`, since repeating it could go on for ever. (The message is a
// template argument because this loop runs once per line written.)
template <const char* kZeroMessage>
IoStatus send_all(ByteSink& sink, const char* data, std::size_t size, std::size_t& done) {
  while (done < size) {
    const std::int64_t written =
        retry_interrupted([&] { return sink.write_some(data + done, size - done); });
    if (written > 0) [[likely]] {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0)
      return IoFailure::with_message(IoFailureKind::WriteZero, kZeroMessage);
    return IoFailure::from_os_code(static_cast<int>(-written));
  }
  return {};
}

}  // namespace

IoStatus write_all_direct(ByteSink& sink, std::string_view data) {
  std::size_t done = 0;
  return send_all<kDirectWriteZero>(sink, data.data(), data.size(), done);
}

void LineWriter::append(std::string_view text) {
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

IoStatus LineWriter::send(const char* data, std::size_t size, std::size_t& done) {
  return send_all<kBufferWriteZero>(sink_, data, size, done);
}

IoStatus LineWriter::flush() {
  std::size_t done = 0;
  IoStatus status = send(buffer_, used_, done);
  // Whatever reached the sink leaves the buffer, even when the rest failed.
  if (done > 0) {
    std::memmove(buffer_, buffer_ + done, used_ - done);
    used_ -= done;
  }
  return status;
}

IoStatus LineWriter::send_unbuffered(std::string_view text) {
  std::size_t done = 0;
  IoStatus status = send(text.data(), text.size(), done);
  if (!status.ok())
    append(text.substr(done));  // the unwritten rest waits, as it would after a failed flush
  return status;
}

IoStatus LineWriter::buffer_text(std::string_view text) {
  if (text.size() > kCapacity - used_) {
    if (IoStatus status = flush(); !status.ok())
      return status;
  }
  if (text.size() >= kCapacity)
    return write_all_direct(sink_, text);
  append(text);
  return {};
}

IoStatus LineWriter::write_all(std::string_view text) {
  const std::size_t last_newline = text.rfind('\n');
  if (last_newline == std::string_view::npos) {
    // A completed line still buffered (left behind by an earlier failure) goes out before more
    // text joins it.
    if (used_ > 0 && buffer_[used_ - 1] == '\n') {
      if (IoStatus status = flush(); !status.ok())
        return status;
    }
    return buffer_text(text);
  }
  const std::size_t lines_end = last_newline + 1;
  std::string_view lines = text.substr(0, lines_end);
  std::string_view tail = text.substr(lines_end);
  if (used_ == 0) {
    if (IoStatus status = write_all_direct(sink_, lines); !status.ok())
      return status;
  } else {
    if (IoStatus status = buffer_text(lines); !status.ok())
      return status;
    if (IoStatus status = flush(); !status.ok())
      return status;
  }
  return buffer_text(tail);
}

IoStatus LineWriter::write_line(std::string_view text) {
  const bool completed_line_waiting = used_ > 0 && buffer_[used_ - 1] == '\n';
  // An empty text into an empty buffer would send "\n" directly, which fails differently from a
  // buffer flush; leave that and every overflowing case to the general path.
  if (!completed_line_waiting && text.size() < kCapacity - used_ && used_ + text.size() > 0) {
    append(text);
    buffer_[used_++] = '\n';
    return flush();
  }
  if (IoStatus status = write_all(text); !status.ok())
    return status;
  return write_all("\n");
}

}  // namespace kestrola
