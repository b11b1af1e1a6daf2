// Linux: a seccomp filter, written by hand in classic BPF. libseccomp would do the same for a
// library to load at every start, and git starts the program once per blob.
// This file is Linux's alone: it asks for the C library's Linux interfaces (syscall) even in a
// build that otherwise allows only POSIX ones.
#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE 1  // NOLINT(bugprone-reserved-identifier): a feature macro
#endif

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/confinement.h"
#include "platform/loaded_code.h"
#include "platform/standard_descriptors.h"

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
// A call that would reach outside the process fails as the kernel's own refusal would, and never
// happens: as safe as ending the process, and the C library and the loader's debugging handle a
// failed call where an ending would lose the output.
constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
// Where a refusal is not safe, the whole process ends at once (the default of a thread alone would
// leave the others running), with no chance of a handler.
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;

// A futex operation is its command and two flags (private to the process, the realtime clock).
constexpr std::uint32_t kFutexCommandMask =
    ~std::uint32_t{FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME};

constexpr auto kStandardOutput = static_cast<std::uint32_t>(kStandardOutputFd);
constexpr auto kStandardError = static_cast<std::uint32_t>(kStandardErrorFd);

constexpr std::uint32_t kArchitectureOffset = offsetof(seccomp_data, arch);
constexpr std::uint32_t kNumberOffset = offsetof(seccomp_data, nr);

// The low 32 bits of argument `index`. Descriptors, process ids, protection bits, mapping flags
// and advice are all 32-bit in the kernel (the high half is ignored), so that is all a rule needs
// to see.
constexpr std::uint32_t low_word_of_argument(std::uint32_t index) {
  constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  constexpr auto kArguments = static_cast<std::uint32_t>(offsetof(seccomp_data, args));
  return kArguments + std::uint32_t{sizeof(std::uint64_t)} * index + (kBigEndian ? 4U : 0U);
}

// One test of an argument: the low word of `argument` must have some of `bits` (`present`), or
// none of them.
struct ArgumentTest {
  std::uint32_t argument;
  std::uint32_t bits;
  bool present;
};

// What the rules depend on, known only once the process runs.
struct FilterFacts {
  std::uint32_t input;      // the inventory's descriptor
  std::uint32_t process;    // the process id (the thread group's)
  bool descriptors_closed;  // nothing is open but the standard three and the input
};

// Builds the program top to bottom. Each rule is a self-contained block: a call it does not match
// jumps past the whole block with the number still loaded, and a call it matches is allowed or
// refused inside the block. An instruction beyond the capacity is dropped and marks the program
// unusable; the rules of build_filter are checked to fit when this file is compiled.
class FilterBuilder {
 public:
  static constexpr std::size_t kCapacity = 128;

  constexpr void load(std::uint32_t offset) { add(statement(BPF_LD | BPF_W | BPF_ABS, offset)); }
  constexpr void ret(std::uint32_t action) { add(statement(BPF_RET | BPF_K, action)); }

  // Ends the process unless the loaded word is `value`.
  constexpr void kill_unless(std::uint32_t value) {
    add(jump(BPF_JEQ, value, 1, 0));
    ret(kKill);
  }

  // Ends the process if the loaded word has any of `bits`.
  constexpr void kill_if_any(std::uint32_t bits) {
    add(jump(BPF_JSET, bits, 0, 1));
    ret(kKill);
  }

  constexpr void allow(std::uint32_t number) {
    add(jump(BPF_JEQ, number, 0, 1));
    ret(kAllow);
  }

  // Allows the call only when the low word of `argument` is one of `values`; refuses it otherwise.
  constexpr void allow_if_argument_in(std::uint32_t number, std::uint32_t argument,
                                      std::initializer_list<std::uint32_t> values) {
    const std::size_t count = values.size();
    add(jump(BPF_JEQ, number, 0, offset(count + 3)));
    load(low_word_of_argument(argument));
    std::size_t left = count;
    for (std::uint32_t value : values)
      add(jump(BPF_JEQ, value, offset(left--), 0));
    ret(kRefuse);
    ret(kAllow);
  }

  // Allows the call only when the low word of `argument`, less the bits outside `mask`, is one of
  // `values`; refuses it otherwise.
  constexpr void allow_if_masked_argument_in(std::uint32_t number, std::uint32_t argument,
                                             std::uint32_t mask,
                                             std::initializer_list<std::uint32_t> values) {
    const std::size_t count = values.size();
    add(jump(BPF_JEQ, number, 0, offset(count + 4)));
    load(low_word_of_argument(argument));
    add(statement(BPF_ALU | BPF_AND | BPF_K, mask));
    std::size_t left = count;
    for (std::uint32_t value : values)
      add(jump(BPF_JEQ, value, offset(left--), 0));
    ret(kRefuse);
    ret(kAllow);
  }

