/*
 * Writes text directly to the error sink, reporting a closed descriptor as success.
 */
#include "core/standard_streams.h"

#include "platform/os_error.h"

namespace kestrola {

IoStatus write_to_standard_error(StandardStreams& streams, std::string_view text) {
  IoStatus status = write_all_direct(streams.error_sink, text);
  // The form check must come first: os_code() is read only for Os failures.
  if (!status.ok() && status.error().form() == IoFailure::Form::Os &&
      is_closed_descriptor_error(status.error().os_code())) {
    return {};
  }
  return status;
}

}  // namespace kestrola
