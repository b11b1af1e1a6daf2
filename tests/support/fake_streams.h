// In-memory byte streams that record every call and can be scripted to misbehave.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/byte_stream.h"

namespace kestrola::testing {

/// A sink that records what each write call received. Scripted answers are used first, in order:
/// a value >= 0 accepts at most that many bytes, a negative value is returned as the error.
/// Without a script every call accepts everything.
class RecordingSink final : public ByteSink {
 public:
  std::int64_t write_some(const char* data, std::size_t size) override {
    std::int64_t answer = static_cast<std::int64_t>(size);
    if (!script.empty()) {
      answer = script.front();
      script.pop_front();
      if (answer > static_cast<std::int64_t>(size))
        answer = static_cast<std::int64_t>(size);
    }
    calls.emplace_back(data, size);
    if (answer > 0)
      written.append(data, static_cast<std::size_t>(answer));
    return answer;
  }

  std::deque<std::int64_t> script;
  std::vector<std::string> calls;  // what each call was offered
  std::string written;             // what was accepted, in order
};

/// A source over a string, handing out at most `chunk` bytes per call. Scripted answers come first:
/// a negative value is returned as the error, a value >= 0 caps that call's count.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes, std::size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  std::int64_t read_some(char* buffer, std::size_t capacity) override {
    ++calls;
    std::size_t limit = std::min(capacity, chunk_);
    if (!script.empty()) {
      std::int64_t answer = script.front();
      script.pop_front();
      if (answer < 0)
        return answer;
      limit = std::min(limit, static_cast<std::size_t>(answer));
    }
    std::size_t count = std::min(limit, bytes_.size() - position_);
    bytes_.copy(buffer, count, position_);
    position_ += count;
    return static_cast<std::int64_t>(count);
  }

  std::size_t position() const { return position_; }

  std::deque<std::int64_t> script;
  int calls = 0;

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

}  // namespace kestrola::testing
