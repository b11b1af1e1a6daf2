/* Starts a program with an argument vector chosen freely, which a shell or most process APIs
 * cannot do: an empty vector (argc == 0), or a first element that is empty or not a path.
 *
 *   exec_with_argv PROGRAM [ARG0 [ARG1 ...]]
 *
 * runs PROGRAM with exactly ARG0 ARG1 ... as its vector (nothing at all when none is given) and
 * the current environment. Exits with status 127 if the program cannot be started. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: exec_with_argv PROGRAM [ARG0 [ARG1 ...]]\n", stderr);
    return 127;
  }
  execve(argv[1], argv + 2, environ);
  fprintf(stderr, "exec_with_argv: cannot run %s: %s\n", argv[1], strerror(errno));
  return 127;
}
