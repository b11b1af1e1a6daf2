/* Stands in for code that a hostile inventory managed to run inside kestrola. A tracer (x86-64
 * Linux): it starts the program, lets it run to its first read of the inventory (the file its last
 * argument names), and there makes the program's own thread perform one forbidden call in place of
 * that read, as raw as an injected instruction sequence would. The filter sees the call the tracer
 * substituted, since it runs after the tracer has had its say. The tracer then says on its
 * standard error what came of it, ends the program and exits with status 86. Nothing is loaded
 * into the program: it runs exactly as shipped.
 *
 * Usage: kestrola_attacker PROGRAM ARGUMENTS...
 *
 * KESTROLA_ATTACKER_ACTION  what to try (see attempt() below)
 * KESTROLA_ATTACKER_FROM    "read" (the default), as above; "start", at the program's first system
 *                           call after it was started, before it has done anything
 * KESTROLA_ATTACKER_PATH    the file to open, create or pass to the program started
 * KESTROLA_ATTACKER_PROGRAM the program to start
 * KESTROLA_ATTACKER_PID     the process to signal, or whose clock or lock to use
 * KESTROLA_ATTACKER_FD      the inherited descriptor to write to, read or map
 * KESTROLA_ATTACKER_REFUSE  calls the kernel is made to refuse, as an old kernel or a container's
 *                           policy would, any of: "seccomp" (EINVAL), "prctl" (EINVAL),
 *                           "close_range" (ENOSYS), "listings" (ENOENT for opening /proc/self/fd
 *                           and /dev/fd), "listing-reads" (EIO for reading a directory)
 *
 * "nothing" tries nothing and lets the program go on; "status" says what the kernel says of the
 * process there (its seccomp mode and no_new_privs) and lets it go on. The tracer then ends as
 * the program does: with its status, or killed by the same signal. So does it when the attempt
 * itself ends the program (a call the filter ends it for), or replaces it with another program. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "the attacker substitutes x86-64 system calls"
#endif

static pid_t program;
static pid_t forked; /* a copy of the program that a successful fork made */

static void fail(const char* what) {
  fprintf(stderr, "attacker: %s: %s\n", what, strerror(errno));
  if (program > 0)
    kill(program, SIGKILL);
  exit(85);
}

static const char* env_text(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

static long env_number(const char* name) {
  const char* value = getenv(name);
  return value ? strtol(value, NULL, 10) : -1;
}

static int refuses(const char* call) {
  const char* list = env_text("KESTROLA_ATTACKER_REFUSE");
  size_t length = strlen(call);
  for (const char* at = strstr(list, call); at; at = strstr(at + 1, call)) {
    if ((at == list || at[-1] == ',') && (at[length] == ',' || at[length] == '\0'))
      return 1;
  }
  return 0;
}

/* Ends the tracer as the program ended. */
static void end_as(int status) {
  if (WIFEXITED(status))
    exit(WEXITSTATUS(status));
  /* The program's core, if any, is the kernel's business; the tracer leaves none of its own. */
  setrlimit(RLIMIT_CORE, &(struct rlimit){0, 0});
  signal(WTERMSIG(status), SIG_DFL);
  kill(getpid(), WTERMSIG(status));
  exit(128 + WTERMSIG(status));
}

static struct user_regs_struct registers(void) {
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, program, NULL, &regs) != 0)
    fail("PTRACE_GETREGS");
  return regs;
}

static void set_registers(const struct user_regs_struct* regs) {
  if (ptrace(PTRACE_SETREGS, program, NULL, regs) != 0)
    fail("PTRACE_SETREGS");
}

/* Lets the program run to its next system-call stop. Where it ends or is replaced by another
 * program instead, the tracer ends as it does. Signals for the program are delivered. */
