// Converting one inventory file to text on standard output.
#pragma once

#include "core/byte_stream.h"
#include "core/line_writer.h"
#include "core/result.h"
#include "core/run_error.h"
#include "platform/file_descriptor.h"

namespace kestrola {

/// Copies the four header lines to `output` as read, then writes the body one line at a time, each
/// without its terminator and followed by "\n": inflated when line 4 contains "zlib", as it stands
/// when it contains "plain-text". Takes ownership of `file` and closes it before returning.
/// Fails with IoError (a failed read, an invalid line, a corrupt stream, a failed write, all
/// returned as they came) or UnknownEncoding (line 4 names neither word). Stops at the first
/// failure.
Status<RunError> convert_inventory(FileDescriptor file, LineWriter& output);

/// The same conversion over any byte source; the caller owns the source.
Status<RunError> convert_inventory_from(ByteSource& source, LineWriter& output);

}  // namespace kestrola
