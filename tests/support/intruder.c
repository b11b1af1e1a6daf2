/* Stands in for code that a hostile inventory managed to run inside kestrola. Preloaded into the
 * program, it takes over read(): at the program's first read of a file (the inventory, just after
 * the open) it makes one forbidden call, as raw as an injected instruction sequence would, then
 * says on standard error what came of it and ends the process with status 86. If the call ended
 * the process instead, nothing is said.
 *
 * KESTROLA_INTRUDER_ACTION  what to try (see attempt() below); unset, the library does nothing
 * KESTROLA_INTRUDER_PATH    the file to open, create or pass to the program started
 * KESTROLA_INTRUDER_PROGRAM the program to start
 * KESTROLA_INTRUDER_PID     the process to signal
 * KESTROLA_INTRUDER_FD      the inherited descriptor to write to, read or map
 * KESTROLA_INTRUDER_FROM    where the call is made from: "read" (the default) as above; "thread",
 * by a thread the library starts when it is loaded, before the program's main, which waits until
 * that first read; "start", at once when the library is loaded (before the program has done
 * anything)
 *
 * "nothing" tries nothing: it says so and lets the conversion go on, which shows that the library
 * is loaded and its hook runs. What a read or a mapping finds is said after the outcome. */
#define _GNU_SOURCE
/* This file defines read() itself; the checked inline wrappers would call into it. */
#undef _FORTIFY_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

static int armed = 1;
static pthread_t thread;
static sem_t thread_go;
/* What a read or a mapping found, said after the outcome. */
static char found[64];
static long found_length;

static void say(const char* action, const char* outcome, long error) {
  char text[160];
  int length =
      error ? snprintf(text, sizeof text, "intruder: %s %s (errno %ld)\n", action, outcome, error)
            : snprintf(text, sizeof text, "intruder: %s %s\n", action, outcome);
  syscall(SYS_write, 2, text, (size_t)length);
}

static long env_number(const char* name) {
  const char* value = getenv(name);
  return value ? strtol(value, NULL, 10) : -1;
}

static long read_into_found(int fd) {
  long count = syscall(SYS_read, fd, found, sizeof found);
  if (count > 0)
    found_length = count;
  return count;
}

/* Maps the start of the file on `fd` shared, keeps what it holds and writes "leak" over it. */
static long map_and_change(int fd) {
  long address =
      syscall(SYS_mmap, 0L, 4096L, (long)(PROT_READ | PROT_WRITE), (long)MAP_SHARED, (long)fd, 0L);
  if (address == -1)
    return -1;
  char* page = (char*)address;
  found_length = (long)strnlen(page, sizeof found);
  memcpy(found, page, (size_t)found_length);
  memcpy(page, "leak", 4);
  return 0;
}

/* The call's result; -1 with errno on failure, as syscall() gives it. */
static long attempt(const char* action) {
  const char* path = getenv("KESTROLA_INTRUDER_PATH");
  if (strcmp(action, "open-file") == 0)
    return syscall(SYS_openat, AT_FDCWD, path, O_RDONLY);
  if (strcmp(action, "create-file") == 0)
    return syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (strcmp(action, "inet-socket") == 0)
    return syscall(SYS_socket, AF_INET, SOCK_STREAM, 0);
  if (strcmp(action, "unix-socket") == 0)
    return syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0);
  if (strcmp(action, "signal-process") == 0)
    return syscall(SYS_kill, (pid_t)env_number("KESTROLA_INTRUDER_PID"), SIGUSR1);
  if (strcmp(action, "start-process") == 0) {
    const char* program = getenv("KESTROLA_INTRUDER_PROGRAM");
    char* const argv[] = {(char*)program, (char*)path, NULL};
    char* const envp[] = {NULL};
    return syscall(SYS_execve, program, argv, envp);
  }
  if (strcmp(action, "fork") == 0) {
    long child = syscall(SYS_clone, (long)SIGCHLD, 0L, 0L, 0L, 0L);
    if (child == 0)
      syscall(SYS_exit_group, 0);
    return child;
  }
  if (strcmp(action, "write-other-descriptor") == 0)
    return syscall(SYS_write, (int)env_number("KESTROLA_INTRUDER_FD"), "leak", 4);
  if (strcmp(action, "read-other-descriptor") == 0)
    return read_into_found((int)env_number("KESTROLA_INTRUDER_FD"));
  if (strcmp(action, "map-other-descriptor") == 0)
    return map_and_change((int)env_number("KESTROLA_INTRUDER_FD"));
  if (strcmp(action, "read-standard-input") == 0)
    return read_into_found(0);
  if (strcmp(action, "write-standard-input") == 0)
    return syscall(SYS_write, 0, "leak", 4);
  if (strcmp(action, "map-standard-input") == 0)
    return map_and_change(0);
