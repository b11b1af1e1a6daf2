// The two questions the program asks of the file system about its input path.
#pragma once

#include <string>

#include "core/io_failure.h"
#include "core/result.h"
#include "platform/file_descriptor.h"

namespace kestrola {

/// True when `path` names a regular file, following symbolic links. Any failure of the status query
/// counts as "no".
bool is_regular_file(const std::string& path);

/// Opens `path` read-only, without inheritance by child processes, creating nothing; interrupted
/// calls are retried. On failure returns the operating-system error.
Result<FileDescriptor, IoFailure> open_for_reading(const std::string& path);

}  // namespace kestrola
