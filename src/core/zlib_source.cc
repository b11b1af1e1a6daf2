#include "core/zlib_source.h"

#include <algorithm>
#include <cstring>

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

IoFailure corrupt_stream_failure() {
  return IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream");
}

ZlibRefill::~ZlibRefill() {
  if (initialised_)
    inflateEnd(&stream_);
}

bool ZlibRefill::hold(std::size_t wanted) {
  std::string_view available = input_.unread();
  std::size_t count = std::min(available.size(), wanted - held_count_);
  std::memcpy(held_ + held_count_, available.data(), count);
  input_.consume(count);
  held_count_ += count;
  return held_count_ == wanted;
}

void ZlibRefill::take_header() {
  const unsigned cmf = held_[0];
  const unsigned flg = held_[1];
  held_count_ = 0;
  // zlib's rules: the check value, method 8 (DEFLATE), a window of at most 32 KiB. A preset
  // dictionary is refused only once its id has been read, as zlib reports it only then.
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7) {
    phase_ = Phase::Failed;
  } else {
    phase_ = (flg & 0x20) != 0 ? Phase::DictionaryId : Phase::Deflate;
  }
}

void ZlibRefill::take_trailer() {
  const std::uint32_t stored = (std::uint32_t{held_[0]} << 24) | (std::uint32_t{held_[1]} << 16) |
                               (std::uint32_t{held_[2]} << 8) | std::uint32_t{held_[3]};
  phase_ = stored == adler_ ? Phase::Finished : Phase::Failed;
}

Result<std::size_t, IoFailure> ZlibRefill::refill(char* buffer, std::size_t capacity) {
  if (!initialised_) {
    // Negative window bits: raw DEFLATE with a 32 KiB window, the largest a zlib header may ask
    // for.
    if (inflateInit2(&stream_, -15) != Z_OK)
      return IoFailure::from_kind(IoFailureKind::OutOfMemory);
    initialised_ = true;
  }
  for (;;) {
    if (phase_ == Phase::Finished)
      return std::size_t{0};
    if (phase_ == Phase::Failed)
      return corrupt_stream_failure();
    if (Status<IoFailure> status = input_.fill_if_empty(); !status.ok()) {
      return std::move(status).error();
    }
    std::string_view available = input_.unread();
    const bool input_ended = available.empty();
    switch (phase_) {
      case Phase::Header:
        if (hold(2))
          take_header();
        else if (input_ended)
          return std::size_t{0};  // cut off inside the header: no text, and no error
        continue;
      case Phase::DictionaryId:
        if (hold(4))
          phase_ = Phase::Failed;
        else if (input_ended)
          return std::size_t{0};
        continue;
      case Phase::Trailer:
        // Only reached when the stream ended in an earlier request; this one makes no text.
        if (hold(4))
          take_trailer();
        else if (input_ended)
          return std::size_t{0};  // cut off inside the trailer: the checksum is never compared
        continue;
      case Phase::Deflate:
        break;
      case Phase::Finished:
      case Phase::Failed:
        continue;
    }

    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(available.data()));
    stream_.avail_in = static_cast<uInt>(available.size());
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(capacity);
    int code = inflate(&stream_, input_ended ? Z_FINISH : Z_NO_FLUSH);
    input_.consume(available.size() - stream_.avail_in);
    const std::size_t produced = capacity - stream_.avail_out;
    adler_ = adler32_update(adler_, reinterpret_cast<const unsigned char*>(buffer), produced);
    switch (code) {
      case Z_STREAM_END:
        // Raw inflate stops exactly after the last block. zlib's checking would go on, in the same
        // call, to the trailer bytes already at hand; a mismatch there fails this request.
        phase_ = Phase::Trailer;
        held_count_ = 0;
        if (hold(4)) {
          take_trailer();
          if (phase_ == Phase::Failed)
            return corrupt_stream_failure();
          return produced;
        }
        [[fallthrough]];
      case Z_OK:
      case Z_BUF_ERROR:
        // Returning zero bytes would read as the end of the text, so keep feeding input while
        // there is any.
        if (produced == 0 && !input_ended)
          continue;
        return produced;
      case Z_MEM_ERROR:
        return IoFailure::from_kind(IoFailureKind::OutOfMemory);
      default:  // Z_DATA_ERROR, Z_STREAM_ERROR
        phase_ = Phase::Failed;
        return corrupt_stream_failure();
    }
  }
}

}  // namespace kestrola
