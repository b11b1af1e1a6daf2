// Whether the process holds code that the program did not ask for: the confinement is for a
// process that runs nothing but the program's own code.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

namespace kestrola {

/// What put code into the process besides the program and the libraries it is linked with; the
/// first found, in this order. Each is the user's own choice (their environment, their system,
/// their build), and what that code needs while the program runs (files of its own, pipes, shared
/// memory, more system calls) no confinement can know: where any is found, the process runs
/// exactly as unconfined.
enum class LoadedCode {
  None,
  Valgrind,           // the program runs on valgrind's synthetic CPU, inside valgrind's process
  InstrumentedBuild,  // coverage (--coverage), gprof (-pg) or clang's profile run-time
  LoaderCommand,      // the loader run as a command (ld.so PROGRAM), which takes --preload, --audit
  LibraryAhead,       // a library the loader lists ahead of the program's own: preloaded, whatever
                      // the environment says now (a tool may take itself out of LD_PRELOAD)
  Preload,            // LD_PRELOAD naming a library
  Audit,              // LD_AUDIT naming an audit library
  LoaderProfile,      // LD_PROFILE: the loader's profiler, counting into a file it maps shared
  LoaderDebugFile,    // LD_DEBUG with LD_DEBUG_OUTPUT: the loader writes its debugging to a file
};

/// Every kind but None, in the order `find_loaded_code` tests them.
inline constexpr LoadedCode kLoadedCodeKinds[] = {
    LoadedCode::Valgrind,      LoadedCode::InstrumentedBuild, LoadedCode::LoaderCommand,
    LoadedCode::LibraryAhead,  LoadedCode::Preload,           LoadedCode::Audit,
    LoadedCode::LoaderProfile, LoadedCode::LoaderDebugFile,
};
static_assert(std::size(kLoadedCodeKinds) == static_cast<std::size_t>(LoadedCode::LoaderDebugFile),
              "kLoadedCodeKinds lists every kind but None, LoaderDebugFile last");

/// What a user names the kind by: the variable, the file or the tool ("LD_PRELOAD").
std::string_view loaded_code_name(LoadedCode kind);

/// What `find_loaded_code` decides from, read once from the process (`read_process_facts`).
struct ProcessFacts {
  /// The program is dynamically linked: a loader started it and honoured its variables. A
  /// statically linked program has none, and ignores them all.
  bool has_loader = false;
  /// The loader was started as a command, with the program as its argument: the kernel ran no
  /// loader of its own for the program, and the command line may have had it load more.
  bool loader_run_as_command = false;
  /// The loader lists a library ahead of the first one the program needs.
  bool library_ahead = false;
  std::optional<std::string_view> preload{};       // LD_PRELOAD
  std::optional<std::string_view> audit{};         // LD_AUDIT
  std::optional<std::string_view> profile{};       // LD_PROFILE
  std::optional<std::string_view> debug{};         // LD_DEBUG
  std::optional<std::string_view> debug_output{};  // LD_DEBUG_OUTPUT
  bool under_valgrind = false;                     // valgrind answers its client request
  bool instrumented_build = false;                 // a profiling or coverage run-time is linked in
};

/// The first kind of foreign code the facts show, or None. No system calls: a pure decision.
LoadedCode find_loaded_code(const ProcessFacts& facts);

/// True when `first_library`, the soname of the first library the loader lists after the program
/// (the vDSO aside), is not `program_needs`' first: the loader maps every preloaded library
/// (LD_PRELOAD, `ld.so --preload`, /etc/ld.so.preload) before the ones the program needs, in the
/// order of its needed entries. Pure, like `find_loaded_code`.
bool library_ahead_of_the_programs(std::span<const std::string_view> program_needs,
                                   std::string_view first_library);

/// The facts of this process, with `environment` its environment as it started (main's third
/// argument; null reads no variable). On systems without a loader of this kind (Windows, macOS) the
/// answer is all false: they have no confinement that asks.
ProcessFacts read_process_facts(char* const* environment);

}  // namespace kestrola