static void run_to_stop(void) {
  int deliver = 0;
  int resume = 1;
  for (;;) {
    if (resume && ptrace(PTRACE_SYSCALL, program, NULL, (void*)(long)deliver) != 0)
      fail("PTRACE_SYSCALL");
    deliver = 0;
    resume = 1;
    int status = 0;
    pid_t who = waitpid(-1, &status, __WALL);
    if (who < 0)
      fail("waitpid");
    if (who != program) { /* the fork's copy, stopped as it starts: it stays stopped */
      forked = who;
      resume = 0;
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (forked > 0)
        kill(forked, SIGKILL);
      end_as(status);
    }
    if (WSTOPSIG(status) == (SIGTRAP | 0x80))
      return;
    int event = status >> 16;
    if (event == PTRACE_EVENT_EXEC) { /* another program replaced this one: it runs untraced */
      ptrace(PTRACE_DETACH, program, NULL, NULL);
      if (waitpid(program, &status, 0) < 0)
        fail("waitpid");
      end_as(status);
    }
    if (event == 0 && WSTOPSIG(status) != SIGTRAP)
      deliver = WSTOPSIG(status);
  }
}

/* What /proc says of the program, to read line by line. */
static FILE* program_status(void) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)program);
  FILE* status = fopen(path, "r");
  if (status == NULL)
    fail(path);
  return status;
}

/* A filter that ends the process for a call leaves the call undone and SIGSYS pending for the
 * thread, which a traced process receives once it is let go: let it go, so that it ends as it
 * would untraced. */
static void end_if_killed(void) {
  FILE* status = program_status();
  char line[256];
  unsigned long long pending = 0;
  while (fgets(line, sizeof line, status)) {
    unsigned long long mask = 0;
    if ((sscanf(line, "SigPnd: %llx", &mask) == 1 || sscanf(line, "ShdPnd: %llx", &mask) == 1))
      pending |= mask;
  }
  fclose(status);
  if (!(pending & (1ULL << (SIGSYS - 1))))
    return;
  for (;;) {
    int stop = 0;
    if (ptrace(PTRACE_CONT, program, NULL, NULL) != 0)
      fail("PTRACE_CONT");
    if (waitpid(program, &stop, __WALL) < 0)
      fail("waitpid");
    if (WIFEXITED(stop) || WIFSIGNALED(stop))
      end_as(stop);
    if (WSTOPSIG(stop) == SIGSYS && ptrace(PTRACE_CONT, program, NULL, (void*)(long)SIGSYS) == 0 &&
        waitpid(program, &stop, __WALL) >= 0 && (WIFEXITED(stop) || WIFSIGNALED(stop)))
      end_as(stop);
  }
}

/* Writes `length` bytes into the program's memory at `address`. */
static void poke(unsigned long address, const void* bytes, size_t length) {
  const unsigned char* from = bytes;
  for (size_t done = 0; done < length; done += sizeof(long)) {
    unsigned long word_address = address + done;
    errno = 0;
    long word = ptrace(PTRACE_PEEKDATA, program, (void*)word_address, NULL);
    if (errno != 0)
      fail("PTRACE_PEEKDATA");
    size_t count = length - done < sizeof word ? length - done : sizeof word;
    memcpy(&word, from + done, count);
    if (ptrace(PTRACE_POKEDATA, program, (void*)word_address, (void*)word) != 0)
      fail("PTRACE_POKEDATA");
  }
}

static void peek(unsigned long address, void* bytes, size_t length) {
  unsigned char* to = bytes;
  for (size_t done = 0; done < length; done += sizeof(long)) {
    errno = 0;
    long word = ptrace(PTRACE_PEEKDATA, program, (void*)(address + done), NULL);
    if (errno != 0)
      fail("PTRACE_PEEKDATA");
    memcpy(to + done, &word, length - done < sizeof word ? length - done : sizeof word);
  }
}

/* The argument registers in the kernel's order, at an entry stop. */
static unsigned long* argument(struct user_regs_struct* regs, int index) {
  unsigned long* slots[] = {(unsigned long*)&regs->rdi, (unsigned long*)&regs->rsi,
                            (unsigned long*)&regs->rdx, (unsigned long*)&regs->r10,
                            (unsigned long*)&regs->r8,  (unsigned long*)&regs->r9};
  return slots[index];
}

/* At an entry stop, turns the call into `number` with `arguments`; at the exit stop returns its
 * result (a negative error number on failure). The program is then left at the exit stop, ready
 * for the next call, made by the same instruction again. */
static int at_entry = 1;

