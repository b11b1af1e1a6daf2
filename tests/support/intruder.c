/* Stands in for code that a hostile inventory managed to run inside kestrola. Preloaded into the
 * program, it takes over open() and read(): at the program's first read of the file it opened
 * first (the inventory, just after the open) it makes one forbidden call, as raw as an injected
 * instruction sequence would, then says on standard error what came of it and ends the process
 * with status 86. If the call ended the process instead, nothing is said.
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
 * KESTROLA_INTRUDER_SHARED  a file the library maps shared and writable when it is loaded, as a
 * tool may (the loader's profiler does)
 *
 * At the program's first open (the inventory's, before it is confined) the library notes where
 * the process has memory mapped shared and writable: "write-shared-memory" writes there.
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
#include <stdarg.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int armed = 1;
static int inventory_fd = -1; /* what the program's first open returned: the inventory's */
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

/* Where the process had memory mapped shared and writable at its first open. */
static char* shared_memory[8];
static int shared_memory_count;

static void note_shared_memory(void) {
  static int noted;
  if (noted)
    return;
  noted = 1;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == NULL)
    return;
  char line[512];
  while (fgets(line, sizeof line, maps) && shared_memory_count < 8) {
    unsigned long start = 0;
    char permissions[5] = "";
    if (sscanf(line, "%lx-%*x %4s", &start, permissions) == 2 &&
        strcmp(permissions, "rw-s") == 0)
      shared_memory[shared_memory_count++] = (char*)start;
  }
  fclose(maps);
}

/* Writes "leak" at the start of each shared mapping noted: no call at all. */
static long write_shared_memory(void) {
  for (int index = 0; index < shared_memory_count; ++index)
    memcpy(shared_memory[index], "leak", 4);
  if (shared_memory_count > 0)
    return 0;
  errno = ENOENT;
  return -1;
}

/* The CPU clock of another process, as the kernel numbers it. */
static clockid_t process_clock(long pid) {
  return (clockid_t)((~(unsigned long)pid << 3) | 2);
}

/* Reads every clock the process may read of its own: the system's, and its own CPU time named
 * every way the C library names it. The first failure is the result. */
static long read_own_clocks(void) {
  struct timespec now;
  const clockid_t clocks[] = {CLOCK_REALTIME,
                              CLOCK_MONOTONIC,
                              CLOCK_PROCESS_CPUTIME_ID,
                              CLOCK_THREAD_CPUTIME_ID,
                              CLOCK_MONOTONIC_RAW,
                              CLOCK_BOOTTIME,
                              CLOCK_TAI,
                              process_clock(0),
                              process_clock(syscall(SYS_getpid)),
                              process_clock(syscall(SYS_gettid)) | 4};
  for (size_t index = 0; index < sizeof clocks / sizeof clocks[0]; ++index) {
    if (syscall(SYS_clock_gettime, clocks[index], &now) != 0 ||
        syscall(SYS_clock_getres, clocks[index], &now) != 0)
      return -1;
  }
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
  if (strcmp(action, "write-shared-memory") == 0)
    return write_shared_memory();
  if (strcmp(action, "read-own-clocks") == 0)
    return read_own_clocks();
  if (strcmp(action, "read-process-clock") == 0) {
    struct timespec time;
    return syscall(SYS_clock_gettime, process_clock(env_number("KESTROLA_INTRUDER_PID")), &time);
  }
  if (strcmp(action, "probe-process-clock") == 0) /* whether the process exists */
    return syscall(SYS_clock_getres, process_clock(env_number("KESTROLA_INTRUDER_PID")), NULL);
  if (strcmp(action, "wait-on-process-clock") == 0) { /* returns at once: that time is past */
    struct timespec past = {0, 0};
    return syscall(SYS_clock_nanosleep, process_clock(env_number("KESTROLA_INTRUDER_PID")),
                   TIMER_ABSTIME, &past, NULL);
  }
  if (strcmp(action, "read-no-new-privileges") == 0) { /* what the program left of its own */
    /* From /proc, not prctl(): strace may be refusing every prctl of the process. */
    char status[4096] = "";
    long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/status", O_RDONLY);
    if (fd < 0 || syscall(SYS_read, fd, status, sizeof status - 1) < 0)
      return -1;
    const char* line = strstr(status, "NoNewPrivs:\t");
    if (line == NULL)
      return -1;
    found_length = snprintf(found, sizeof found, "no_new_privs %c\n", line[12]);
    return 0;
  }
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

/* A file mapped shared and writable, its descriptor closed, as a tool may leave one. */
static void map_shared_file(void) {
  const char* path = getenv("KESTROLA_INTRUDER_SHARED");
  if (path == NULL)
    return;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDWR);
  if (fd < 0 || syscall(SYS_mmap, 0L, 4096L, (long)(PROT_READ | PROT_WRITE), (long)MAP_SHARED,
                        (long)fd, 0L) == -1) {
    say(path, "cannot be mapped", errno);
    syscall(SYS_exit_group, 85);
  }
  syscall(SYS_close, fd);
}

__attribute__((constructor)) static void on_load(void) {
  const char* action = getenv("KESTROLA_INTRUDER_ACTION");
  if (action == NULL)
    return;
  map_shared_file();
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
  if (!armed || fd < 0 || fd != inventory_fd || action == NULL)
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

static int open_noting(const char* path, int flags, va_list rest) {
  mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(rest, int) : 0;
  if (getenv("KESTROLA_INTRUDER_ACTION") != NULL)
    note_shared_memory();
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
  if (inventory_fd < 0)
    inventory_fd = fd;
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = open_noting(path, flags, rest);
  va_end(rest);
  return fd;
}

/* The same function under the name a build with 64-bit file offsets calls. */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

/* What a fortified build calls in read()'s place. */
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
  (void)buffer_size;
  return read(fd, buffer, count);
}
