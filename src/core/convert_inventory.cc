#include "core/convert_inventory.h"

#include "core/line_reader.h"
#include "core/read_buffer.h"
#include "core/zlib_refill.h"

namespace kestrola {

namespace {

enum class BodyEncoding { Zlib, PlainText, Unknown };

BodyEncoding body_encoding(std::string_view line4) {
  // zlib wins when a line names both.
  if (line4.find("zlib") != std::string_view::npos)
    return BodyEncoding::Zlib;
  if (line4.find("plain-text") != std::string_view::npos)
    return BodyEncoding::PlainText;
  return BodyEncoding::Unknown;
}

// Removes a final "\n", then a "\r" before it; a "\r" alone at the end stays.
std::string_view strip_terminator(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
  }
  return line;
}

Status<RunError> copy_body_lines(LineReader& lines, LineWriter& output) {
  for (;;) {
    auto line = lines.next_line();
    if (!line.ok())
      return RunError::io_error(std::move(line).error());
    std::string_view text = line.value();
    if (text.empty())
      return {};
    // A line ending in a bare "\n" is already what goes out: hand it over as it lies.
    IoStatus status = text.size() >= 2 && text.back() == '\n' && text[text.size() - 2] != '\r'
                          ? output.write_terminated_line(text)
                          : output.write_line(strip_terminator(text));
    if (!status.ok())
      return RunError::io_error(std::move(status).error());
  }
}

}  // namespace

Status<RunError> convert_inventory_from(ByteSource& source, LineWriter& output) {
  SourceRefill file_refill(source);
  ReadBuffer input(file_refill);
  // The file is read as lines up to the end of the header, and beyond it for a plain-text body.
  LineReader file_lines(input);

  // A view into the reader: valid until it reads again, which only the body does.
  std::string_view line4;
  for (int number = 1; number <= 4; ++number) {
    auto line = file_lines.next_line();
    if (!line.ok())
      return RunError::io_error(std::move(line).error());
    if (IoStatus status = output.write_all(line.value()); !status.ok()) {
      return RunError::io_error(std::move(status).error());
    }
    if (number == 4)
      line4 = line.value();
  }

  switch (body_encoding(line4)) {
    case BodyEncoding::PlainText:
      return copy_body_lines(file_lines, output);
    case BodyEncoding::Zlib: {
      ZlibRefill inflater(input);
      ReadBuffer decoded(inflater);
      LineReader body(decoded);
      return copy_body_lines(body, output);
    }
    case BodyEncoding::Unknown:
      break;
  }
  // The report carries line 4, which can be as long as memory allows.
  std::string kept;
  if (!append_text(kept, line4))
    return RunError::io_error(out_of_memory_failure());
  return RunError::unknown_encoding(std::move(kept));
}

Status<RunError> convert_inventory(FileDescriptor file, LineWriter& output) {
  FdSource source(file.get());
  Status<RunError> result = convert_inventory_from(source, output);
  file.reset();
  return result;
}

}  // namespace kestrola
