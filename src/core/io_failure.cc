/*
 * Builds the text form of an I/O failure, choosing the layout by its form. The pieces go to the
 * sink in reading order, and the first append that fails ends the rendering with its status. Forms
 * that carry a message share one helper, which quotes it and closes the brace.
 */
#include "core/io_failure.h"

#include <charconv>

#include "core/quote_text.h"
#include "core/text_sink.h"
#include "platform/os_error.h"

namespace kestrola {

namespace {

#define KESTROLA_NAME(kind) #kind,
// Indexed by enumerator value: the enumeration expands the same list, so NotFound is 0 and names
// entry 0 here.
constexpr std::string_view kKindNames[] = {KESTROLA_IO_FAILURE_KINDS(KESTROLA_NAME)};
#undef KESTROLA_NAME

// `fields`, then `message` quoted, then " }": the text form of a failure that carries a message.
IoStatus render_with_message(TextSink& out, std::initializer_list<std::string_view> fields,
                             std::string_view message) {
  if (IoStatus status = append_each(out, fields); !status.ok())
    return status;
  if (IoStatus status = quote_text(message, out); !status.ok())
    return status;
  return out.append(" }");
}

}  // namespace

std::string_view io_failure_kind_name(IoFailureKind kind) {
  return kKindNames[static_cast<int>(kind)];
}

// Reached through kind() for the Os form only, where the stored kind_ is just Other.
IoFailureKind IoFailure::os_kind() const {
  return error_kind_from_os_code(os_code_);
}

IoStatus render_io_failure(const IoFailure& failure, TextSink& out) {
  const std::string_view kind = io_failure_kind_name(failure.kind());
  switch (failure.form()) {
    case IoFailure::Form::Os: {
      // Room for any 32-bit code: the longest, -2147483648, takes 11 characters, so the conversion
      // result needs no check.
      char digits[16];
      const char* digits_end = std::to_chars(digits, digits + sizeof digits, failure.os_code()).ptr;
      return render_with_message(
          out,
          {"Os { code: ", std::string_view(digits, static_cast<std::size_t>(digits_end - digits)),
           ", kind: ", kind, ", message: "},
          os_error_description(failure.os_code()));
    }
    case IoFailure::Form::KindOnly:
      return append_each(out, {"Kind(", kind, ")"});
    case IoFailure::Form::FixedMessage:
      return render_with_message(out, {"Error { kind: ", kind, ", message: "}, failure.message());
    case IoFailure::Form::Custom:
      return render_with_message(out, {"Custom { kind: ", kind, ", error: "}, failure.message());
  }
  return {};  // no other form
}

}  // namespace kestrola