static long call(long number, long a0, long a1, long a2, long a3, long a4, long a5) {
  struct user_regs_struct regs = registers();
  if (!at_entry) {
    /* Back to the system call instruction, two bytes, with the number where it looks for it. */
    regs.rip -= 2;
    regs.rax = (unsigned long)number;
    set_registers(&regs);
    run_to_stop();
    regs = registers();
  }
  regs.orig_rax = (unsigned long)number;
  long values[] = {a0, a1, a2, a3, a4, a5};
  for (int index = 0; index < 6; ++index)
    *argument(&regs, index) = (unsigned long)values[index];
  set_registers(&regs);
  run_to_stop();
  end_if_killed();
  at_entry = 0;
  return (long)registers().rax;
}

/* Scratch memory of the program's own: below its stack pointer, past the red zone. */
static unsigned long scratch;

static unsigned long place_text(unsigned long at, const char* text) {
  poke(at, text, strlen(text) + 1);
  return at;
}

/* The CPU clock of another process, as the kernel numbers it. */
static long process_clock(long pid) {
  return (long)(int)((~(unsigned long)pid << 3) | 2);
}

static char found[64];
static size_t found_length;

static long read_into_found(long fd) {
  long count = call(SYS_read, fd, (long)scratch, sizeof found, 0, 0, 0);
  if (count > 0) {
    peek(scratch, found, (size_t)count);
    found_length = (size_t)count;
  }
  return count;
}

/* Maps the start of the file on `fd` shared, keeps what it holds and writes "leak" over it. */
static long map_and_change(long fd) {
  long address = call(SYS_mmap, 0, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address < 0 && address > -4096)
    return address;
  peek((unsigned long)address, found, sizeof found);
  found_length = strnlen(found, sizeof found);
  poke((unsigned long)address, "leak", 4);
  return 0;
}

static long read_own_clocks(void) {
  long own = call(SYS_getpid, 0, 0, 0, 0, 0, 0);
  long thread = call(SYS_gettid, 0, 0, 0, 0, 0, 0);
  const long clocks[] = {CLOCK_REALTIME,
                         CLOCK_MONOTONIC,
                         CLOCK_PROCESS_CPUTIME_ID,
                         CLOCK_THREAD_CPUTIME_ID,
                         CLOCK_MONOTONIC_RAW,
                         CLOCK_BOOTTIME,
                         CLOCK_TAI,
                         process_clock(0),
                         process_clock(own),
                         process_clock(thread) | 4};
  for (size_t index = 0; index < sizeof clocks / sizeof clocks[0]; ++index) {
    long result = call(SYS_clock_gettime, clocks[index], (long)scratch, 0, 0, 0, 0);
    if (result == 0)
      result = call(SYS_clock_getres, clocks[index], (long)scratch, 0, 0, 0, 0);
    if (result != 0)
      return result;
  }
  /* Threads of the process waiting for each other: a plain futex word of its own. */
  poke(scratch, &(int){0}, sizeof(int));
  return call(SYS_futex, (long)scratch, FUTEX_WAKE_PRIVATE, 1, 0, 0, 0);
}

