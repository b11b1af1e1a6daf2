/* Floor (b): the cost of the output rule alone. Reads already-decoded text and hands each line
 * to write(2) on its own, as a line-buffered stream does; nothing is decoded or checked. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int write_all(const char* data, size_t size) {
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
  size_t capacity = 65536;
  char* buffer = malloc(capacity);
  size_t used = 0;
  for (;;) {
    if (used == capacity) {
      /* A line longer than the buffer: grow it. */
      capacity *= 2;
      buffer = realloc(buffer, capacity);
    }
    ssize_t n = read(fd, buffer + used, capacity - used);
    if (n < 0)
      return 1;
    if (n == 0)
      break;
    used += (size_t)n;
    char* start = buffer;
    char* end = buffer + used;
    char* nl;
    while ((nl = memchr(start, '\n', (size_t)(end - start))) != NULL) {
      if (write_all(start, (size_t)(nl - start) + 1) != 0)
        return 1;
      start = nl + 1;
    }
    used = (size_t)(end - start);
    memmove(buffer, start, used);
  }
  if (used > 0 && write_all(buffer, used) != 0)
    return 1;
  free(buffer);
  return 0;
}
