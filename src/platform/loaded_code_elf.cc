// The facts of a process on an ELF system with a dynamic loader of the GNU kind (Linux; the BSDs
// share the interfaces and ignore the variables they lack).
#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE 1  // NOLINT(bugprone-reserved-identifier): dl_iterate_phdr
#endif

#include <link.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <unistd.h>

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

// The program itself is the first object the loader lists; it names a loader (PT_INTERP) when it
// is dynamically linked, whichever way it was started (the loader run as a program included).
int note_program_interpreter(dl_phdr_info* info, std::size_t /*size*/, void* has_loader) {
  for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
    if (info->dlpi_phdr[index].p_type == PT_INTERP)
      *static_cast<bool*>(has_loader) = true;
  }
  return 1;  // the first object is all that is asked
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
  (void)::dl_iterate_phdr(note_program_interpreter, &facts.has_loader);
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
