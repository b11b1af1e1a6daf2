// The process from its start to its exit status: the top that joins the command line, the platform
// and the conversion.
#pragma once

#include "core/result.h"
#include "core/run_error.h"
#include "core/standard_streams.h"

namespace kestrola {

/// Everything from the parse to the broken-pipe rule. Returns success (a broken pipe included) or
/// the first failure. Help, version and usage errors end the process inside the parse.
Status<RunError> run(int argc, char** argv, StandardStreams& streams);

/// Writes "Error: <text form>\n" to standard error for a failure (a failed write is ignored) and
/// returns the exit status: 0 for success, 1 for a failure.
int report_outcome(const Status<RunError>& outcome, StandardStreams& streams);

/// The whole process: set-up, run, report, end of run. Does not return.
[[noreturn]] void run_process(int argc, char** argv);

}  // namespace kestrola
