// The run-time half of the compiler's stack protector (-fstack-protector-strong) for MinGW-w64
// builds, in place of the compiler's libssp. libssp seeds the canary in a constructor through the
// CryptoAPI, which loads advapi32, crypt32, a cryptographic provider, user32, gdi32 and imm32 into
// every run before main: a console filter that git starts once per blob would pay for a window
// system it never uses. Here the canary comes from the system's random number generator
// (bcrypt.dll alone), and an overwritten canary ends the process at once with the stack-cookie
// failure code, as the Microsoft compiler's own check does: no handler runs, nothing unwinds,
// nothing the overwritten stack holds is followed.
//
// The compiler finds these by name: __stack_chk_guard and __stack_chk_fail for the canary,
// __chk_fail for the checked C library calls of _FORTIFY_SOURCE. With all three defined here,
// nothing of libssp's that defines them is linked.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdint>

namespace {

[[noreturn]] void end_process_at_once(unsigned int fast_fail_code) {
  // Windows 8 and later end the process in the kernel, without a handler or a debugger getting
  // control; Windows 7 lacks the instruction and ends it through TerminateProcess.
  if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE))
    __asm__ volatile("int $0x29" : : "c"(fast_fail_code) : "memory");
  TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

// Mixes the bits of `value` (the finaliser of SplitMix64): for the fallback seed only.
std::uint64_t mixed(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  return value ^ (value >> 31);
}

}  // namespace

extern "C" {

// Copied by every protected function at entry and compared on return. Not zero even before the
// seed, so that a canary never depends on the seed having run.
std::uintptr_t __stack_chk_guard = 0x8d4e2a7c91f3b600u;  // NOLINT(bugprone-reserved-identifier)

[[noreturn]] void __stack_chk_fail() {  // NOLINT(bugprone-reserved-identifier)
  end_process_at_once(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

[[noreturn]] void __chk_fail() {  // NOLINT(bugprone-reserved-identifier)
  end_process_at_once(FAST_FAIL_RANGE_CHECK_FAILURE);
}

}  // extern "C"

namespace {

// Runs among the first constructors, before any C++ object is built. It must not carry a canary
// itself: one taken before the new value and checked after it would fail.
__attribute__((constructor(101), no_stack_protector)) void seed_stack_guard() {
  std::uintptr_t seed = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof seed,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // No generator (never seen): what differs between runs and processes, mixed.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    seed = mixed(static_cast<std::uint64_t>(counter.QuadPart) ^
                 (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetCurrentThreadId() ^
                 reinterpret_cast<std::uintptr_t>(&counter));
  }
  // A zero low byte, as the GNU C library makes it: a string function that runs over a buffer
  // stops at it, and cannot copy or print the canary with what comes after.
  seed &= ~static_cast<std::uintptr_t>(0xff);
  if (seed != 0)
    __stack_chk_guard = seed;
}

}  // namespace
