// POSIX side of the platform layer: clock_gettime, poll, read, pthreads.
#if !defined(_WIN32)
#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <poll.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Tables of at least one large page start on a page boundary and fill
// whole pages.
void *ReserveLarge(size_t bytes) {
  if (bytes >= LARGE_PAGE) {
    size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    void *memory = nullptr;
    if (rounded < bytes || posix_memalign(&memory, LARGE_PAGE, rounded) != 0) return nullptr;
    return memory;
  }
  return malloc(bytes);
}

// A large page normally comes in about a millisecond (the kernel clears
// its 2 MB, slower while other threads clear theirs); one that takes far
// longer was made by compacting memory. And a table gets large pages for
// half a second at most: the rest takes small ones.
static const double SLOW_LARGE_PAGE = 0.02, LARGE_PAGE_BUDGET = 0.5;

void PrepareLarge(void *piece, size_t bytes, LARGE_PREPARATION *preparation) {
#if defined(MADV_HUGEPAGE)
  if (bytes != LARGE_PAGE || ((uintptr_t)piece & (LARGE_PAGE - 1))) return;
  if (preparation->refused.load(std::memory_order_relaxed)) {
    madvise(piece, bytes, MADV_NOHUGEPAGE);
    return;
  }
  madvise(piece, bytes, MADV_HUGEPAGE);
  double began = MonotonicSeconds();
  *(volatile char *)piece = 0;
  double now = MonotonicSeconds();
  if (now - began > SLOW_LARGE_PAGE || now - preparation->began > LARGE_PAGE_BUDGET)
    preparation->refused.store(1, std::memory_order_relaxed);
#else
  (void)piece;
  (void)bytes;
  (void)preparation;
#endif
}

void *AllocateLarge(size_t bytes) {
  char *memory = (char *)ReserveLarge(bytes);
  if (!memory || bytes < LARGE_PAGE) return memory;
  LARGE_PREPARATION preparation;
  preparation.refused = 0;
  preparation.began = MonotonicSeconds();
  for (size_t done = 0; done < bytes; done += LARGE_PAGE) {
    size_t piece = bytes - done < LARGE_PAGE ? bytes - done : LARGE_PAGE;
    PrepareLarge(memory + done, piece, &preparation);
  }
  return memory;
}

void FreeLarge(void *memory) { free(memory); }

int SameFile(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

double MonotonicSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int64_t WallClockMillis() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (int64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

void SleepMs(int milliseconds) {
  struct timespec ts = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
  // A signal cuts the sleep short, as an alertable wait would.
  nanosleep(&ts, nullptr);
}

void YieldThread() { sched_yield(); }

int SpinInit(SPINLOCK *lock) {
  lock->locked.store(0);
  return 1;
}

void SpinLock(SPINLOCK *lock) {
  while (lock->locked.exchange(1, std::memory_order_acquire))
    while (lock->locked.load(std::memory_order_relaxed)) sched_yield();
}

void SpinUnlock(SPINLOCK *lock) { lock->locked.store(0, std::memory_order_release); }

void SpinDestroy(SPINLOCK *) {}

struct THREAD_START {
  void (*body)(void *);
  void *argument;
};

static void *ThreadTrampoline(void *start) {
  THREAD_START s = *(THREAD_START *)start;
  delete (THREAD_START *)start;
  s.body(s.argument);
  return nullptr;
}

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)n : 1;
}

int StartDetachedThread(void (*body)(void *), void *argument) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr)) return 0;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The search recursion and its per-node records need more than some
  // systems' small default stacks.
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  THREAD_START *start = new THREAD_START{body, argument};
  pthread_t id;
  int failed = pthread_create(&id, &attr, ThreadTrampoline, start);
  pthread_attr_destroy(&attr);
  if (failed) delete start;
  return failed ? 0 : 1;
}

// POSIX sleeps are already fine-grained: the "timer" offers 1 ms and
// requests always succeed.
int TimerCaps(int *smallest, int *largest) {
  *smallest = 1;
  *largest = 1000000;
  return 1;
}
int TimerBegin(int) { return 1; }
void TimerEnd(int) {}

static int input_kind = -1;  // 1 pipe or file, 0 terminal
static bool input_ended = false;

int InputIsPipe() {
  if (input_kind < 0) input_kind = isatty(0) ? 0 : 1;
  return input_kind;
}

void InputConsoleSetup() {
  // A terminal in canonical mode already delivers whole lines; pending
  // input typed before start-up is dropped, as on a console.
  if (!InputIsPipe()) tcflush(0, TCIFLUSH);
}

int InputWaiting() {
  if (input_ended) return INPUT_END;
  struct pollfd pfd = {0, POLLIN, 0};
  int n = poll(&pfd, 1, 0);
  if (n <= 0) return 0;
  if (pfd.revents & POLLNVAL) return INPUT_END;  // no standard input at all
  // POLLHUP without POLLIN: the writer is gone and nothing is left; a read
  // will report the end.
  return (pfd.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int InputRead(char *buffer, int size) {
  if (input_ended) return INPUT_END;
  ssize_t n = read(0, buffer, (size_t)size);
  if (n > 0) return (int)n;
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended = true;
    return INPUT_END;
  }
  return 0;
}
// Offsets are 64-bit in every build (the 32-bit program is compiled with
// _FILE_OFFSET_BITS=64).
int FileSeek(FILE *file, int64_t offset) { return fseeko(file, (off_t)offset, SEEK_SET) == 0; }

int RenameOver(const char *from, const char *to) { return rename(from, to) == 0; }

char FolderListSeparator() { return ':'; }

int ListFolder(const char *folder, void (*each)(const char *name, void *context), void *context) {
  DIR *dir = opendir(folder);
  if (!dir) return 0;
  while (struct dirent *entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    each(entry->d_name, context);
  }
  closedir(dir);
  return 1;
}

// A file that cannot be opened for reading counts as unreadable even when
// its size can be seen.
int64_t FileBytes(const char *path) {
  // Without waiting: opening a named pipe for reading would block until
  // something writes to it.
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int64_t bytes = (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ? (int64_t)st.st_size : -1;
  close(fd);
  return bytes;
}

void JoinPath(char *out, size_t size, const char *folder, const char *name) {
  snprintf(out, size, "%s/%s", folder, name);
}

int MuteStream(FILE *stream) {
  fflush(stream);
  int fd = fileno(stream), saved = dup(fd), null = open("/dev/null", O_WRONLY);
  if (saved < 0 || null < 0) {
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    return -1;
  }
  dup2(null, fd);
  close(null);
  return saved;
}

void RestoreStream(FILE *stream, int saved) {
  if (saved < 0) return;
  fflush(stream);
  dup2(saved, fileno(stream));
  close(saved);
}

#endif
