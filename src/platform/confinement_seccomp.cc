// Linux: a seccomp filter, written by hand in classic BPF. libseccomp would do the same for a
// library to load at every start, and git starts the program once per blob.
// This file is Linux's alone: it asks for the C library's Linux interfaces (syscall) even in a
// build that otherwise allows only POSIX ones.
#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE 1  // NOLINT(bugprone-reserved-identifier): a feature macro
#endif

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/confinement.h"
#include "platform/process.h"

// Kernel headers before Linux 5.9 lack it; the number is the same on every architecture.
#ifndef __NR_close_range
#define __NR_close_range 436
#endif

namespace kestrola {

namespace {

// The filter checks system call numbers of the architecture this file was compiled for; a call
// through any other entry point (the 32-bit one on x86-64) carries another architecture value and
// ends the process, since its numbers mean other calls.
#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArchitecture = 0;  // no filter for this architecture: run unconfined
#endif

// The number of no call at all: a tracer that skips a call (strace injecting a fault, a debugger)
// replaces its number with this, and the kernel then runs nothing. The filter sees the replaced
// number, since it runs after the tracer has had its say.
constexpr std::uint32_t kNoCall = 0xffffffff;

// x32 calls come in with the x86-64 architecture value and this bit set in the number. No Linux
// architecture has numbers this high otherwise, so the check costs nothing elsewhere.
constexpr std::uint32_t kX32Bit = 0x40000000;

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
// The whole process at once (the default of a thread alone would leave the others running), and
// with no chance of a handler: the sandbox fails closed.
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;

constexpr std::uint32_t kArchitectureOffset = offsetof(seccomp_data, arch);
constexpr std::uint32_t kNumberOffset = offsetof(seccomp_data, nr);

// The low 32 bits of argument `index`. Descriptors are 32-bit in the kernel (the high half is
// ignored) and the protection bits all lie in the low half, so that is all a rule needs to see.
constexpr std::uint32_t low_word_of_argument(std::uint32_t index) {
  constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  constexpr auto kArguments = static_cast<std::uint32_t>(offsetof(seccomp_data, args));
  return kArguments + std::uint32_t{sizeof(std::uint64_t)} * index + (kBigEndian ? 4U : 0U);
}

// Builds the program top to bottom. Each rule is a self-contained block: a call it does not match
// jumps past the whole block with the number still loaded, and a call it matches is allowed or
// ends the process inside the block.
class FilterBuilder {
 public:
  void load(std::uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void ret(std::uint32_t action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }

  // Ends the process unless the loaded word is `value`.
  void kill_unless(std::uint32_t value) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0));
    ret(kKill);
  }

  // Ends the process if the loaded word has any of `bits`.
  void kill_if_any(std::uint32_t bits) {
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
    ret(kKill);
  }

  void allow(std::uint32_t number) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    ret(kAllow);
  }

  // Allows the call only when the low word of `argument` is one of `values`.
  template <std::size_t N>
  void allow_if_argument_in(std::uint32_t number, std::uint32_t argument,
                            const std::array<std::uint32_t, N>& values) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, N + 3));
    load(low_word_of_argument(argument));
    for (std::size_t i = 0; i < N; ++i)
      add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, values[i], static_cast<std::uint8_t>(N - i), 0));
    ret(kKill);
    ret(kAllow);
  }

  // Allows the call only when the low word of `argument` has none of `bits`.
  void allow_unless_argument_has(std::uint32_t number, std::uint32_t argument, std::uint32_t bits) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 4));
    load(low_word_of_argument(argument));
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
    ret(kKill);
    ret(kAllow);
  }

  sock_fprog program() { return {static_cast<unsigned short>(size_), instructions_.data()}; }

 private:
  void add(sock_filter instruction) { instructions_[size_++] = instruction; }

  std::array<sock_filter, 48> instructions_{};  // room for the rules of confine_process, 40 at most
  std::size_t size_ = 0;
};

// Valgrind runs the program on a synthetic CPU inside its own process, and makes system calls of
// its own (signal masks, thread ids, executable code) that a filter of the program's would end.
// It announces itself to the program it runs through the preloaded libraries it adds.
bool running_under_valgrind() {
  auto preload = environment_variable("LD_PRELOAD");
  return preload && preload->find("/vgpreload_") != std::string_view::npos;
}

// Closes every descriptor above the standard three but the input. False when the kernel cannot
// (close_range came with Linux 5.9); some may be closed then.
bool close_other_descriptors(int input_fd) {
  constexpr unsigned kFirst = 3;
  constexpr unsigned kLast = ~0U;
  auto close_descriptors = [](unsigned first, unsigned last) {
    return first > last || ::syscall(__NR_close_range, first, last, 0) == 0;
  };
  const auto input = static_cast<unsigned>(input_fd);
  if (input < kFirst)
    return close_descriptors(kFirst, kLast);
  return close_descriptors(kFirst, input - 1) && close_descriptors(input + 1, kLast);
}

}  // namespace

bool confine_process(int input_fd) {
  if (kArchitecture == 0 || running_under_valgrind())
    return false;
  // Without no_new_privs the kernel accepts a filter only from a privileged process; with it, no
  // program started later could gain privileges either, were one ever started.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return false;

  // Everything the conversion, the report and the exit call on, in the order of how often: a
  // write per output line, a read per 8 KiB of input, memory for long lines, one close, one exit.
  const auto input = static_cast<std::uint32_t>(input_fd);
  FilterBuilder filter;
  filter.load(kArchitectureOffset);
  filter.kill_unless(kArchitecture);
  filter.load(kNumberOffset);
  filter.allow(kNoCall);
  filter.kill_if_any(kX32Bit);
  // A rule that looks at an argument runs the filter on every such call, and one write per output
  // line made that a tenth of the conversion's time. A call allowed whatever its arguments is
  // answered from the kernel's cache instead; with the inherited descriptors closed, what a write
  // can reach is standard output, standard error and what standard input may be open for.
  if (close_other_descriptors(input_fd))
    filter.allow(__NR_write);
  else
    filter.allow_if_argument_in(__NR_write, 0, std::array<std::uint32_t, 2>{1, 2});
  filter.allow_if_argument_in(__NR_read, 0, std::array<std::uint32_t, 1>{input});
  filter.allow(__NR_brk);
  // Memory that can be executed would let injected code run without the calls below.
  filter.allow_unless_argument_has(__NR_mmap, 2, PROT_EXEC);
  filter.allow(__NR_munmap);
  filter.allow(__NR_mremap);
  // The C library asks for huge pages this way when the user's GLIBC_TUNABLES say so.
  filter.allow(__NR_madvise);
  filter.allow_if_argument_in(__NR_close, 0, std::array<std::uint32_t, 1>{input});
  filter.allow(__NR_exit_group);
  filter.ret(kKill);
  sock_fprog program = filter.program();
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace kestrola
