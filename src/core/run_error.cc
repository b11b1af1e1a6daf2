/*
 * Renders a run's error as its kind's name and a parenthesised payload, sent to the sink in order
 * until an append fails.
 */
#include "core/run_error.h"

#include "core/quote_text.h"

namespace kestrola {

namespace {

std::string_view kind_name(RunError::Kind kind) {
  switch (kind) {
    case RunError::Kind::ArgNotAFile:
      return "ArgNotAFile";
    case RunError::Kind::IoError:
      return "IoError";
    case RunError::Kind::UnknownEncoding:
      return "UnknownEncoding";
  }
  return {};  // no other kind
}

}  // namespace

IoStatus render_run_error(const RunError& error, TextSink& out) {
  if (IoStatus status = append_each(out, {kind_name(error.kind()), "("}); !status.ok())
    return status;
  // IoError nests the failure's own form unquoted, as in IoError(Kind(NotFound)); the other kinds
  // carry plain text, which is quoted.
  IoStatus payload = error.kind() == RunError::Kind::IoError
                         ? render_io_failure(error.io_failure(), out)
                         : quote_text(error.text(), out);
  if (!payload.ok())
    return payload;
  return out.append(")");
}

}  // namespace kestrola
