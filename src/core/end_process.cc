#include "core/end_process.h"

#include "platform/process.h"

namespace kestrola {

void end_process(StandardStreams& streams, int status) {
  // Nothing better can be done when standard output cannot take the rest.
  (void)streams.output.flush();
  exit_process(status);
}

}  // namespace kestrola
