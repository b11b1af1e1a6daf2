#include "core/end_process.h"

#include "platform/process.h"

namespace kestrola {

void end_process(StandardStreams& streams, ExitStatus status) {
  // Nothing better can be done when standard output cannot take the rest.
  (void)streams.output.flush();
  exit_process(static_cast<int>(status));
}

}  // namespace kestrola
