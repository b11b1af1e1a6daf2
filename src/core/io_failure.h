// The I/O error value carried by a failed read, decode or write, and its kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrola {

/// The named kinds of I/O error, in their fixed order.
enum class IoFailureKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

inline constexpr int kIoFailureKindCount = 42;

/// The kind's name exactly as it is shown in reports, e.g. "BrokenPipe".
std::string_view io_failure_kind_name(IoFailureKind kind);

/// Classifies a Linux errno value. Only EPIPE maps to BrokenPipe; unknown codes (0 and negative
/// ones included) map to Uncategorized.
IoFailureKind error_kind_from_os_code(int code);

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
  IoFailureKind kind() const {
    return form_ == Form::Os ? error_kind_from_os_code(os_code_) : kind_;
  }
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
  IoFailure(Form form, IoFailureKind kind, int os_code)
      : form_(form), kind_(kind), os_code_(os_code) {}

  Form form_;
  IoFailureKind kind_;
  int os_code_;
  const char* fixed_message_ = "";
  std::string custom_message_;
};

}  // namespace kestrola
