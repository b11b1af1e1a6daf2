// The I/O error value carried by a failed read, decode or write, and its kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/io_failure_kind.h"
#include "core/result.h"

namespace kestrola {

/// An I/O error in one of four forms. The operating-system form stores only the number; its kind is
/// computed from it whenever asked.
class IoFailure {
 public:
  enum class Form : std::uint8_t { Os, KindOnly, FixedMessage, Custom };

  static IoFailure from_os_code(int code) {
    return IoFailure(Form::Os, IoFailureKind::Other, code);
  }
  static IoFailure from_kind(IoFailureKind kind) { return IoFailure(Form::KindOnly, kind, 0); }
  /// `message` must live for the whole run (a string literal).
  static IoFailure with_message(IoFailureKind kind, const char* message) {
    IoFailure failure(Form::FixedMessage, kind, 0);
    failure.fixed_message_ = message;
    return failure;
  }
  /// A custom error whose inner error is the message text `inner`.
  static IoFailure custom(IoFailureKind kind, std::string inner) {
    IoFailure failure(Form::Custom, kind, 0);
    failure.custom_message_ = std::move(inner);
    return failure;
  }

  Form form() const { return form_; }
  IoFailureKind kind() const { return form_ == Form::Os ? os_kind() : kind_; }
  /// Meaningful for the operating-system form only.
  int os_code() const { return os_code_; }
  /// The fixed message or the custom inner error's text; empty for the other forms.
  std::string_view message() const {
    return form_ == Form::FixedMessage ? std::string_view(fixed_message_)
                                       : std::string_view(custom_message_);
  }

  /// Same form, kind, code and message text (messages compare by content, not by address).
  friend bool operator==(const IoFailure& a, const IoFailure& b) {
    return a.form_ == b.form_ && a.kind_ == b.kind_ && a.os_code_ == b.os_code_ &&
           a.message() == b.message();
  }

 private:
  IoFailureKind os_kind() const;
  IoFailure(Form form, IoFailureKind kind, int os_code)
      : form_(form), kind_(kind), os_code_(os_code) {}

  Form form_;
  IoFailureKind kind_;
  int os_code_;
  const char* fixed_message_ = "";
  std::string custom_message_;
};

/// Success, or the failure of a read, a decode or a write.
using IoStatus = Status<IoFailure>;

/// The failure of a request for memory (a line longer than the memory left, zlib's state).
inline IoFailure out_of_memory_failure() {
  return IoFailure::from_kind(IoFailureKind::OutOfMemory);
}

class TextSink;

/// Writes the text form of `failure` to `out`, e.g. `Os { code: 2, kind: NotFound, message: "..."
/// }`. Stops at the first failure of `out` and returns it.
[[nodiscard]] IoStatus render_io_failure(const IoFailure& failure, TextSink& out);

}  // namespace kestrola