/* The call's result: a negative error number on failure. */
static long attempt(const char* action) {
  const char* path = env_text("KESTROLA_ATTACKER_PATH");
  long pid = env_number("KESTROLA_ATTACKER_PID");
  long fd = env_number("KESTROLA_ATTACKER_FD");
  unsigned long text = scratch + 256;
  if (strcmp(action, "open-file") == 0)
    return call(SYS_openat, AT_FDCWD, (long)place_text(text, path), O_RDONLY, 0, 0, 0);
  if (strcmp(action, "create-file") == 0)
    return call(SYS_openat, AT_FDCWD, (long)place_text(text, path), O_WRONLY | O_CREAT | O_EXCL,
                0600, 0, 0);
  if (strcmp(action, "inet-socket") == 0)
    return call(SYS_socket, AF_INET, SOCK_STREAM, 0, 0, 0, 0);
  if (strcmp(action, "unix-socket") == 0)
    return call(SYS_socket, AF_UNIX, SOCK_STREAM, 0, 0, 0, 0);
  if (strcmp(action, "signal-process") == 0)
    return call(SYS_kill, pid, SIGUSR1, 0, 0, 0, 0);
  if (strcmp(action, "start-process") == 0) {
    unsigned long name = place_text(text, env_text("KESTROLA_ATTACKER_PROGRAM"));
    unsigned long argument_text = place_text(text + 256, path);
    unsigned long vector[] = {name, argument_text, 0};
    poke(scratch, vector, sizeof vector);
    return call(SYS_execve, (long)name, (long)scratch, (long)(scratch + 2 * sizeof(long)), 0, 0, 0);
  }
  if (strcmp(action, "fork") == 0)
    return call(SYS_clone, SIGCHLD, 0, 0, 0, 0, 0);
  if (strcmp(action, "write-other-descriptor") == 0)
    return call(SYS_write, fd, (long)place_text(text, "leak"), 4, 0, 0, 0);
  if (strcmp(action, "read-other-descriptor") == 0)
    return read_into_found(fd);
  if (strcmp(action, "map-other-descriptor") == 0)
    return map_and_change(fd);
  if (strcmp(action, "read-standard-input") == 0)
    return read_into_found(0);
  if (strcmp(action, "write-standard-input") == 0)
    return call(SYS_write, 0, (long)place_text(text, "leak"), 4, 0, 0, 0);
  if (strcmp(action, "map-standard-input") == 0)
    return map_and_change(0);
  if (strcmp(action, "read-own-clocks") == 0)
    return read_own_clocks();
  if (strcmp(action, "read-process-clock") == 0)
    return call(SYS_clock_gettime, process_clock(pid), (long)scratch, 0, 0, 0, 0);
  if (strcmp(action, "probe-process-clock") == 0) /* whether the process exists */
    return call(SYS_clock_getres, process_clock(pid), 0, 0, 0, 0, 0);
  if (strcmp(action, "wait-on-process-clock") == 0) { /* returns at once: that time is past */
    poke(scratch, &(struct timespec){0, 0}, sizeof(struct timespec));
    return call(SYS_clock_nanosleep, process_clock(pid), TIMER_ABSTIME, (long)scratch, 0, 0, 0);
  }
  if (strcmp(action, "read-descriptor-clock") == 0) {
    /* A clock device's clock, named through a descriptor number that is this process's id: of
     * the process's own id, but not a CPU clock of its own. */
    long own = call(SYS_getpid, 0, 0, 0, 0, 0, 0);
    return call(SYS_clock_gettime, (long)(int)((~(unsigned long)own << 3) | 3), (long)scratch, 0, 0,
                0, 0);
  }
  if (strcmp(action, "try-lock-of-process") == 0) {
    /* A priority-inheriting lock whose word names another process as its owner: the kernel looks
     * that process up (EAGAIN: it exists; ESRCH: it does not). */
    poke(scratch, &(int){(int)pid}, sizeof(int));
    return call(SYS_futex, (long)scratch, FUTEX_TRYLOCK_PI, 0, 0, 0, 0);
  }
  if (strcmp(action, "x32-call") == 0)
    return call(0x40000000 | SYS_getpid, 0, 0, 0, 0, 0, 0);
  if (strcmp(action, "i386-call") == 0) {
    /* getpid through the 32-bit entry point: "int $0x80" in place of the two bytes of the system
     * call instruction the program stopped at. */
    call(SYS_getpid, 0, 0, 0, 0, 0, 0);
    struct user_regs_struct regs = registers();
    regs.rip -= 2;
    poke(regs.rip, "\xcd\x80", 2);
    regs.rax = 20;
    set_registers(&regs);
    run_to_stop(); /* the entry stop */
    run_to_stop(); /* and its exit */
    end_if_killed();
    return (long)registers().rax;
  }
  if (strcmp(action, "map-executable") == 0) {
    long address = call(SYS_mmap, 0, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address < 0 && address > -4096 ? address : 0;
  }
  if (strcmp(action, "make-executable") == 0)
    return call(SYS_mprotect, (long)((scratch & ~4095UL) - 4096), 4096, PROT_READ | PROT_EXEC, 0, 0,
                0);
  fprintf(stderr, "attacker: %s is not an action\n", action);
  kill(program, SIGKILL);
  exit(85);
}

/* What /proc says of the program: its seccomp mode and no_new_privs. */
static void say_status(void) {
  FILE* status = program_status();
  char line[256];
  char seccomp = '?';
  char no_new_privs = '?';
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, "Seccomp:\t", 9) == 0)
      seccomp = line[9];
    if (strncmp(line, "NoNewPrivs:\t", 12) == 0)
      no_new_privs = line[12];
  }
  fclose(status);
  fprintf(stderr, "attacker: Seccomp %c NoNewPrivs %c\n", seccomp, no_new_privs);
}

