// The facts of a process on an ELF system with a dynamic loader of the GNU kind (Linux; the BSDs
// share the interfaces and ignore the variables they lack).
// The loader's list of objects is a GNU interface, asked for even in a build held to POSIX.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1  // NOLINT(bugprone-reserved-identifier): a feature macro
#endif

#include <link.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/loaded_code.h"
#include "platform/process.h"

// The run-times that instrumented builds link in. A weak reference stays null unless the run-time
// is linked: GCC's coverage (its objects call __gcov_init), clang's coverage and profiles (its
// run-time defines both names below), and gprof's start-up, which -pg links in place of the
// ordinary one.
extern "C" {
void __gcov_init(void*) __attribute__((weak));           // NOLINT(bugprone-reserved-identifier)
void __gcov_dump() __attribute__((weak));                // NOLINT(bugprone-reserved-identifier)
void __llvm_profile_write_file() __attribute__((weak));  // NOLINT(bugprone-reserved-identifier)
void __gmon_start__() __attribute__((weak));             // NOLINT(bugprone-reserved-identifier)
}

namespace kestrola {

namespace {

// What the loader lists: the program first, then every library in the process (the loader and
// the vDSO among them), each with the names it asks for. Room for more than any build of the
// program loads; an overflow counts as a library nothing asks for.
struct LinkMap {
  static constexpr std::size_t kMostLibraries = 32;
  static constexpr std::size_t kMostNames = 128;
  std::array<std::string_view, kMostNames> names{};
  std::size_t name_count = 0;
  std::array<LoadedLibrary, kMostLibraries> libraries{};
  std::size_t library_count = 0;
  std::span<const std::string_view> program_needs;
  std::uintptr_t vdso = 0;  // where the kernel put the vDSO's ELF header
  bool first = true;
  bool has_loader = false;
  bool overflowed = false;
};

std::string_view base_name(const char* path) {
  std::string_view name = path != nullptr ? path : "";
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The program names a loader (PT_INTERP) when it is dynamically linked, whichever way it was
// started (the loader run as a command included).
int note_object(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  LinkMap& map = *static_cast<LinkMap*>(data);
  const bool program = map.first;
  map.first = false;
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr)& header = info->dlpi_phdr[index];
    if (header.p_type == PT_INTERP && program)
      map.has_loader = true;
    if (header.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);  // NOLINT
  }
  const auto headers = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);  // NOLINT
  if (dynamic == nullptr || (map.vdso != 0 && headers - map.vdso < 4096))
    return 0;  // a static program, or the vDSO, which nothing asks for by name
  // glibc relocates the string table's address where it lists the object; other loaders leave
  // the address as linked, relative to the object's base.
  std::uintptr_t strings = 0;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB)
      strings = entry->d_un.d_ptr;
  }
  if (strings == 0)
    return 0;  // names nothing and asks for nothing by name: no object to check
  if (strings < info->dlpi_addr)
    strings += info->dlpi_addr;
  const char* text = reinterpret_cast<const char*>(strings);  // NOLINT(performance-no-int-to-ptr)
  const std::size_t first_name = map.name_count;
  std::string_view soname;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_SONAME) {
      soname = text + entry->d_un.d_val;
    } else if (entry->d_tag == DT_NEEDED) {
      if (map.name_count == map.names.size())
        map.overflowed = true;
      else
        map.names[map.name_count++] = text + entry->d_un.d_val;
    }
  }
  const std::span<const std::string_view> needed(map.names.data() + first_name,
                                                 map.name_count - first_name);
  if (program) {
    map.program_needs = needed;
  } else if (map.library_count == map.libraries.size()) {
    map.overflowed = true;
  } else {
    map.libraries[map.library_count++] = {soname.empty() ? base_name(info->dlpi_name) : soname,
                                          needed};
  }
  return 0;
}

// Valgrind's client request "am I running on valgrind?": an instruction sequence that does nothing
// on a real CPU (the rotations add up to whole turns, the exchange is of a register with itself),
// and that valgrind's CPU answers with a non-zero count. It tells a statically linked program too,
// which valgrind cannot preload anything into.
bool under_valgrind() {
  constexpr unsigned long kRunningOnValgrind = 0x1001;
  volatile unsigned long request[6] = {kRunningOnValgrind, 0, 0, 0, 0, 0};
  unsigned long answer = 0;
#if defined(__x86_64__)
  __asm__ volatile(
      "rolq $3, %%rdi ; rolq $13, %%rdi\n\t"
      "rolq $61, %%rdi ; rolq $51, %%rdi\n\t"
      "xchgq %%rbx, %%rbx"
      : "=d"(answer)
      : "a"(&request[0]), "0"(answer)
      : "cc", "memory");
#elif defined(__aarch64__)
  __asm__ volatile(
      "mov x3, %1\n\t"
      "mov x4, %2\n\t"
      "ror x12, x12, #3 ; ror x12, x12, #13\n\t"
      "ror x12, x12, #51 ; ror x12, x12, #61\n\t"
      "orr x10, x10, x10\n\t"
      "mov %0, x3"
      : "=r"(answer)
      : "r"(answer), "r"(&request[0])
      : "cc", "memory", "x3", "x4");
#else
  (void)request;
#endif
  return answer != 0;
}

bool instrumented_build() {
  return __gcov_init != nullptr || __gcov_dump != nullptr || __llvm_profile_write_file != nullptr ||
         __gmon_start__ != nullptr;
}

}  // namespace

ProcessFacts read_process_facts() {
  ProcessFacts facts;
  LinkMap map;
#if defined(__linux__)
  map.vdso = ::getauxval(AT_SYSINFO_EHDR);
#endif
  (void)::dl_iterate_phdr(note_object, &map);
  facts.has_loader = map.has_loader;
  facts.unasked_library =
      map.has_loader &&
      (map.overflowed ||
       has_unasked_library(map.program_needs, std::span(map.libraries.data(), map.library_count)));
  facts.under_valgrind = under_valgrind();
  facts.instrumented_build = instrumented_build();
  if (!facts.has_loader)
    return facts;
#if defined(__linux__)
  // The kernel tells a program it started through its loader where that loader is; a loader
  // started as the command is the program as far as the kernel knows, and has no such base.
  facts.loader_run_as_command = ::getauxval(AT_BASE) == 0;
#endif
  facts.preload = environment_variable("LD_PRELOAD");
  facts.audit = environment_variable("LD_AUDIT");
  facts.profile = environment_variable("LD_PROFILE");
  facts.debug = environment_variable("LD_DEBUG");
  facts.debug_output = environment_variable("LD_DEBUG_OUTPUT");
  facts.system_preload = ::access("/etc/ld.so.preload", F_OK) == 0;
  return facts;
}

}  // namespace kestrola
