// The program's error type and its text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/io_failure.h"
#include "core/text_sink.h"

namespace kestrola {

/// Why a run failed. Owns its payload.
class RunError {
 public:
  enum class Kind : std::uint8_t { ArgNotAFile, IoError, UnknownEncoding };

  /// `path` is the path's bytes as passed, not necessarily UTF-8.
  static RunError arg_not_a_file(std::string path) {
    return RunError(Kind::ArgNotAFile, std::move(path), IoFailure::from_kind({}));
  }
  static RunError io_error(IoFailure failure) {
    return RunError(Kind::IoError, {}, std::move(failure));
  }
  /// `line4` is the fourth header line exactly as read, terminator included.
  static RunError unknown_encoding(std::string line4) {
    return RunError(Kind::UnknownEncoding, std::move(line4), IoFailure::from_kind({}));
  }

  Kind kind() const { return kind_; }
  /// The payload text of ArgNotAFile and UnknownEncoding.
  const std::string& text() const { return text_; }
  /// The payload of IoError.
  const IoFailure& io_failure() const { return io_failure_; }

  friend bool operator==(const RunError&, const RunError&) = default;

 private:
  RunError(Kind kind, std::string text, IoFailure failure)
      : kind_(kind), text_(std::move(text)), io_failure_(std::move(failure)) {}

  Kind kind_;
  std::string text_;
  IoFailure io_failure_;
};

/// Writes the text form of `error` to `out`: its kind's name and its payload in parentheses, e.g.
/// `ArgNotAFile("missing.inv")`, the texts quoted by quote_text (ill-formed UTF-8 in a path shows
/// as U+FFFD). No line break. Nothing of the size of the payload is allocated: `out` is offered
/// the text a few pieces at a time. Stops at the first failure of `out` and returns it.
[[nodiscard]] IoStatus render_run_error(const RunError& error, TextSink& out);

}  // namespace kestrola
