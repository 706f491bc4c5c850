// Windows side of the platform layer: the performance counter, Sleep,
// Win32 threads, the multimedia timer, and console or pipe input.
#if defined(_WIN32)
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- time

static LONGLONG CounterFrequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);  // never fails on XP and later
  return f.QuadPart;
}

// A file is known by its volume and its index on the volume.
static int FileIdentity(const char *name, BY_HANDLE_FILE_INFORMATION *info) {
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

// Large pages need a privilege that ordinary accounts lack: plain memory.
void *ReserveLarge(size_t bytes) { return malloc(bytes); }

void PrepareLarge(void *, size_t, LARGE_PREPARATION *) {}

void *AllocateLarge(size_t bytes) { return ReserveLarge(bytes); }

void FreeLarge(void *memory) { free(memory); }

int SameFile(const char *a, const char *b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!FileIdentity(a, &ia) || !FileIdentity(b, &ib)) return 0;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

double MonotonicSeconds() {
  // Search threads read the clock too: a local static is initialised once,
  // safely, whichever thread comes first.
  static const LONGLONG frequency = CounterFrequency();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder apart, so that a large counter keeps
  // its sub-microsecond digits in the double.
  LONGLONG whole = now.QuadPart / frequency;
  LONGLONG rest = now.QuadPart % frequency;
  return (double)whole + (double)rest / (double)frequency;
}

int64_t WallClockMillis() {
  // FILETIME counts 100 ns steps since 1601-01-01; move it to the Unix
  // epoch so both platforms give the same numbers.
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  const ULONGLONG epoch_1970 = 116444736000000000ULL;
  return (int64_t)((t.QuadPart - epoch_1970) / 10000ULL);
}

void SleepMs(int milliseconds) {
  // Not alertable: nothing here queues APCs, and under Wine an alertable
  // sleep is a round trip through its server process, which a busy machine
  // can keep waiting long past the 2 ms of the main loop's sleep.
  Sleep(milliseconds > 0 ? (DWORD)milliseconds : 0);
}

// ---------------------------------------------------------------- locks

int SpinInit(SPINLOCK *lock) {
  lock->locked.store(0);
  return 1;
}

void SpinLock(SPINLOCK *lock) {
  while (lock->locked.exchange(1, std::memory_order_acquire))
    while (lock->locked.load(std::memory_order_relaxed)) SwitchToThread();
}

void SpinUnlock(SPINLOCK *lock) { lock->locked.store(0, std::memory_order_release); }

void SpinDestroy(SPINLOCK *) {}

// ---------------------------------------------------------------- threads

struct THREAD_START {
  void (*body)(void *);
  void *argument;
};

static DWORD WINAPI ThreadTrampoline(LPVOID start) {
  THREAD_START s = *(THREAD_START *)start;
  delete (THREAD_START *)start;
  s.body(s.argument);
  return 0;
}

void YieldThread() { SwitchToThread(); }

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

int StartDetachedThread(void (*body)(void *), void *argument) {
  THREAD_START *start = new THREAD_START{body, argument};
  DWORD id;
  // 8 MB of reserved stack for the search recursion and its per-node
  // records; the default 1 MB (or whatever the executable header says) is
  // too small on some builds.
  HANDLE thread =
      CreateThread(nullptr, 8 * 1024 * 1024, ThreadTrampoline, start, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (!thread) {
    delete start;
    return 0;
  }
  CloseHandle(thread);  // detached: nobody waits for it
  return 1;
}

// ---------------------------------------------------------------- timer

int TimerCaps(int *smallest, int *largest) {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
    *smallest = *largest = 0;
    return 0;
  }
  *smallest = (int)caps.wPeriodMin;
  *largest = (int)caps.wPeriodMax;
  return 1;
}

int TimerBegin(int milliseconds) { return timeBeginPeriod((UINT)milliseconds) == TIMERR_NOERROR; }

void TimerEnd(int milliseconds) { timeEndPeriod((UINT)milliseconds); }

// ---------------------------------------------------------------- input
//
// Three ways of reading standard input, chosen on first use:
// - a console: _kbhit() says a key is waiting, then one line is read;
// - a Windows pipe: PeekNamedPipe says how many bytes are waiting, and
//   exactly that many (at most) are read, so the read never blocks;
// - anything PeekNamedPipe cannot look into (a disk file, the NUL device,
//   or under Wine a pipe or file of the host system): a reader thread
//   started once does the blocking reads into a buffer, and the main
//   thread only ever looks into that buffer.

static HANDLE input_handle = nullptr;
static int input_kind = -1;       // 1 pipe or file, 0 console
static bool input_ended = false;  // no more input will ever come

// The reader thread's buffer. The thread appends under reader_lock; the
// main thread takes bytes out under it.
enum { READER_CHUNK = 4096, READER_LIMIT = 1 << 20 };
static bool reader_started = false;  // touched by the main thread only
static CRITICAL_SECTION reader_lock;
static char *reader_bytes = nullptr;
static int reader_count = 0;
static int reader_capacity = 0;
static bool reader_done = false;  // the thread has met the end of input

// At a console, a line longer than one InputRead is handed out in pieces;
// while one is open the rest already sits in the runtime's buffer.
static bool console_line_open = false;

int InputIsPipe() {
  if (input_kind < 0) {
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    input_kind = GetConsoleMode(input_handle, &mode) ? 0 : 1;
  }
  return input_kind;
}

void InputConsoleSetup() {
  if (InputIsPipe()) return;
  DWORD mode;
  if (GetConsoleMode(input_handle, &mode)) {
    // Window-size and mouse events would wake the key test for nothing.
    SetConsoleMode(input_handle, mode & ~(DWORD)(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  }
  // Keys typed before start-up are not commands.
  FlushConsoleInputBuffer(input_handle);
}

static void ReaderThread(void *) {
  char chunk[READER_CHUNK];
  for (;;) {
    // Hold back while the main thread is far behind, rather than let the
    // buffer grow without end.
    for (;;) {
      EnterCriticalSection(&reader_lock);
      int pending = reader_count;
      LeaveCriticalSection(&reader_lock);
      if (pending < READER_LIMIT) break;
      Sleep(1);
    }
    DWORD got = 0;
    BOOL ok = ReadFile(input_handle, chunk, sizeof chunk, &got, nullptr);
    EnterCriticalSection(&reader_lock);
    if (!ok || got == 0) {
      // End of file, a closed pipe, or a read that cannot work: either
      // way nothing more will arrive.
      reader_done = true;
      LeaveCriticalSection(&reader_lock);
      return;
    }
    if (reader_count + (int)got > reader_capacity) {
      int capacity = reader_capacity ? reader_capacity : READER_CHUNK;
      while (reader_count + (int)got > capacity) capacity *= 2;
      char *grown = (char *)realloc(reader_bytes, (size_t)capacity);
      if (!grown) {
        reader_done = true;
        LeaveCriticalSection(&reader_lock);
        return;
      }
      reader_bytes = grown;
      reader_capacity = capacity;
    }
    memcpy(reader_bytes + reader_count, chunk, got);
    reader_count += (int)got;
    LeaveCriticalSection(&reader_lock);
  }
}

static void StartReader() {
  reader_started = true;
  InitializeCriticalSection(&reader_lock);
  if (!StartDetachedThread(ReaderThread, nullptr)) {
    // Without the thread there is no way to read without blocking.
    reader_done = true;
  }
}

// Bytes waiting in the reader's buffer, or INPUT_END once it is empty and
// the reader has finished.
static int ReaderWaiting() {
  EnterCriticalSection(&reader_lock);
  int n = reader_count;
  bool done = reader_done;
  LeaveCriticalSection(&reader_lock);
  if (n > 0) return n;
  if (done) {
    input_ended = true;
    return INPUT_END;
  }
  return 0;
}

// What PeekNamedPipe says: bytes waiting, 0, INPUT_END when the writer has
// closed the pipe, or -2 when the handle is no pipe it can look into.
enum { PEEK_UNSUPPORTED = -2 };
static int PeekPipe() {
  DWORD available = 0;
  if (PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr))
    return available > 0x7fffffff ? 0x7fffffff : (int)available;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE ||
      input_handle == nullptr || input_handle == INVALID_HANDLE_VALUE)
    return INPUT_END;  // closed, or no standard input at all
  return PEEK_UNSUPPORTED;
}

int InputWaiting() {
  if (input_ended) return INPUT_END;
  if (!InputIsPipe()) {
    if (console_line_open) return 1;
    // The zero-time wait never blocks. Under Wine a console on a terminal
    // takes in typed keys only while someone waits on the handle, so
    // without it _kbhit would never see a key there.
    WaitForSingleObject(input_handle, 0);
    return _kbhit() ? 1 : 0;
  }
  if (reader_started) return ReaderWaiting();
  int n = PeekPipe();
  if (n == PEEK_UNSUPPORTED) {
    StartReader();
    return ReaderWaiting();
  }
  if (n == INPUT_END) input_ended = true;
  return n;
}

int InputRead(char *buffer, int size) {
  if (input_ended) return INPUT_END;
  if (size <= 0) return 0;
  if (!InputIsPipe()) {
    // One typed line; fgets waits for Enter once a key has been pressed.
    static char line[4096];
    int room = size + 1 < (int)sizeof line ? size + 1 : (int)sizeof line;
    if (!fgets(line, room, stdin)) {
      input_ended = true;  // Ctrl+Z or a closed console
      return INPUT_END;
    }
    int n = (int)strlen(line);  // 0 when the line starts with a typed NUL
    console_line_open = n > 0 && line[n - 1] != '\n';
    memcpy(buffer, line, (size_t)n);
    return n;
  }
  if (reader_started) {
    int waiting = ReaderWaiting();
    if (waiting <= 0) return waiting;
    EnterCriticalSection(&reader_lock);
    int n = reader_count < size ? reader_count : size;
    memcpy(buffer, reader_bytes, (size_t)n);
    memmove(reader_bytes, reader_bytes + n, (size_t)(reader_count - n));
    reader_count -= n;
    LeaveCriticalSection(&reader_lock);
    return n;
  }
  // Read no more than the pipe holds, so that ReadFile returns at once.
  int available = PeekPipe();
  if (available == PEEK_UNSUPPORTED) {
    StartReader();
    return 0;
  }
  if (available == INPUT_END) {
    input_ended = true;
    return INPUT_END;
  }
  if (available == 0) return 0;
  DWORD want = (DWORD)(available < size ? available : size);
  DWORD got = 0;
  if (!ReadFile(input_handle, buffer, want, &got, nullptr) || got == 0) {
    input_ended = true;
    return INPUT_END;
  }
  return (int)got;
}

int FileSeek(FILE *file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

// The runtime's rename refuses an existing target.
int RenameOver(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

char FolderListSeparator() { return ';'; }

int ListFolder(const char *folder, void (*each)(const char *name, void *context), void *context) {
  char pattern[MAX_PATH + 8];
  snprintf(pattern, sizeof pattern, "%s\\*", folder);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(pattern, &found);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and ".."; only a missing or
    // unreadable one has nothing to find.
    return 0;
  }
  do {
    if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
    each(found.cFileName, context);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return 1;
}

int64_t FileBytes(const char *path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  int64_t bytes = GetFileSizeEx(h, &size) ? (int64_t)size.QuadPart : -1;
  CloseHandle(h);
  return bytes;
}

void JoinPath(char *out, size_t size, const char *folder, const char *name) {
  snprintf(out, size, "%s\\%s", folder, name);
}

int MuteStream(FILE *stream) {
  fflush(stream);
  int fd = _fileno(stream), saved = _dup(fd), null = _open("NUL", _O_WRONLY);
  if (saved < 0 || null < 0) {
    if (saved >= 0) _close(saved);
    if (null >= 0) _close(null);
    return -1;
  }
  _dup2(null, fd);
  _close(null);
  return saved;
}

void RestoreStream(FILE *stream, int saved) {
  if (saved < 0) return;
  fflush(stream);
  _dup2(saved, _fileno(stream));
  _close(saved);
}

#endif
