// The tools under which the process stays unconfined, whichever system confines it.
#include <string_view>

#include "platform/confinement.h"
#include "platform/process.h"

namespace kestrola {

namespace {

bool is_set(const char* name) {
  auto value = environment_variable(name);
  return value && !value->empty();
}

// jemalloc's options are "name:value" pairs separated by commas; the last of a name counts.
bool jemalloc_profiles(std::string_view options) {
  bool profiles = false;
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    const std::string_view pair = options.substr(0, comma);
    if (pair.starts_with("prof:"))
      profiles = pair == "prof:true";
    options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
  }
  return profiles;
}

}  // namespace

bool runs_under_a_file_writing_tool() {
  // Valgrind runs the program on a synthetic CPU inside its own process, and makes calls of its
  // own there (signal masks, thread ids, executable code); it announces itself through the
  // libraries it preloads.
  auto preload = environment_variable("LD_PRELOAD");
  if (preload && preload->find("/vgpreload_") != std::string_view::npos)
    return true;
  // The profilers write their profiles at exit or as they go, the heap checker reads
  // /proc/self/maps at exit; the loader's profiler and glibc's write their counts into a file they
  // map shared, which a confined process must not keep.
  for (const char* name :
       {"CPUPROFILE", "HEAPPROFILE", "HEAPCHECK", "MEMUSAGE_OUTPUT", "LD_PROFILE"}) {
    if (is_set(name))
      return true;
  }
  // The loader's debugging, sent to a file: it writes its last lines there at exit.
  if (is_set("LD_DEBUG") && is_set("LD_DEBUG_OUTPUT"))
    return true;
  auto jemalloc = environment_variable("MALLOC_CONF");
  return jemalloc && jemalloc_profiles(*jemalloc);
}

}  // namespace kestrola
