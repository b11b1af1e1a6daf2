#include "core/run_error.h"

#include "core/quote_text.h"

namespace kestrola {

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
      quote_text(error.text(), out);
      break;
  }
  out += ")";
}

}  // namespace kestrola
