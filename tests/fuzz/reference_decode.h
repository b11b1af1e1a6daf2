// A deliberately plain model of the conversion, for checking the real one: the whole file in
// memory, the body inflated in one call, then split into lines. Shares no code with the program.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrola::reference {

enum class Outcome { Success, InvalidUtf8, UnknownEncoding, CorruptStream };

struct Decoded {
  Outcome outcome = Outcome::Success;
  /// The exact output, except after CorruptStream, where the real conversion may have written any
  /// whole lines of the pieces before the failure: then `output` is the longest possible output.
  std::string output;
};

// Well-formed UTF-8 by the table of the Unicode Standard (chapter 3, "Well-Formed UTF-8 Byte
// Sequences"), byte range by byte range: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_well_formed_utf8(std::string_view text) {
  const auto in = [](unsigned char byte, unsigned low, unsigned high) {
    return byte >= low && byte <= high;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto at = [&](std::size_t offset) {
      return i + offset < text.size() ? static_cast<unsigned char>(text[i + offset]) : 0;
    };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    if (lead <= 0x7F) {
      length = 1;
    } else if (in(lead, 0xC2, 0xDF)) {
      length = in(at(1), 0x80, 0xBF) ? 2 : 0;
    } else if (lead == 0xE0) {
      length = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
      length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (lead == 0xED) {
      length = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (lead == 0xF0) {
      length = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (in(lead, 0xF1, 0xF3)) {
      length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (lead == 0xF4) {
      length = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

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
    if (!is_well_formed_utf8(line)) {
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
    if (!is_well_formed_utf8(line)) {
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
