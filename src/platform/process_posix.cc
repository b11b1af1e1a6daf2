#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process.h"
#include "platform/standard_descriptors.h"

// One call closes a range of descriptors where the C library offers it: glibc from 2.34 on, with
// its GNU interfaces (not in a build held to POSIX), and FreeBSD from 13 on, whose /dev/fd lists
// only the standard three unless fdescfs is mounted. Elsewhere the listing of the open descriptors
// serves.
#if (defined(__GLIBC__) && defined(_GNU_SOURCE) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)) || \
    defined(__FreeBSD__)
#define KESTROLA_HAS_CLOSE_RANGE 1
#else
#define KESTROLA_HAS_CLOSE_RANGE 0
#endif

namespace kestrola {

namespace {

// Closes every descriptor from `first` to `last`; false where the system cannot (Linux before 5.9,
// a C library without the call).
bool close_range_of(unsigned first, unsigned last) {
  if (first > last)
    return true;
#if KESTROLA_HAS_CLOSE_RANGE
  return ::close_range(first, last, 0) == 0;
#else
  return false;
#endif
}

// The descriptor a listing's entry names; -1 for "." and "..".
int descriptor_named(const char* name) {
  constexpr int kMostDigits = 9;  // more than any descriptor number, less than an int overflows at
  int fd = 0;
  int digits = 0;
  for (; *name >= '0' && *name <= '9' && digits < kMostDigits; ++name, ++digits)
    fd = fd * 10 + (*name - '0');
  return digits > 0 && *name == '\0' ? fd : -1;
}

// One pass over `listing`, closing each descriptor it names above the standard three but `keep_fd`
// and the listing's own. The number of descriptors it found to close; -1 when it could not be read
// to its end.
int close_listed_once(DIR* listing, int keep_fd) {
  const int own = ::dirfd(listing);
  int found = 0;
  ::rewinddir(listing);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr)
      return errno == 0 ? found : -1;
    const int fd = descriptor_named(entry->d_name);
    if (fd > kStandardErrorFd && fd != keep_fd && fd != own) {
      (void)::close(fd);
      ++found;
    }
  }
}

// Closes what the listing of the process's open descriptors names. Closing removes entries while
// the listing is read, and whether readdir then returns the entries after them is unspecified: the
// passes go on until one finds nothing left to close.
bool close_listed_descriptors(int keep_fd) {
  constexpr int kMostPasses = 4;
  for (const char* path : {"/proc/self/fd", "/dev/fd"}) {
    DIR* listing = ::opendir(path);
    if (listing == nullptr)
      continue;
    int found = -1;
    for (int pass = 0; pass < kMostPasses && found != 0; ++pass) {
      found = close_listed_once(listing, keep_fd);
      if (found < 0)
        break;
    }
    (void)::closedir(listing);
    return found == 0;
  }
  return false;
}

}  // namespace

void prepare_process() {
  // A write to a closed pipe must come back as EPIPE, not kill the process.
  (void)std::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

bool prepare_terminal_styles(int /*fd*/) {
  return true;
}

ProgramPathForm program_path_form() {
  return {};
}

void detach_standard_input(int keep_fd) {
  if (keep_fd == kStandardInputFd)
    return;
  const int null_device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_device == kStandardInputFd)
    return;  // standard input was closed, and now is the null device
  if (null_device < 0 || ::dup2(null_device, kStandardInputFd) != kStandardInputFd)
    (void)::close(kStandardInputFd);
  if (null_device >= 0)
    (void)::close(null_device);
}

bool close_inherited_descriptors(int keep_fd) {
  constexpr unsigned kFirst = kStandardErrorFd + 1;
  constexpr unsigned kLast = ~0U;
  const auto keep = static_cast<unsigned>(keep_fd);
  const bool closed = keep < kFirst
                          ? close_range_of(kFirst, kLast)
                          : close_range_of(kFirst, keep - 1) && close_range_of(keep + 1, kLast);
  return closed || close_listed_descriptors(keep_fd);
}

}  // namespace kestrola
