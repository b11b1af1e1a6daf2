#include "core/io_failure.h"

#include "core/quote_text.h"
#include "platform/os_error.h"

namespace kestrola {

namespace {

#define KESTROLA_NAME(kind) #kind,
constexpr std::string_view kKindNames[] = {KESTROLA_IO_FAILURE_KINDS(KESTROLA_NAME)};
#undef KESTROLA_NAME

}  // namespace

std::string_view io_failure_kind_name(IoFailureKind kind) {
  return kKindNames[static_cast<int>(kind)];
}

IoFailureKind IoFailure::os_kind() const {
  return error_kind_from_os_code(os_code_);
}

void render_io_failure(const IoFailure& failure, std::string& out) {
  switch (failure.form()) {
    case IoFailure::Form::Os:
      out += "Os { code: ";
      out += std::to_string(failure.os_code());
      out += ", kind: ";
      out += io_failure_kind_name(failure.kind());
      out += ", message: ";
      quote_text(os_error_description(failure.os_code()), out);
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

}  // namespace kestrola
