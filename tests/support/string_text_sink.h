// Rendered text as a string, for the tests that compare it whole: the program itself only ever
// offers it, piece by piece, to a writer of its own (core/text_sink.h).
#pragma once

#include <string>
#include <string_view>

#include "core/quote_text.h"
#include "core/run_error.h"
#include "core/text_sink.h"

namespace kestrola::testing {

/// A sink that appends to a string in memory; never fails.
class StringTextSink final : public TextSink {
 public:
  explicit StringTextSink(std::string& out) : out_(out) {}
  IoStatus append(std::string_view text) override {
    out_ += text;
    return {};
  }

 private:
  std::string& out_;
};

/// quote_text's output for `text`.
inline std::string quoted_text(std::string_view text) {
  std::string out;
  StringTextSink sink(out);
  (void)quote_text(text, sink);  // a string takes everything
  return out;
}

/// render_run_error's output for `error`.
inline std::string run_error_text(const RunError& error) {
  std::string out;
  StringTextSink sink(out);
  (void)render_run_error(error, sink);  // a string takes everything
  return out;
}

}  // namespace kestrola::testing
