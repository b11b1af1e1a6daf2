set(KESTROLA_CLI_SOURCES
  src/cli/parse_command_line.cc
)
