// The process's two output streams, made once by run_process and passed down.
#pragma once

#include "core/line_writer.h"
#include "platform/file_descriptor.h"

namespace kestrola {

/// Standard output is line-buffered through one 1024-byte writer for the whole process; standard
/// error is unbuffered. The program has one thread, so holding these is holding their locks.
struct StandardStreams {
  static constexpr int kOutputFd = 1;
  static constexpr int kErrorFd = 2;

  FdSink output_sink{kOutputFd};
  LineWriter output{output_sink};
  FdSink error_sink{kErrorFd};
};

}  // namespace kestrola
