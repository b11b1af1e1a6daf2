#include "cli/write_styled.h"

#include "cli/colour.h"
#include "cli/strip_styles.h"

namespace kestrola {

std::string text_for_stream(const StyledText& text, bool colour) {
  return colour ? text.bytes() : strip_styles(text.bytes());
}

IoStatus write_styled(StandardStreams& streams, OutputStream stream, const StyledText& text) {
  if (stream == OutputStream::StandardOutput) {
    const bool colour = decide_colour_for_descriptor(StandardStreams::kOutputFd);
    return streams.output.write_all(text_for_stream(text, colour));
  }
  const bool colour = decide_colour_for_descriptor(StandardStreams::kErrorFd);
  return write_to_standard_error(streams, text_for_stream(text, colour));
}

}  // namespace kestrola
