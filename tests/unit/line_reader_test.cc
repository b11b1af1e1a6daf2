#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_streams.h"

namespace kestrola {
namespace {

using testing::StringSource;

struct Read {
  std::vector<std::string> lines;  // the lines read before the end or the failure
  bool failed = false;
};

Read read_all(const std::string& text, std::size_t chunk) {
  StringSource source(text, chunk);
  SourceRefill file(source);
  ReadBuffer buffer(file);
  LineReader reader(buffer);
  Read read;
  for (;;) {
    auto line = reader.next_line();
    if (!line.ok()) {
      EXPECT_EQ(line.error(), invalid_utf8_failure());
      read.failed = true;
      return read;
    }
    if (line.value().empty())
      return read;
    read.lines.emplace_back(line.value());
  }
}

std::string numbered_line(int number) {
  return "entry" + std::to_string(number) + " py:function 1 api.html#$ -\n";
}

TEST(LineReader, ABadLineIsFoundWhereverItSits) {
  // The lines in a buffer are checked in one pass; the bad one must still be the first failure,
  // with every line before it returned, whether it is first, in the middle, the last complete
  // line of a buffer, or spans two buffers.
  const std::string bad_sequences[] = {"\xFF", "\xC3(", "\xED\xA0\x80", "\xE2\x82"};
  for (const std::string& bad : bad_sequences) {
    for (int bad_line : {0, 1, 57, 120, 121, 199}) {
      std::string text;
      std::vector<std::string> before;
      for (int number = 0; number < 200; ++number) {
        std::string line = numbered_line(number);
        if (number == bad_line)
          line.insert(5, bad);
        else if (number < bad_line)
          before.push_back(line);
        text += line;
      }
      for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
        Read read = read_all(text, chunk);
        EXPECT_TRUE(read.failed) << bad_line << " chunk " << chunk;
        EXPECT_EQ(read.lines, before) << bad_line << " chunk " << chunk;
      }
    }
  }
}

TEST(LineReader, ValidSequencesAcrossBufferEdgesAreAccepted) {
  // Multi-byte characters everywhere, so that some straddle each refill.
  std::string text;
  std::vector<std::string> lines;
  for (int number = 0; number < 400; ++number) {
    std::string line = "caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80 " + std::to_string(number) + "\n";
    lines.push_back(line);
    text += line;
  }
  text += "last \xC3\xA9";  // no line feed at the end
  lines.push_back("last \xC3\xA9");
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{3}, std::size_t{8191}}) {
    Read read = read_all(text, chunk);
    EXPECT_FALSE(read.failed) << chunk;
    EXPECT_EQ(read.lines, lines) << chunk;
  }
}

}  // namespace
}  // namespace kestrola
