// What the process asks of the operating system besides its files: set-up, exit, its environment,
// its terminal.
#pragma once

#include <optional>
#include <string_view>

namespace kestrola {

/// Run once, before anything else. A write to a closed pipe must come back as an error (EPIPE on
/// POSIX) instead of a signal ending the process.
void prepare_process();

/// Ends the process at once with `status`; buffered output is the caller's business.
[[noreturn]] void exit_process(int status);

/// True when `fd` is a terminal (on Windows: a console).
bool is_terminal(int fd);

/// Makes the terminal on `fd`, if it is one, act on the escape sequences of styled text. POSIX
/// terminals always do; a Windows console does once its virtual-terminal processing is on, which
/// this turns on. False when the terminal cannot, and the text must then go without styles. Output
/// that is not a terminal is left alone (true): whoever reads it decides.
bool prepare_terminal_styles(int fd);

/// The value of the environment variable `name`, if set (possibly empty).
std::optional<std::string_view> environment_variable(const char* name);

/// How this platform writes the path a program is started by.
struct ProgramPathForm {
  /// Each of these characters ends a path component.
  std::string_view separators = "/";
  /// The file-name suffix that marks a program (compared ignoring ASCII case); empty for none.
  std::string_view executable_suffix = {};
  /// Whether a path may begin with a drive ("C:"), which belongs to no component.
  bool has_drives = false;
};

/// "/", no suffix and no drives on POSIX; "\" and "/", ".exe" and drives on Windows.
ProgramPathForm program_path_form();

/// Points standard input at the null device, read-only (closes it where there is no null device),
/// unless `keep_fd` is standard input (the inventory, opened while standard input was closed). The
/// program never reads standard input, and what it was (in a terminal, the terminal itself, open
/// for reading and writing) must not stay within reach of what runs once the inventory is read.
/// Windows, where nothing confines the process, leaves it as it is.
void detach_standard_input(int keep_fd);

/// Closes every descriptor above the standard three but `keep_fd`: what the process inherited and
/// what its libraries opened before, so that nothing confined afterwards can write to it. Run only
/// when the process is about to be confined (a process left unconfined keeps them all: a
/// profiler's output, the loader's debugging file). True when nothing is left open but the
/// standard three and `keep_fd`; false when some may be (no one-call close, and no listing of the
/// open descriptors to read). Windows, where nothing confines the process, closes nothing and
/// answers false.
bool close_inherited_descriptors(int keep_fd);

}  // namespace kestrola
