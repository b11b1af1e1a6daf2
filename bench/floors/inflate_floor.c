/* Floor (a): the least a converter must do with a zlib body. Copies the four header lines, then
 * inflates the rest with zlib's own checking and hands the decoded text to write(2) 64 KiB at a
 * time: no line splitting, no validation. A body whose fourth line does not say zlib is copied. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

enum { kChunk = 65536 };

static unsigned char in[kChunk];
static unsigned char out[kChunk];

static int write_all(const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n <= 0)
      return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 1;
  ssize_t have = read(fd, in, kChunk);
  if (have < 0)
    return 1;
  /* The header is short: Sphinx's four lines fit in the first read. */
  size_t header_end = 0;
  const unsigned char* line4 = in;
  for (int line = 0; line < 4 && header_end < (size_t)have; ++line) {
    line4 = in + header_end;
    const unsigned char* nl = memchr(in + header_end, '\n', (size_t)have - header_end);
    header_end = nl ? (size_t)(nl - in) + 1 : (size_t)have;
  }
  int zlib_body = memmem(line4, (size_t)(in + header_end - line4), "zlib", 4) != NULL;
  if (write_all(in, header_end) != 0)
    return 1;
  if (!zlib_body) {
    if (write_all(in + header_end, (size_t)have - header_end) != 0)
      return 1;
    while ((have = read(fd, in, kChunk)) > 0)
      if (write_all(in, (size_t)have) != 0)
        return 1;
    return have < 0;
  }

  z_stream zs;
  memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK)
    return 1;
  zs.next_in = in + header_end;
  zs.avail_in = (uInt)((size_t)have - header_end);
  zs.next_out = out;
  zs.avail_out = kChunk;
  int code = Z_OK;
  for (;;) {
    if (zs.avail_in == 0) {
      have = read(fd, in, kChunk);
      if (have < 0)
        return 1;
      if (have == 0)
        break;
      zs.next_in = in;
      zs.avail_in = (uInt)have;
    }
    code = inflate(&zs, Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
      return 1;
    if (zs.avail_out == 0 || code == Z_STREAM_END) {
      if (write_all(out, kChunk - zs.avail_out) != 0)
        return 1;
      zs.next_out = out;
      zs.avail_out = kChunk;
    }
    if (code == Z_STREAM_END)
      break;
  }
  if (code != Z_STREAM_END && write_all(out, kChunk - zs.avail_out) != 0)
    return 1;
  inflateEnd(&zs);
  return 0;
}
