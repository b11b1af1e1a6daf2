/*
 * Wraps the POSIX file calls: opening yields an owning descriptor, while the source and sink only
 * borrow a number that must stay open while they use it.
 */
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrola {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held so far, which would otherwise leak when overwritten.
    reset();
    fd_ = other.release();
  }
  return *this;
}

void FileDescriptor::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a repeated reset harmless: the system may already have reused the number for another
    // file.
    fd_ = -1;
  }
}

bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<FileDescriptor, IoFailure> open_for_reading(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
      return FileDescriptor(fd);
    if (errno != EINTR)
      return IoFailure::from_os_code(errno);
  }
}

std::int64_t FdSource::read_some(char* buffer, std::size_t capacity) {
  ssize_t count = ::read(fd_, buffer, capacity);
  return count >= 0 ? count : -errno;
}

std::int64_t FdSink::write_some(const char* data, std::size_t size) {
  ssize_t count = ::write(fd_, data, size);
  // Short counts pass through unchanged; an interrupted call returns -EINTR.
  return count >= 0 ? count : -errno;
}

}  // namespace kestrola
