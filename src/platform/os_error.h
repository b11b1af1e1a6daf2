// What the platform says about its own error codes.
#pragma once

#include <string>

#include "core/io_failure_kind.h"

namespace kestrola {

/// Classifies an error code of this platform (errno on POSIX). Only the broken-pipe code maps to
/// BrokenPipe; unknown codes (0 and negative ones included) map to Uncategorized.
IoFailureKind error_kind_from_os_code(int code);

/// The C library's description of `code`, as raw bytes (not necessarily UTF-8), at most 127 of
/// them; a description of its own when the library has none.
std::string os_error_description(int code);

/// True when `code` says that the descriptor written to is not open.
bool is_closed_descriptor_error(int code);

}  // namespace kestrola
