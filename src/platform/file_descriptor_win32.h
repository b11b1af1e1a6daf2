// What the Windows files share about a descriptor: the handle beneath it.
#pragma once

#include <windows.h>

namespace kestrola {

/// The handle beneath the C runtime's descriptor `fd`, or nullptr when the descriptor is not open.
/// The runtime gives -2 for the standard streams of a process that has none, and -1 for a
/// descriptor it does not know.
HANDLE handle_of(int fd);

}  // namespace kestrola
