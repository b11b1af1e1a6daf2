// Shows the stack protector of the Windows build at work, with the program's own run-time part
// (linked from the program's library, as in kestrola.exe):
//   stack_protector_probe            prints this process's canary in hexadecimal
//   stack_protector_probe overrun    overwrites a canary: the process must end before "returned"
//   stack_protector_probe fortified  a checked copy past its buffer: the same
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;  // NOLINT(bugprone-reserved-identifier)

namespace {

// Writes `count` bytes into an 8-byte buffer one at a time, through a pointer the compiler cannot
// see through: past 8 they land on the canary beside it, checked when the function returns.
__attribute__((noinline)) int overrun(std::size_t count) {
  char buffer[8] = {};
  char* volatile cursor = buffer;
  for (std::size_t index = 0; index < count; ++index)
    cursor[index] = 'x';
  return buffer[0];
}

// A copy into a buffer whose size the compiler knows, checked by _FORTIFY_SOURCE.
__attribute__((noinline)) int fortified(const char* text, std::size_t size) {
  char buffer[8];
  std::memcpy(buffer, text, size);
  return buffer[size - 1];
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "overrun") == 0) {
    std::printf("returned %d\n", overrun(static_cast<std::size_t>(argc) * 16));
  } else if (std::strcmp(mode, "fortified") == 0) {
    static const char text[64] = "a text longer than the buffer it is copied into";
    std::printf("returned %d\n", fortified(text, static_cast<std::size_t>(argc) * 16));
  } else {
    std::printf("%016llx\n", static_cast<unsigned long long>(__stack_chk_guard));
  }
  std::fflush(stdout);
  return 0;
}
