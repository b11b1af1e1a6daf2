// The decision alone, the same on every system, so that its rules are tested row by row.
#include "platform/loaded_code.h"

namespace kestrola {

namespace {

// The loader splits its lists at spaces and colons and skips empty entries: a value of
// separators alone loads nothing.
bool names_a_library(const std::optional<std::string_view>& list) {
  return list && list->find_first_not_of(" :") != std::string_view::npos;
}

bool is_set(const std::optional<std::string_view>& value) {
  return value && !value->empty();
}

}  // namespace

std::string_view loaded_code_name(LoadedCode kind) {
  switch (kind) {
    case LoadedCode::None:
      return "none";
    case LoadedCode::Valgrind:
      return "valgrind";
    case LoadedCode::InstrumentedBuild:
      return "an instrumented build";
    case LoadedCode::LoaderCommand:
      return "ld.so PROGRAM";
    case LoadedCode::LibraryAhead:
      return "a library ahead of the program's";
    case LoadedCode::Preload:
      return "LD_PRELOAD";
    case LoadedCode::Audit:
      return "LD_AUDIT";
    case LoadedCode::LoaderProfile:
      return "LD_PROFILE";
    case LoadedCode::LoaderDebugFile:
      return "LD_DEBUG_OUTPUT";
  }
  return "none";
}

bool library_ahead_of_the_programs(std::span<const std::string_view> program_needs,
                                   std::string_view first_library) {
  return program_needs.empty() || program_needs.front() != first_library;
}

LoadedCode find_loaded_code(const ProcessFacts& facts) {
  if (facts.under_valgrind)
    return LoadedCode::Valgrind;
  if (facts.instrumented_build)
    return LoadedCode::InstrumentedBuild;
  if (!facts.has_loader)
    return LoadedCode::None;
  if (facts.loader_run_as_command)
    return LoadedCode::LoaderCommand;
  if (facts.library_ahead)
    return LoadedCode::LibraryAhead;
  if (names_a_library(facts.preload))
    return LoadedCode::Preload;
  if (names_a_library(facts.audit))
    return LoadedCode::Audit;
  if (is_set(facts.profile))
    return LoadedCode::LoaderProfile;
  // Debugging alone goes to standard error, which the confined process still writes.
  if (is_set(facts.debug) && is_set(facts.debug_output))
    return LoadedCode::LoaderDebugFile;
  return LoadedCode::None;
}

}  // namespace kestrola
