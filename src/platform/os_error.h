// What the platform says about its own error codes.
#pragma once

#include <string>

#include "core/io_failure_kind.h"
#include "platform/error_codes.h"

namespace kestrola {

/// Classifies an error code of this platform: errno values on POSIX, the codes of GetLastError()
/// on Windows. Only the platform's broken-pipe codes map to BrokenPipe; unknown codes (0 and
/// negative ones included) map to Uncategorized.
IoFailureKind error_kind_from_os_code(int code);

/// The platform's description of `code` as raw bytes (not necessarily UTF-8): the C library's on
/// POSIX, at most 127 bytes of it; the system's message table on Windows, as UTF-8 without its
/// line break. A description of its own when the platform has none.
std::string os_error_description(int code);

}  // namespace kestrola
