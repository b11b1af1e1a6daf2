/*
 * Queries a path with stat and opens it with open, turning a final errno into an IoFailure.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/retry.h"

namespace kestrola {

bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Result<FileDescriptor, IoFailure> open_for_reading(const std::string& path) {
  int fd = static_cast<int>(retry_interrupted([&]() -> std::int64_t {
    int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // -EINTR equals kInterrupted, the sign to try again; other codes come out as a negative fd.
    return opened >= 0 ? opened : -errno;
  }));
  if (fd < 0)
    return IoFailure::from_os_code(-fd);
  return FileDescriptor(fd);
}

}  // namespace kestrola
