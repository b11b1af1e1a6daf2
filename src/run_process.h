// The process from its start to its exit status: the top that joins the command line, the platform
// and the conversion.
#pragma once

namespace kestrola {

/// The whole process: set-up, the parse, the conversion, the report and the end of run. Does not
/// return. `environment` is the one the process started with, as main receives it (null where
/// there is none to give: Windows).
[[noreturn]] void run_process(int argc, char** argv, char* const* environment);

}  // namespace kestrola