  // Allows the call only when every test holds; refuses it otherwise.
  constexpr void allow_if_arguments(std::uint32_t number,
                                    std::initializer_list<ArgumentTest> tests) {
    const std::size_t count = tests.size();
    add(jump(BPF_JEQ, number, 0, offset(2 * count + 2)));
    std::size_t left = count;
    for (const ArgumentTest& test : tests) {
      load(low_word_of_argument(test.argument));
      // From this jump to the refusal at the block's end: the other tests, then the allowance.
      const std::uint8_t to_refusal = offset(2 * --left + 1);
      add(test.present ? jump(BPF_JSET, test.bits, 0, to_refusal)
                       : jump(BPF_JSET, test.bits, to_refusal, 0));
    }
    ret(kAllow);
    ret(kRefuse);
  }

  // Allows the calls `numbers` when their first argument is a clock id of the system's (0 to 15:
  // CLOCK_REALTIME to CLOCK_TAI, with room for ids to come) or a CPU clock of this process or of
  // its main thread, named by process id 0 (the caller, as CLOCK_PROCESS_CPUTIME_ID and
  // CLOCK_THREAD_CPUTIME_ID stand for) or by `process` (clock_getcpuclockid(getpid()) and
  // pthread_getcpuclockid of the main thread). Refuses another process's or thread's clock and a
  // clock device's. A CPU clock id is the bitwise complement of the id shifted left by three,
  // with a bit for a thread and two for the kind of time; kind 3 means a descriptor instead.
  constexpr void allow_if_own_clock(std::initializer_list<std::uint32_t> numbers,
                                    std::uint32_t process) {
    constexpr std::uint32_t kSystemClocks = 16;
    constexpr std::uint32_t kIdBits = ~std::uint32_t{7};
    constexpr std::uint32_t kKindBits = 3;
    constexpr std::uint32_t kDescriptorKind = 3;
    constexpr std::uint32_t kCaller = ~std::uint32_t{0} << 3;
    constexpr std::size_t kTests = 11;  // the instructions after the numbers' jumps
    std::size_t left = numbers.size();
    for (std::uint32_t number : numbers) {
      --left;
      add(jump(BPF_JEQ, number, offset(left), left == 0 ? offset(kTests) : 0));
    }
    load(low_word_of_argument(0));
    add(jump(BPF_JGE, kSystemClocks, 1, 0));
    ret(kAllow);
    add(statement(BPF_ALU | BPF_AND | BPF_K, kIdBits));
    add(jump(BPF_JEQ, kCaller, 1, 0));
    add(jump(BPF_JEQ, ~process << 3, 0, 4));
    load(low_word_of_argument(0));
    add(statement(BPF_ALU | BPF_AND | BPF_K, kKindBits));
    add(jump(BPF_JEQ, kDescriptorKind, 1, 0));
    ret(kAllow);
    ret(kRefuse);
  }

  constexpr bool complete() const { return !overflowed_; }
  sock_fprog program() { return {static_cast<unsigned short>(size_), instructions_.data()}; }

 private:
  static constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) {
    return {code, 0, 0, k};
  }
  static constexpr sock_filter jump(std::uint16_t test, std::uint32_t k, std::uint8_t if_true,
                                    std::uint8_t if_false) {
    return {static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), if_true, if_false, k};
  }
  // A jump reaches at most 255 instructions ahead; a block longer than that cannot be written.
  constexpr std::uint8_t offset(std::size_t distance) {
    if (distance > 255)
      overflowed_ = true;
    return static_cast<std::uint8_t>(distance);
  }
  constexpr void add(sock_filter instruction) {
    if (size_ == kCapacity) {
      overflowed_ = true;
      return;
    }
    instructions_[size_++] = instruction;
  }

  std::array<sock_filter, kCapacity> instructions_{};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// The whole filter. Calls are tested in the order of how often they come: a write per output line,
