// The end of every run: what the command line's help, version and usage errors and the end of a
// conversion share.
#pragma once

#include "core/exit_status.h"
#include "core/standard_streams.h"

namespace kestrola {

/// Writes out what standard output still buffers (a failure is ignored) and exits with `status`.
[[noreturn]] void end_process(StandardStreams& streams, ExitStatus status);

}  // namespace kestrola
