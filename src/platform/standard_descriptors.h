// The descriptor numbers of the three standard streams, the same on every platform this program
// runs on (the Windows C library numbers its descriptors alike). A word of the platform's
// vocabulary with no system header, so core/ and cli/ name the streams with it too.
#pragma once

namespace kestrola {

inline constexpr int kStandardInputFd = 0, kStandardOutputFd = 1, kStandardErrorFd = 2;

}  // namespace kestrola
