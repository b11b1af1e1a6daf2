// Windows hands a program its command line in UTF-16. The program works in bytes, so the arguments
// become UTF-8 here, before anything else sees them; the platform's file functions turn paths back
// into UTF-16, and so every name, not only those of the ANSI code page, reaches the file system.
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "run_process.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
    const std::u16string units(argv[index],
                               argv[index] + std::char_traits<wchar_t>::length(argv[index]));
    arguments.push_back(kestrola::utf16_to_utf8(units));
  }
  std::vector<char*> vector;
  for (std::string& argument : arguments)
    vector.push_back(argument.data());
  vector.push_back(nullptr);
  kestrola::run_process(static_cast<int>(arguments.size()), vector.data(), nullptr);
}
