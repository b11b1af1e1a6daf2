// The two seams of the conversion: where bytes come from and where they go. A file descriptor
// stands behind them in the program; tests, benchmarks and fuzz targets put memory behind them, or
// inject short, interrupted and failing calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrola {

/// One read(2)-like call: up to `capacity` bytes into `buffer`. Returns the count (0 at the end of
/// the input) or a negated platform error code. An interruption (kInterrupted) is returned, not
/// retried: retrying is the caller's job.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::int64_t read_some(char* buffer, std::size_t capacity) = 0;
};

/// One write(2)-like call: returns how many leading bytes of `data` were accepted (possibly fewer
/// than `size`, possibly 0) or a negated platform error code. An interruption is returned, not
/// retried.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual std::int64_t write_some(const char* data, std::size_t size) = 0;
};

}  // namespace kestrola
