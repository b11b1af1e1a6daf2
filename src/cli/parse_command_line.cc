// Minimal stand-in until the full command-line layer lands: one FILE argument.
#include "cli/parse_command_line.h"

namespace kestrola {

CliArgs parse_command_line(int argc, char** argv, StandardStreams& streams) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-')
    end_process(streams, 2);
  return CliArgs{argv[1]};
}

}  // namespace kestrola
