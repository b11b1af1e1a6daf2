// The process's two output streams, made by run_process and passed down.
#pragma once

#include "core/line_writer.h"
#include "platform/file_descriptor.h"
#include "platform/standard_descriptors.h"

namespace kestrola {

/// Standard output is line-buffered through a 1024-byte writer; standard error is unbuffered. A run
/// makes one set and passes it down; only the end of a run with no memory left (run_process.cc,
/// `end_without_memory`) makes a second, with the first out of its reach. Each set writes to the
/// same descriptors. The program has one thread, so holding these is holding their locks.
struct StandardStreams {
  FdSink output_sink{kStandardOutputFd};
  LineWriter output{output_sink};
  FdSink error_sink{kStandardErrorFd};
};

}  // namespace kestrola
