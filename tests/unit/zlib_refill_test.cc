#include "core/zlib_refill.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/fake_streams.h"

namespace kestrola {
namespace {

using testing::StringSource;

// The same requests decoded by zlib with its own header and checksum handling: the behaviour the
// raw inflater with its own header, trailer and Adler-32 must reproduce exactly.
class ZlibCheckedRefill final : public Refill {
 public:
  explicit ZlibCheckedRefill(ReadBuffer& input) : input_(input) {}
  ~ZlibCheckedRefill() override {
    if (initialised_)
      inflateEnd(&stream_);
  }

  Result<std::size_t, IoFailure> refill(char* buffer, std::size_t capacity) override {
    if (finished_)
      return std::size_t{0};
    if (!initialised_) {
      if (inflateInit2(&stream_, 15) != Z_OK)
        return IoFailure::from_kind(IoFailureKind::OutOfMemory);
      initialised_ = true;
    }
    for (;;) {
      if (Status<IoFailure> status = input_.fill_if_empty(); !status.ok())
        return std::move(status).error();
      std::string_view available = input_.unread();
      const bool input_ended = available.empty();
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(available.data()));
      stream_.avail_in = static_cast<uInt>(available.size());
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = static_cast<uInt>(capacity);
      int code = inflate(&stream_, input_ended ? Z_FINISH : Z_NO_FLUSH);
      input_.consume(available.size() - stream_.avail_in);
      const std::size_t produced = capacity - stream_.avail_out;
      switch (code) {
        case Z_STREAM_END:
          finished_ = true;
          return produced;
        case Z_OK:
        case Z_BUF_ERROR:
          if (produced == 0 && !input_ended)
            continue;
          return produced;
        default:
          return corrupt_stream_failure();
      }
    }
  }

 private:
  ReadBuffer& input_;
  z_stream stream_{};
  bool initialised_ = false;
  bool finished_ = false;
};

// Everything a run of requests shows: each piece of text, how it ended, and how much input was
// taken from the buffer (bytes after the stream must stay untaken).
struct Trace {
  std::vector<std::string> pieces;
  std::optional<IoFailure> failure;
  std::size_t consumed = 0;

  bool operator==(const Trace&) const = default;
};

void PrintTo(const Trace& trace, std::ostream* out) {
  *out << trace.pieces.size() << " pieces, consumed " << trace.consumed << ", "
       << (trace.failure ? trace.failure->message() : "no failure");
}

template <typename Inflater>
Trace decode(const std::string& bytes, std::size_t chunk, std::size_t capacity) {
  StringSource source(bytes, chunk);
  SourceRefill file(source);
  ReadBuffer input(file);
  Inflater inflater(input);
  Trace trace;
  std::string piece(capacity, '\0');
  for (int request = 0; request < 100000; ++request) {
    auto count = inflater.refill(piece.data(), capacity);
    if (!count.ok()) {
      trace.failure = count.error();
      break;
    }
    if (count.value() == 0)
      break;
    trace.pieces.emplace_back(piece.data(), count.value());
  }
  trace.consumed = source.position() - input.unread().size();
  return trace;
}

// Checks the two inflaters agree on `bytes` for several ways of slicing the input and the output.
void expect_same_as_zlib(const std::string& bytes, const std::string& what) {
  struct Slicing {
    std::size_t chunk;
    std::size_t capacity;
  };
  for (Slicing s : {Slicing{SIZE_MAX, 8192}, Slicing{1, 8192}, Slicing{3, 7}, Slicing{5, 1},
                    Slicing{SIZE_MAX, 64}}) {
    Trace expected = decode<ZlibCheckedRefill>(bytes, s.chunk, s.capacity);
    Trace actual = decode<ZlibRefill>(bytes, s.chunk, s.capacity);
    ASSERT_EQ(actual, expected) << what << ", chunk " << s.chunk << ", capacity " << s.capacity;
  }
}

std::string text_of(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += "mod.Class" + std::to_string(random() % 1000) + ".method py:method 1 api.html#$ -\n";
  }
  text.resize(size);
  return text;
}

