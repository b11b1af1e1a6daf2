// A deliberately plain model of the conversion, for checking the real one: the whole file in
// memory, the body inflated in one call, then split into lines. Shares no code with the program.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace kestrola::reference {

enum class Outcome { Success, InvalidUtf8, UnknownEncoding, CorruptStream };

struct Decoded {
  Outcome outcome = Outcome::Success;
  /// The exact output, except after CorruptStream, where the real conversion may have written any
  /// whole lines of the pieces before the failure: then `output` is the longest possible output.
  std::string output;
};

// The bytes up to and including the next "\n" from `position`, or to the end.
inline std::string_view next_line(std::string_view text, std::size_t& position) {
  std::size_t end = text.find('\n', position);
  end = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line = text.substr(position, end - position);
  position = end;
  return line;
}

// Inflates a whole zlib stream. A stream cut short yields what it held; a corrupt one yields what
// zlib handed out before it noticed, and `corrupt` is set.
struct Inflated {
  std::string text;
  bool corrupt = false;
};

inline Inflated inflate_whole(std::string_view body) {
  Inflated result;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    std::abort();
  char chunk[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  int code;
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    code = inflate(&stream, Z_NO_FLUSH);
    result.text.append(chunk, sizeof chunk - stream.avail_out);
  } while (code == Z_OK);
  inflateEnd(&stream);
  result.corrupt = code != Z_STREAM_END && code != Z_BUF_ERROR;
  return result;
}

inline Decoded decode(std::string_view file) {
  Decoded result;
  std::size_t position = 0;
  std::string_view line4;
  for (int number = 1; number <= 4; ++number) {
    std::string_view line = next_line(file, position);
    if (!is_valid_utf8(line)) {
      result.outcome = Outcome::InvalidUtf8;
      return result;
    }
    result.output += line;
    line4 = line;
  }
  std::string_view body = file.substr(position);
  std::string text;
  if (line4.find("zlib") != std::string_view::npos) {
    Inflated inflated = inflate_whole(body);
    if (inflated.corrupt)
      result.outcome = Outcome::CorruptStream;
    text = std::move(inflated.text);
  } else if (line4.find("plain-text") != std::string_view::npos) {
    text = body;
  } else {
    result.outcome = Outcome::UnknownEncoding;
    return result;
  }
  std::size_t text_position = 0;
  while (text_position < text.size()) {
    std::string_view line = next_line(text, text_position);
    if (result.outcome == Outcome::CorruptStream && line.back() != '\n')
      break;
    if (!is_valid_utf8(line)) {
      if (result.outcome != Outcome::CorruptStream)
        result.outcome = Outcome::InvalidUtf8;
      return result;
    }
    if (line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    }
    result.output += line;
    result.output += '\n';
  }
  return result;
}

}  // namespace kestrola::reference
