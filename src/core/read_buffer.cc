/*
 * Refills a drained read buffer from a byte source, one request at a time.
 */
#include "core/read_buffer.h"

#include "platform/retry.h"

namespace kestrola {

Status<IoFailure> ReadBuffer::refill_buffer() {
  // Cleared before the request, so a failed one leaves nothing unread or marked checked.
  position_ = end_ = checked_ = 0;
  auto count = refill_.refill(data_, kReadBufferSize);
  if (!count.ok())
    return std::move(count).error();
  end_ = count.value();
  return {};
}

Result<std::size_t, IoFailure> SourceRefill::refill(char* buffer, std::size_t capacity) {
  std::int64_t count = retry_interrupted([&] { return source_.read_some(buffer, capacity); });
  // A negative count is a negated error code: -5 becomes code 5.
  if (count < 0)
    return IoFailure::from_os_code(static_cast<int>(-count));
  return static_cast<std::size_t>(count);
}

}  // namespace kestrola
