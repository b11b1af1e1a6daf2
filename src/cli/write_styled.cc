#include "cli/write_styled.h"

#include "cli/colour.h"
#include "cli/strip_styles.h"
#include "platform/process.h"
#include "platform/standard_descriptors.h"

namespace kestrola {

std::string text_for_stream(const StyledText& text, bool colour) {
  return colour ? text.bytes() : strip_styles(text.bytes());
}

namespace {

// A console that cannot act on the sequences would show them as litter, so the text goes plain.
bool styles_shown(int fd) {
  return decide_colour_for_descriptor(fd) && prepare_terminal_styles(fd);
}

}  // namespace

IoStatus write_styled(StandardStreams& streams, OutputStream stream, const StyledText& text) {
  if (stream == OutputStream::StandardOutput) {
    const bool colour = styles_shown(kStandardOutputFd);
    return streams.output.write_all(text_for_stream(text, colour));
  }
  const bool colour = styles_shown(kStandardErrorFd);
  return write_all_direct(streams.error_sink, text_for_stream(text, colour));
}

}  // namespace kestrola
