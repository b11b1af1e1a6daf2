#include "run_process.h"

#include <utility>

#include "cli/parse_command_line.h"
#include "core/convert_inventory.h"
#include "core/end_process.h"
#include "core/piece_writer.h"
#include "core/result.h"
#include "core/run_error.h"
#include "core/standard_streams.h"
#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace kestrola {

namespace {

bool is_broken_pipe(const RunError& error) {
  return error.kind() == RunError::Kind::IoError &&
         error.io_failure().kind() == IoFailureKind::BrokenPipe;
}

// Everything from the parse to the broken-pipe rule. Returns success (a broken pipe included) or
// the first failure. Help, version and usage errors end the process inside the parse.
Status<RunError> run(int argc, char** argv, StandardStreams& streams) {
  CliArgs args = parse_command_line(argc, argv, streams);
  if (!is_regular_file(args.file))
    return RunError::arg_not_a_file(std::move(args.file));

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

// Writes "Error: <text form>\n" to standard error. The text form can be several times as long as
// a payload that only just fitted in memory (line 4, every byte of it escaped): it goes out in
// pieces through a fixed buffer, never whole. Stops at the first failed write.
IoStatus write_report(const RunError& error, StandardStreams& streams) {
  PieceWriter report(streams.error_sink);
  if (IoStatus status = report.append("Error: "); !status.ok())
    return status;
  if (IoStatus status = render_run_error(error, report); !status.ok())
    return status;
  if (IoStatus status = report.append("\n"); !status.ok())
    return status;
  return report.flush();
}

// Writes the report of a failure and returns the exit status: 0 for success, 1 for a failure.
int report_outcome(const Status<RunError>& outcome, StandardStreams& streams) {
  if (outcome.ok())
    return 0;
  // A report that cannot be written has nowhere else to go: the status is 1 all the same.
  (void)write_report(outcome.error(), streams);
  return 1;
}

}  // namespace

void run_process(int argc, char** argv) {
  prepare_process();
  StandardStreams streams;
  Status<RunError> outcome = run(argc, argv, streams);
  end_process(streams, report_outcome(outcome, streams));
}

}  // namespace kestrola
