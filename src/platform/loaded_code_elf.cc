// The facts of a process on an ELF system with a dynamic loader of the GNU kind (Linux; the BSDs
// share the interfaces and ignore the variables they lack).
// The loader's list of objects is a GNU interface, asked for even in a build held to POSIX.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1  // NOLINT(bugprone-reserved-identifier): a feature macro
#endif

#include <link.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/loaded_code.h"

// The run-times that instrumented builds link in. A weak reference stays null unless the run-time
// is linked: GCC's coverage (its objects call __gcov_init), clang's coverage and profiles (its
// run-time defines both names below), and gprof's start-up, which -pg links in place of the
// ordinary one. Hidden, so that the linker settles each one and the loader looks none of them up
// at every start; __gmon_start__ is the C library's start-up files' own, looked up as before.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier)
void __gcov_init(void*) __attribute__((weak, visibility("hidden")));
void __gcov_dump() __attribute__((weak, visibility("hidden")));
void __llvm_profile_write_file() __attribute__((weak, visibility("hidden")));
void __gmon_start__() __attribute__((weak));
// NOLINTEND(bugprone-reserved-identifier)
}

namespace kestrola {

namespace {

// What the loader lists first: the program, then (the vDSO aside) the first library. Room for
// more needed entries than any build of the program has; more count as a library ahead.
struct LinkMapHead {
  static constexpr std::size_t kMostNeeds = 16;
  std::array<std::string_view, kMostNeeds> program_needs{};
  std::size_t need_count = 0;
  std::string_view first_library;
  std::uintptr_t vdso = 0;  // where the kernel put the vDSO's ELF header
  bool seen_program = false;
  bool seen_library = false;
  bool has_loader = false;
  bool overflowed = false;
};

std::string_view base_name(const char* path) {
  std::string_view name = path != nullptr ? path : "";
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The program names a loader (PT_INTERP) when it is dynamically linked, whichever way it was
// started (the loader run as a command included). Reads the program's needed entries and the
// first library's soname, and stops there.
int note_object(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  LinkMapHead& head = *static_cast<LinkMapHead*>(data);
  const bool program = !head.seen_program;
  head.seen_program = true;
  const auto headers = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);  // NOLINT
  if (!program && head.vdso != 0 && headers - head.vdso < 4096)
    return 0;  // the vDSO, which nothing asks for by name
  const ElfW(Dyn)* dynamic = nullptr;
  for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr)& header = info->dlpi_phdr[index];
    if (header.p_type == PT_INTERP && program)
      head.has_loader = true;
    if (header.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + header.p_vaddr);  // NOLINT
  }
  if (dynamic == nullptr)
    return 1;  // a static program: no loader, no libraries
  // One pass: names as offsets into the string table, whose address may come after them. glibc
  // relocates that address where it lists the object; other loaders leave it as linked, relative
  // to the object's base.
  std::uintptr_t strings = 0;
  std::array<std::size_t, LinkMapHead::kMostNeeds> needs{};
  std::size_t soname = 0;
  bool has_soname = false;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) {
      strings = entry->d_un.d_ptr;
    } else if (entry->d_tag == DT_SONAME) {
      soname = entry->d_un.d_val;
      has_soname = true;
    } else if (entry->d_tag == DT_NEEDED && program) {
      if (head.need_count == needs.size())
        head.overflowed = true;
      else
        needs[head.need_count++] = entry->d_un.d_val;
    }
  }
  if (strings != 0 && strings < info->dlpi_addr)
    strings += info->dlpi_addr;
  const char* text = reinterpret_cast<const char*>(strings);  // NOLINT(performance-no-int-to-ptr)
  if (program) {
    for (std::size_t index = 0; text != nullptr && index < head.need_count; ++index)
      head.program_needs[index] = text + needs[index];
    return 0;
  }
  head.seen_library = true;
  head.first_library =
      has_soname && text != nullptr ? std::string_view(text + soname) : base_name(info->dlpi_name);
  return 1;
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

// The loader's variables, in one pass over the environment the process started with, which the
// loader read them from (the first of a name counts, as for getenv): the five of them are looked
// up at every start. Returns where the environment's list ends (its null entry).
char* const* read_loader_variables(char* const* environment, ProcessFacts& facts) {
  struct Variable {
    std::string_view name;  // after "LD_", with its "="
    std::optional<std::string_view> ProcessFacts::*fact;
  };
  static constexpr Variable kVariables[] = {
      {"PRELOAD=", &ProcessFacts::preload},           {"AUDIT=", &ProcessFacts::audit},
      {"PROFILE=", &ProcessFacts::profile},           {"DEBUG=", &ProcessFacts::debug},
      {"DEBUG_OUTPUT=", &ProcessFacts::debug_output},
  };
  char* const* entry = environment;
  for (; *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (text[0] != 'L' || text[1] != 'D' || text[2] != '_')
      continue;
    const std::string_view rest(text + 3);
    for (const Variable& variable : kVariables) {
      std::optional<std::string_view>& fact = facts.*variable.fact;
      if (!fact && rest.starts_with(variable.name))
        fact = rest.substr(variable.name.size());
    }
  }
  return entry;
}

// What the kernel told the program at its start, in the auxiliary vector that follows the
// environment's list on the start-up stack (as the C library finds it too): where the vDSO is,
// and where the loader it started is, if it started one.
struct StartFacts {
  std::uintptr_t vdso = 0;
  bool loader_started_by_kernel = false;
};

StartFacts read_start_facts([[maybe_unused]] char* const* environment_end) {
  StartFacts facts;
#if defined(__linux__)
  const auto* entry = reinterpret_cast<const ElfW(auxv_t)*>(environment_end + 1);  // NOLINT
  for (; entry->a_type != AT_NULL; ++entry) {
    if (entry->a_type == AT_SYSINFO_EHDR)
      facts.vdso = entry->a_un.a_val;
    else if (entry->a_type == AT_BASE)
      facts.loader_started_by_kernel = entry->a_un.a_val != 0;
  }
#endif
  return facts;
}

bool instrumented_build() {
  return __gcov_init != nullptr || __gcov_dump != nullptr || __llvm_profile_write_file != nullptr ||
         __gmon_start__ != nullptr;
}

}  // namespace

ProcessFacts read_process_facts(char* const* environment) {
  ProcessFacts facts;
  if (environment == nullptr)
    return facts;
  // Read whether they count or not: the environment's end is where the kernel's facts start.
  ProcessFacts variables;
  const StartFacts start = read_start_facts(read_loader_variables(environment, variables));
  LinkMapHead head;
  head.vdso = start.vdso;
  (void)::dl_iterate_phdr(note_object, &head);
  facts.under_valgrind = under_valgrind();
  facts.instrumented_build = instrumented_build();
  facts.has_loader = head.has_loader;
  if (!facts.has_loader)
    return facts;  // no loader read the variables, nor listed any library
  facts.preload = variables.preload;
  facts.audit = variables.audit;
  facts.profile = variables.profile;
  facts.debug = variables.debug;
  facts.debug_output = variables.debug_output;
#if defined(__linux__)
  // A loader started as the command is the program as far as the kernel knows.
  facts.loader_run_as_command = !start.loader_started_by_kernel;
#endif
  facts.library_ahead =
      head.overflowed || !head.seen_library ||
      library_ahead_of_the_programs(std::span(head.program_needs.data(), head.need_count),
                                    head.first_library);
  return facts;
}

}  // namespace kestrola