std::string zlib_stream(const std::string& text, int level, int window_bits = 15,
                        int strategy = Z_DEFAULT_STRATEGY) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(ZlibRefillMatchesZlib, EveryTruncationOfSmallStreams) {
  const std::pair<const char*, std::string> streams[] = {
      {"empty text", zlib_stream("", 9)},
      {"stored blocks", zlib_stream(text_of(300, 1), 0)},
      {"fixed codes", zlib_stream(text_of(300, 2), 9, 15, Z_FIXED)},
      {"dynamic codes", zlib_stream(text_of(2000, 3), 9)},
      {"small window", zlib_stream(text_of(2000, 4), 9, 9)},
  };
  for (const auto& [name, stream] : streams) {
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      expect_same_as_zlib(stream.substr(0, cut),
                          std::string(name) + " cut at " + std::to_string(cut));
    }
    // Bytes after the stream are never taken, and never checked.
    expect_same_as_zlib(stream + "trailing junk", std::string(name) + " then junk");
  }
}

TEST(ZlibRefillMatchesZlib, EveryHeader) {
  // All 65536 first two bytes, each followed by a valid body, trailer and four more bytes that a
  // preset dictionary's id would take: covers the check value, the method, the window size and
  // FDICT, alone and together.
  const std::string stream = zlib_stream(text_of(100, 5), 9);
  for (unsigned cmf = 0; cmf < 256; ++cmf) {
    for (unsigned flg = 0; flg < 256; ++flg) {
      std::string bytes = stream;
      bytes[0] = static_cast<char>(cmf);
      bytes[1] = static_cast<char>(flg);
      Trace expected = decode<ZlibCheckedRefill>(bytes + "abcd", SIZE_MAX, 8192);
      Trace actual = decode<ZlibRefill>(bytes + "abcd", SIZE_MAX, 8192);
      ASSERT_EQ(actual, expected) << "CMF " << cmf << " FLG " << flg;
    }
  }
}

TEST(ZlibRefillMatchesZlib, PresetDictionaryCutInsideItsId) {
  // FDICT set: zlib refuses the stream only once the 4-byte dictionary id is in.
  const std::string header = "\x78\xBB";  // 0x78BB is a multiple of 31, FDICT set
  for (std::size_t id_bytes = 0; id_bytes <= 5; ++id_bytes) {
    expect_same_as_zlib(header + std::string(id_bytes, '\x01'),
                        "dictionary id of " + std::to_string(id_bytes) + " bytes");
  }
}

TEST(ZlibRefillMatchesZlib, EveryFlippedTrailerBit) {
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{20000}}) {
    const std::string stream = zlib_stream(text_of(size, 6), 6);
    for (std::size_t bit = 0; bit < 32; ++bit) {
      std::string bytes = stream;
      bytes[bytes.size() - 4 + bit / 8] ^= static_cast<char>(1 << (bit % 8));
      expect_same_as_zlib(
          bytes, "text of " + std::to_string(size) + ", trailer bit " + std::to_string(bit));
    }
  }
}

TEST(ZlibRefillMatchesZlib, RandomDamage) {
  std::mt19937 random(7);
  const std::string stream = zlib_stream(text_of(8000, 8), 9);
  for (int trial = 0; trial < 200; ++trial) {
    std::string bytes = stream;
    switch (trial % 3) {
      case 0:  // flipped bits anywhere
        for (int flips = 0; flips < 1 + trial % 4; ++flips)
          bytes[random() % bytes.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 1:  // a valid header over random DEFLATE data
        for (std::size_t i = 2; i < bytes.size(); ++i)
          bytes[i] = static_cast<char>(random());
        bytes.resize(2 + random() % 2000);
        break;
      case 2:  // a valid stream cut anywhere, then random bytes
        bytes.resize(random() % bytes.size());
        for (int extra = 0; extra < 50; ++extra)
          bytes += static_cast<char>(random());
        break;
    }
    expect_same_as_zlib(bytes, "trial " + std::to_string(trial));
  }
}

TEST(ZlibRefillMatchesZlib, LongStreamAcrossManyInputBuffers) {
  // Longer than several input buffers, so that the trailer may land on any buffer boundary.
  for (std::uint32_t seed = 0; seed < 4; ++seed)
    expect_same_as_zlib(zlib_stream(text_of(100000 + seed * 977, seed), 1), "long stream");
}

}  // namespace
}  // namespace kestrola
