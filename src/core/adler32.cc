#include "core/adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrola {

namespace {

constexpr std::uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo (zlib's NMAX).
constexpr std::size_t kAdlerBlock = 5552;

std::uint32_t adler32_scalar(std::uint32_t a, std::uint32_t b, const unsigned char* data,
                             std::size_t size) {
  while (size > 0) {
    std::size_t n = std::min(size, kAdlerBlock);
    size -= n;
    while (n-- > 0) {
      a += *data++;
      b += a;
    }
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return (b << 16) | a;
}

#if defined(__SSE2__)
std::uint32_t horizontal_sum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

}  // namespace

std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* data, std::size_t size) {
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
#if defined(__SSE2__)
  // 32 bytes a step. Over a run of n bytes starting from (a, b):
  //   a' = a + sum(x),  b' = b + n*a + sum over steps of (32 * bytes summed before the step
  //   + sum of (32 - i) * x_i within the step).
  // The byte sums come from SAD against zero, the weighted sums from 16-bit multiply-adds; every
  // partial sum is bounded by the final b of a run of at most kAdlerBlock bytes, which fits 32
  // bits.
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights_1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i weights_2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i weights_3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weights_4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (size >= 32) {
    std::size_t run = std::min(size, kAdlerBlock) & ~std::size_t{31};
    size -= run;
    __m128i sum = zero;       // bytes so far in this run
    __m128i prefix = zero;    // sum of `sum` before each step
    __m128i weighted = zero;  // weighted bytes within their steps
    b += static_cast<std::uint32_t>(run) * a;
    for (std::size_t step = 0; step < run; step += 32) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + step));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + step + 16));
      prefix = _mm_add_epi32(prefix, sum);
      sum =
          _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
      __m128i products = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weights_1),
                                       _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weights_2));
      products = _mm_add_epi32(
          products, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weights_3),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weights_4)));
      weighted = _mm_add_epi32(weighted, products);
    }
    data += run;
    a += horizontal_sum(sum);
    b += 32 * horizontal_sum(prefix) + horizontal_sum(weighted);
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
#endif
  return adler32_scalar(a, b, data, size);
}

}  // namespace kestrola
