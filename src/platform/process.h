// What the process asks of the operating system besides its files: set-up, exit, its environment.
#pragma once

#include <optional>
#include <string_view>

namespace kestrola {

/// Run once, before anything else. A write to a closed pipe must come back as an error (EPIPE on
/// POSIX) instead of a signal ending the process.
void prepare_process();

/// Ends the process at once with `status`; buffered output is the caller's business.
[[noreturn]] void exit_process(int status);

/// True when `fd` is a terminal.
bool is_terminal(int fd);

/// The value of the environment variable `name`, if set (possibly empty).
std::optional<std::string_view> environment_variable(const char* name);

}  // namespace kestrola
