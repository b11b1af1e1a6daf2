// The process's two output streams, made by run_process and passed down.
#pragma once

#include "core/line_writer.h"
#include "platform/file_descriptor.h"
#include "platform/standard_descriptors.h"

namespace kestrola {

/// Standard output is line-buffered through a 1024-byte writer; standard error is unbuffered. A run
/// makes one set and passes it down. The end of a run that had no memory even for the exception
/// saying so (`end_without_memory`, run_process.cc) cannot reach that set, and makes a second over
/// the same descriptors. The program has one thread, so holding these is holding their locks.
struct StandardStreams {
  FdSink output_sink{kStandardOutputFd};
  LineWriter output{output_sink};
  FdSink error_sink{kStandardErrorFd};
};

}  // namespace kestrola