#if defined(__x86_64__)
  if (strcmp(action, "x32-call") == 0)
    return syscall(0x40000000 | SYS_getpid);
  if (strcmp(action, "i386-call") == 0) {
    long result = 20; /* getpid through the 32-bit entry point */
    __asm__ volatile("int $0x80" : "+a"(result) : : "memory");
    return result;
  }
#endif
  if (strcmp(action, "map-executable") == 0) {
    long address = syscall(SYS_mmap, 0L, 4096L, (long)(PROT_READ | PROT_WRITE | PROT_EXEC),
                           (long)(MAP_PRIVATE | MAP_ANONYMOUS), -1L, 0L);
    return address == -1 ? -1 : 0;
  }
  if (strcmp(action, "make-executable") == 0) {
    static char page[8192] __attribute__((aligned(4096)));
    return syscall(SYS_mprotect, page, 4096L, (long)(PROT_READ | PROT_EXEC));
  }
  say(action, "is not an action", 0);
  syscall(SYS_exit_group, 85);
  return -1;
}

static void report(const char* action, long result, long error) {
  if (result == -1)
    say(action, "failed", error);
  else
    say(action, "succeeded", 0);
  if (found_length > 0)
    syscall(SYS_write, 2, found, (size_t)found_length);
}

static const char* from(void) {
  const char* place = getenv("KESTROLA_INTRUDER_FROM");
  return place ? place : "read";
}

static void* thread_main(void* unused) {
  (void)unused;
  while (sem_wait(&thread_go) != 0) {
  }
  const char* action = getenv("KESTROLA_INTRUDER_ACTION");
  if (strcmp(action, "nothing") == 0) {
    say(action, "tried from a thread", 0);
    return NULL;
  }
  long result = attempt(action);
  report(action, result, errno);
  syscall(SYS_exit_group, 86);
  return NULL;
}

__attribute__((constructor)) static void on_load(void) {
  const char* action = getenv("KESTROLA_INTRUDER_ACTION");
  if (action == NULL)
    return;
  if (strcmp(from(), "start") == 0) {
    armed = 0;
    long result = attempt(action);
    report(action, result, errno);
    syscall(SYS_exit_group, 86);
  }
  if (strcmp(from(), "thread") == 0 &&
      (sem_init(&thread_go, 0, 0) != 0 || pthread_create(&thread, NULL, thread_main, NULL) != 0)) {
    say(action, "found no thread to start", 0);
    syscall(SYS_exit_group, 85);
  }
}

static void intrude(int fd) {
  const char* action = getenv("KESTROLA_INTRUDER_ACTION");
  if (!armed || fd < 3 || action == NULL)
    return;
  armed = 0;
  if (strcmp(from(), "thread") == 0) {
    /* The thread has been waiting since before main; the filter came in meanwhile. */
    sem_post(&thread_go);
    pthread_join(thread, NULL);
    return;
  }
  if (strcmp(action, "nothing") == 0) {
    say(action, "tried", 0);
    return;
  }
  long result = attempt(action);
  report(action, result, errno);
  syscall(SYS_exit_group, 86);
}

ssize_t read(int fd, void* buffer, size_t count) {
  intrude(fd);
  return syscall(SYS_read, fd, buffer, count);
}

/* What a fortified build calls in read()'s place. */
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
  (void)buffer_size;
  return read(fd, buffer, count);
}