// a read per 8 KiB of input, memory for long lines; the rest at most a few times a run. A call
// allowed whatever its arguments is answered from the kernel's cache of the filter's constant
// answers; one whose arguments are tested runs the filter each time.
constexpr FilterBuilder build_filter(const FilterFacts& facts) {
  FilterBuilder filter;
  filter.load(kArchitectureOffset);
  filter.kill_unless(kArchitecture);
  filter.load(kNumberOffset);
  filter.allow(kNoCall);
  // An x32 number means another call than the x86-64 one; refusing it would answer for a call
  // that was not asked.
  filter.kill_if_any(kX32Bit);

  // Output. With the inherited descriptors closed, what a write can reach is standard output,
  // standard error and the null device on standard input; a rule on the descriptor would cost a
  // tenth of the conversion's time. The loader's debugging output and the C library's last
  // messages come by writev.
  for (std::uint32_t number : {std::uint32_t{__NR_write}, std::uint32_t{__NR_writev}}) {
    if (facts.descriptors_closed)
      filter.allow(number);
    else
      filter.allow_if_argument_in(number, 0, {kStandardOutput, kStandardError});
  }
  filter.allow_if_argument_in(__NR_read, 0, {facts.input});

  // Memory: anonymous only, so that no descriptor (standard input, an inherited one) is read or
  // changed through a mapping, and never executable, so that no injected code runs.
  filter.allow(__NR_brk);
  filter.allow_if_arguments(__NR_mmap, {{3, MAP_ANONYMOUS, true}, {2, PROT_EXEC, false}});
  filter.allow(__NR_munmap);
  filter.allow(__NR_mremap);
  filter.allow_if_arguments(__NR_mprotect, {{2, PROT_EXEC, false}});
  // The advice the C library and the common allocators give: return pages, ask for huge pages
  // (GLIBC_TUNABLES=glibc.malloc.hugetlb=1) or not, keep pages out of core dumps.
  filter.allow_if_argument_in(
      __NR_madvise, 2,
      {MADV_DONTNEED, MADV_FREE, MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP, MADV_DODUMP});

  // Threads of this process waiting for each other, and the state each thread keeps in the
  // kernel; calls that name nothing outside the process. Of futex, the operations on plain words:
  // the priority-inheriting ones read a thread id from the word and act on that thread (whether
  // it exists, its priority), and the C library makes them only for mutexes the program has none
  // of.
  filter.allow_if_masked_argument_in(__NR_futex, 1, kFutexCommandMask,
                                     {FUTEX_WAIT, FUTEX_WAKE, FUTEX_REQUEUE, FUTEX_CMP_REQUEUE,
                                      FUTEX_WAKE_OP, FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET});
  filter.allow(__NR_getpid);
  filter.allow(__NR_gettid);
  filter.allow(__NR_rt_sigprocmask);
  filter.allow(__NR_rt_sigreturn);
  filter.allow(__NR_restart_syscall);
  filter.allow(__NR_rseq);
  filter.allow(__NR_set_robust_list);
  filter.allow(__NR_sched_yield);
  // A clock id names a clock of the whole system, or the CPU clock of a process or thread, or of
  // a clock device's descriptor. The usual ones are answered without a call.
  filter.allow_if_own_clock({__NR_clock_gettime, __NR_clock_getres, __NR_clock_nanosleep},
                            facts.process);
  filter.allow(__NR_gettimeofday);
  filter.allow(__NR_nanosleep);
  // abort() signals its own thread: the process ends as it would unconfined.
  filter.allow_if_argument_in(__NR_tgkill, 0, {facts.process});

  filter.allow_if_argument_in(__NR_close, 0, {facts.input});
  filter.allow(__NR_exit);
  filter.allow(__NR_exit_group);
  filter.ret(kRefuse);
  return filter;
}

// Every rule fits, whichever way the descriptors went: an overflow is a compile error here.
static_assert(build_filter({0, 0, true}).complete() && build_filter({0, 0, false}).complete(),
              "the filter's rules need more room than FilterBuilder::kCapacity");

// Asks for a filter without giving one: the program's address is in the kernel's half of the
// address space, which no copy from the process can read. The kernel checks a request in a fixed
// order and stops at the first thing wrong: the call itself (ENOSYS without it, or where an
// emulator or a container's policy refuses it), the operation and its flags (EINVAL where filters
// or thread synchronisation are missing), the program's length and address, then no_new_privs or
// the privilege that stands for it (EACCES), then the program, which it copies (EFAULT). EFAULT
// thus says that a real request passes every check that does not depend on the program or on the
// other threads, and EACCES that it will once no_new_privs is set; any other answer is the refusal
// a real request would get.
long filter_request_error() {
  constexpr std::uintptr_t kKernelAddress = ~std::uintptr_t{0} - 4095;
  sock_fprog unreadable{1, reinterpret_cast<sock_filter*>(kKernelAddress)};  // NOLINT
  const long result =
      ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &unreadable);
  return result == -1 ? errno : 0;
}

}  // namespace

bool prepare_confinement(char* const* environment) {
  if (kArchitecture == 0 || find_loaded_code(read_process_facts(environment)) != LoadedCode::None)
    return false;
  const long error = filter_request_error();
  if (error != EACCES && error != EFAULT)
    return false;
  // Without no_new_privs the kernel takes a filter only from a privileged process; with it, no
  // program started later could gain privileges either, were one ever started.
  if (::syscall(__NR_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return false;
  // EACCES came from the kernel only if it now gets as far as the program: a policy that answers
  // EACCES itself still refuses, and then only no_new_privs is left set.
  return error == EFAULT || filter_request_error() == EFAULT;
}

bool confine_process(int input_fd, bool descriptors_closed) {
  const FilterFacts facts{static_cast<std::uint32_t>(input_fd),
                          static_cast<std::uint32_t>(::syscall(__NR_getpid)), descriptors_closed};
  FilterBuilder filter = build_filter(facts);
  if (!filter.complete())
    return false;
  sock_fprog program = filter.program();
  // Every thread at once. The program starts none, and a process with foreign code in it is never
  // confined; the flag makes that certain instead of assumed. The kernel installs the filter in all
  // or none; when it cannot (a thread with a filter of its own), it names that thread instead of
  // returning 0, and the process goes on unconfined.
  return ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

}  // namespace kestrola