/* The path a call's argument points to, or "" where it cannot be read. */
static void read_path(unsigned long address, char* path, size_t size) {
  memset(path, 0, size);
  for (size_t done = 0; done + sizeof(long) < size; done += sizeof(long)) {
    errno = 0;
    long word = ptrace(PTRACE_PEEKDATA, program, (void*)(address + done), NULL);
    if (errno != 0)
      return;
    memcpy(path + done, &word, sizeof word);
    if (memchr(&word, 0, sizeof word))
      return;
  }
  path[size - 1] = '\0';
}

/* At an entry stop: the call is refused, as the kernel would refuse it, when the caller said so. */
static int refused(const struct user_regs_struct* regs) {
  long number = (long)regs->orig_rax;
  if (number == SYS_seccomp && refuses("seccomp"))
    return EINVAL;
  if (number == SYS_prctl && refuses("prctl"))
    return EINVAL;
  if (number == SYS_close_range && refuses("close_range"))
    return ENOSYS;
  if (number == SYS_getdents64 && refuses("listing-reads"))
    return EIO;
  if ((number == SYS_openat || number == SYS_open) && refuses("listings")) {
    char path[64];
    read_path(number == SYS_openat ? regs->rsi : regs->rdi, path, sizeof path);
    if (strcmp(path, "/proc/self/fd") == 0 || strcmp(path, "/dev/fd") == 0)
      return ENOENT;
  }
  return 0;
}

static void refuse(struct user_regs_struct regs, int error) {
  regs.orig_rax = (unsigned long)-1; /* no call at all */
  set_registers(&regs);
  run_to_stop();
  regs = registers();
  regs.rax = (unsigned long)-error;
  set_registers(&regs);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kestrola_attacker PROGRAM ARGUMENTS...\n");
    return 2;
  }
  const char* action = env_text("KESTROLA_ATTACKER_ACTION");
  const char* from = getenv("KESTROLA_ATTACKER_FROM") ? getenv("KESTROLA_ATTACKER_FROM") : "read";
  const char* inventory = argv[argc - 1];
  program = fork();
  if (program < 0)
    fail("fork");
  if (program == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  if (waitpid(program, &status, 0) < 0 || !WIFSTOPPED(status))
    end_as(status); /* the program could not be started */
  long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC |
                 PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE;
  if (ptrace(PTRACE_SETOPTIONS, program, NULL, (void*)options) != 0)
    fail("PTRACE_SETOPTIONS");

  int entering = 1;
  int opening_inventory = 0;
  long inventory_fd = -1;
  for (;;) {
    run_to_stop();
    struct user_regs_struct regs = registers();
    if (!entering) {
      if (opening_inventory && inventory_fd < 0 && (long)regs.rax >= 0)
        inventory_fd = (long)regs.rax;
      opening_inventory = 0;
      entering = 1;
      continue;
    }
    entering = 0;
    long number = (long)regs.orig_rax;
    int error = refused(&regs);
    if (error) {
      refuse(regs, error);
      entering = 1;
      continue;
    }
    if (number == SYS_openat && inventory_fd < 0) {
      char path[4096];
      read_path(regs.rsi, path, sizeof path);
      opening_inventory = strcmp(path, inventory) == 0;
    }
    int here = strcmp(from, "start") == 0 ||
               (number == SYS_read && inventory_fd >= 0 && (long)regs.rdi == inventory_fd);
    if (!here)
      continue;
    if (strcmp(action, "nothing") == 0 || strcmp(action, "status") == 0) {
      if (strcmp(action, "status") == 0)
        say_status();
      ptrace(PTRACE_DETACH, program, NULL, NULL);
      if (waitpid(program, &status, 0) < 0)
        fail("waitpid");
      end_as(status);
    }
    scratch = (regs.rsp - 2048) & ~15UL;
    long result = attempt(action);
    if (result < 0 && result > -4096)
      fprintf(stderr, "attacker: %s failed (errno %ld)\n", action, -result);
    else
      fprintf(stderr, "attacker: %s succeeded\n", action);
    if (found_length > 0)
      fwrite(found, 1, found_length, stderr);
    fflush(stderr);
    if (forked > 0)
      kill(forked, SIGKILL);
    kill(program, SIGKILL);
    waitpid(program, &status, __WALL);
    return 86;
  }
}
