#include "run_process.h"

#include "cli/parse_command_line.h"
#include "core/convert_inventory.h"
#include "core/utf8.h"
#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace kestrola {

namespace {

bool is_broken_pipe(const RunError& error) {
  return error.kind() == RunError::Kind::IoError &&
         error.io_failure().kind() == IoFailureKind::BrokenPipe;
}

}  // namespace

Status<RunError> run(int argc, char** argv, StandardStreams& streams) {
  CliArgs args = parse_command_line(argc, argv, streams);
  if (!is_regular_file(args.file))
    return RunError::arg_not_a_file(path_to_text(args.file));

  Status<RunError> result;
  if (auto file = open_for_reading(args.file); file.ok()) {
    // From the first byte of the inventory on, the process may only read it, print and exit. A
    // system that refuses the confinement still gets its conversion.
    detach_standard_input(file.value().get());
    (void)confine_process(file.value().get());
    result = convert_inventory(std::move(file).value(), streams.output);
  } else {
    result = RunError::io_error(std::move(file).error());
  }
  if (!result.ok() && is_broken_pipe(result.error()))
    return {};
  return result;
}

int report_outcome(const Status<RunError>& outcome, StandardStreams& streams) {
  if (outcome.ok())
    return 0;
  std::string report = "Error: ";
  render_run_error(outcome.error(), report);
  report += '\n';
  (void)write_to_standard_error(streams, report);
  return 1;
}

void run_process(int argc, char** argv) {
  prepare_process();
  StandardStreams streams;
  Status<RunError> outcome = run(argc, argv, streams);
  end_process(streams, report_outcome(outcome, streams));
}

}  // namespace kestrola
