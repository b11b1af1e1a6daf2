#include "run_process.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "cli/parse_command_line.h"
#include "core/convert_inventory.h"
#include "core/end_process.h"
#include "core/exit_status.h"
#include "core/io_failure.h"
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
Status<RunError> run(int argc, char** argv, char* const* environment, StandardStreams& streams) {
  CliArgs args = parse_command_line(argc, argv, streams);
  if (!is_regular_file(args.file))
    return RunError::arg_not_a_file(std::move(args.file));

  Status<RunError> result;
  if (auto file = open_for_reading(args.file); file.ok()) {
    // From the first byte of the inventory on, the process may only read it, print and exit. A
    // system that refuses the confinement still gets its conversion, and a process that stays
    // unconfined keeps what it inherited: the descriptors are closed only for a confinement that
    // the system will take.
    const int input = file.value().get();
    detach_standard_input(input);
    if (prepare_confinement(environment))
      (void)confine_process(input, close_inherited_descriptors(input));
    result = convert_inventory(std::move(file).value(), streams.output);
  } else {
    result = RunError::io_error(std::move(file).error());
  }
  if (!result.ok() && is_broken_pipe(result.error()))
    return {};
  return result;
}

// `run`, with memory running out anywhere in it (the parse, a help or usage text) ending as it does
// in the conversion. The program throws nothing; the C++ library's containers throw when they
// cannot grow.
Status<RunError> run_to_its_outcome(int argc, char** argv, char* const* environment,
                                    StandardStreams& streams) {
  try {
    return run(argc, argv, environment, streams);
  } catch (const std::bad_alloc&) {
    return RunError::io_error(out_of_memory_failure());
  } catch (const std::length_error&) {  // longer than a container can be: the same
    return RunError::io_error(out_of_memory_failure());
  }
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

// Writes the report of a failure and returns the exit status.
ExitStatus report_outcome(const Status<RunError>& outcome, StandardStreams& streams) {
  if (outcome.ok())
    return ExitStatus::Success;
  // A report that cannot be written has nowhere else to go: the status is a failure all the same.
  (void)write_report(outcome.error(), streams);
  return ExitStatus::Failure;
}

// Memory so short that not even the exception saying so can be made (the C++ run-time's reserve
// for it is allocated before main, and is missing when that failed): the run-time then ends the
// process through std::terminate with no exception in flight, where it would abort. It ends as any
// other failure to get memory does instead: the report, a failure's status. Complete lines are
// already written, as each goes out whole. An exception that nothing caught (none is thrown on
// purpose) still aborts.
[[noreturn]] void end_without_memory() {
  if (std::current_exception() != nullptr)
    std::abort();
  StandardStreams streams;
  end_process(streams, report_outcome(RunError::io_error(out_of_memory_failure()), streams));
}

}  // namespace

void run_process(int argc, char** argv, char* const* environment) {
  prepare_process();
  (void)std::set_terminate(end_without_memory);
  StandardStreams streams;
  Status<RunError> outcome = run_to_its_outcome(argc, argv, environment, streams);
  end_process(streams, report_outcome(outcome, streams));
}

}  // namespace kestrola
