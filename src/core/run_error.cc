#include "core/run_error.h"

#include <cstring>

#include "core/quote_text.h"
#include "core/utf8.h"

// The XSI variant; <string.h> in C++ mode declares only the GNU one under the name strerror_r.
extern "C" int __xpg_strerror_r(int errnum, char* buf, std::size_t buflen);

namespace kestrola {

void render_io_failure(const IoFailure& failure, std::string& out) {
  switch (failure.form()) {
    case IoFailure::Form::Os:
      out += "Os { code: ";
      out += std::to_string(failure.os_code());
      out += ", kind: ";
      out += io_failure_kind_name(failure.kind());
      out += ", message: ";
      quote_text(describe_os_code(failure.os_code()), out);
      out += " }";
      return;
    case IoFailure::Form::KindOnly:
      out += "Kind(";
      out += io_failure_kind_name(failure.kind());
      out += ")";
      return;
    case IoFailure::Form::FixedMessage:
      out += "Error { kind: ";
      out += io_failure_kind_name(failure.kind());
      out += ", message: ";
      quote_text(failure.message(), out);
      out += " }";
      return;
    case IoFailure::Form::Custom:
      out += "Custom { kind: ";
      out += io_failure_kind_name(failure.kind());
      out += ", error: ";
      quote_text(failure.message(), out);
      out += " }";
      return;
  }
}

void render_run_error(const RunError& error, std::string& out) {
  switch (error.kind()) {
    case RunError::Kind::ArgNotAFile:
      out += "ArgNotAFile(";
      quote_text(error.text(), out);
      break;
    case RunError::Kind::IoError:
      out += "IoError(";
      render_io_failure(error.io_failure(), out);
      break;
    case RunError::Kind::UnknownEncoding:
      out += "UnknownEncoding(";
      quote_text(decode_utf8_lossy(error.text()), out);
      break;
  }
  out += ")";
}

std::string describe_os_code(int code) {
  char buffer[128] = {};
  // A positive result (unknown code, or a text cut to fit) still leaves a usable text in the
  // buffer.
  if (__xpg_strerror_r(code, buffer, sizeof buffer) < 0)
    return "Unknown error " + std::to_string(code);
  return decode_utf8_lossy(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
}

}  // namespace kestrola
