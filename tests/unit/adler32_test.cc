#include "core/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace kestrola {
namespace {

TEST(Adler32, MatchesZlib) {
  std::mt19937 random(9);
  std::string bytes(70000, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(random());
  const std::string all_ff(70000, '\xFF');  // the largest sums: overflow would show here
  for (const std::string* data : {static_cast<const std::string*>(&bytes), &all_ff}) {
    const auto* start = reinterpret_cast<const unsigned char*>(data->data());
    // Every length up to a few vector steps, at every alignment within a vector.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (std::size_t size = 0; size < 200; ++size) {
        ASSERT_EQ(adler32_update(1, start + offset, size), adler32(1, start + offset, size))
            << offset << " " << size;
      }
    }
    // Lengths around the modulo interval, and continuing from a checksum other than 1.
    for (std::size_t size : {5551, 5552, 5553, 5536, 11104, 11105, 65536, 70000}) {
      ASSERT_EQ(adler32_update(1, start, size), adler32(1, start, size)) << size;
      uLong partial = adler32(1, start, 1000);
      ASSERT_EQ(adler32_update(static_cast<std::uint32_t>(partial), start + 1000, size - 1000),
                adler32(partial, start + 1000, size - 1000))
          << size;
    }
  }
}

}  // namespace
}  // namespace kestrola
