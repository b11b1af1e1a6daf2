// Writing styled text to standard output or standard error.
#pragma once

#include <string>

#include "cli/styles.h"
#include "core/line_writer.h"
#include "core/standard_streams.h"

namespace kestrola {

enum class OutputStream { StandardOutput, StandardError };

/// The bytes that reach the stream: the text itself with colour on, its strip_styles form with
/// colour off.
std::string text_for_stream(const StyledText& text, bool colour);

/// Takes the colour decision for `stream` now, then writes the text whole: standard output through
/// its line-buffered writer, standard error unbuffered. Returns
/// the write's failure, if any.
IoStatus write_styled(StandardStreams& streams, OutputStream stream, const StyledText& text);

}  // namespace kestrola
