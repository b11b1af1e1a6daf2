// Owning file descriptors and the byte streams over them.
#pragma once

#include <string>

#include "core/byte_stream.h"
#include "core/io_failure.h"
#include "core/result.h"

namespace kestrola {

/// The one owner of a file descriptor; closes it when destroyed. close() is never retried: on Linux
/// the descriptor is gone even when close reports EINTR.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

/// True when `path` names a regular file, following symbolic links. Any failure of the status query
/// counts as "no".
bool is_regular_file(const std::string& path);

/// Opens `path` read-only with close-on-exec, creating nothing; EINTR is retried.
/// On failure returns the operating-system error.
Result<FileDescriptor, IoFailure> open_for_reading(const std::string& path);

/// read(2) on a descriptor it does not own.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::int64_t read_some(char* buffer, std::size_t capacity) override;

 private:
  int fd_;
};

/// write(2) on a descriptor it does not own.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  std::int64_t write_some(const char* data, std::size_t size) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace kestrola
