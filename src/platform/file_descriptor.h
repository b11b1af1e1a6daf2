// Owning file descriptors, and the byte streams of the conversion over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_stream.h"

namespace kestrola {

/// The one owner of a file descriptor; closes it when destroyed. close() is never retried: on Linux
/// the descriptor is gone even when close reports EINTR.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor, if any; each platform closes its own way.
  void reset();

 private:
  int fd_ = -1;
};

/// read(2) on a descriptor it does not own: the count, or a negated platform error code.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::int64_t read_some(char* buffer, std::size_t capacity) override;

 private:
  int fd_;
};

/// write(2) on a descriptor it does not own: the count, or a negated platform error code.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  std::int64_t write_some(const char* data, std::size_t size) override;

 private:
  int fd_;
};

}  // namespace kestrola
