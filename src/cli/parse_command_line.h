// The command-line layer's one entry point.
#pragma once

#include "cli/cli_args.h"
#include "core/standard_streams.h"

namespace kestrola {

/// Parses the process's whole argument vector (argv[0] included; argc may be 0). Returns the parsed
/// command line, or ends the process: help and version requests print to standard output and exit
/// with ExitStatus::Success, usage errors print to standard error and exit with
/// ExitStatus::UsageError.
CliArgs parse_command_line(int argc, char** argv, StandardStreams& streams);

}  // namespace kestrola
