/*
 * Each read or write is one system call, so short counts and interruptions go back to the caller.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace kestrola {

void FileDescriptor::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a later reset, such as the destructor's, do nothing.
    fd_ = -1;
  }
}

std::int64_t FdSource::read_some(char* buffer, std::size_t capacity) {
  ssize_t count = ::read(fd_, buffer, capacity);
  return count >= 0 ? count : -errno;
}

std::int64_t FdSink::write_some(const char* data, std::size_t size) {
  ssize_t count = ::write(fd_, data, size);
  return count >= 0 ? count : -errno;
}

}  // namespace kestrola
