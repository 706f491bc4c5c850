// The engine's only door to the operating system: clocks, sleeps, spin
// locks, detached threads, the timer resolution, standard input, and the
// file operations the standard library leaves to each system.
// platform/posix.cpp and platform/windows.cpp implement it; nothing else
// includes an operating-system header.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstdio>

// ---------------------------------------------------------------- time
double MonotonicSeconds();       // monotonic clock, nanosecond resolution where offered
int64_t WallClockMillis();       // time of day in milliseconds
void SleepMs(int milliseconds);  // plain sleep of the calling thread
void YieldThread();              // lets another thread that is ready run first

// ---------------------------------------------------------------- memory
// Memory for a large table read at random places (the hash table, the
// search threads' caches): where the system offers it, in large pages,
// which spare the processor most of its address-translation misses, but
// only where they come at once. A kernel asked for a large page that it
// does not have free compacts memory first, which on a machine full of
// file cache takes seconds for a table of gigabytes while the interface
// waits; so memory is made present one piece of LARGE_PAGE bytes at a
// time, and once a piece comes slowly the rest of the table takes small
// pages, which come at once.
enum : size_t { LARGE_PAGE = (size_t)2 << 20 };
// Reserves memory aligned to LARGE_PAGE (sizes of a piece or more),
// without making it present; its contents are undefined. nullptr when
// memory runs out.
void *ReserveLarge(size_t bytes);
// What the preparation of one table's pieces shares, on every thread that
// prepares some: whether large pages are refused from now on, and when it
// began (MonotonicSeconds).
struct LARGE_PREPARATION {
  std::atomic<int> refused;
  double began;
};
// Makes one piece of reserved memory present before its first use (a
// whole LARGE_PAGE piece at its start, or a shorter last piece): in a
// large page unless refused, which it is from the first piece whose large
// page was made by compacting memory, or once large pages have taken too
// long in all.
void PrepareLarge(void *piece, size_t bytes, LARGE_PREPARATION *preparation);
// Reserves and prepares a whole block, its contents undefined; nullptr
// when memory runs out. Only FreeLarge releases memory of either kind.
void *AllocateLarge(size_t bytes);
void FreeLarge(void *memory);

// ---------------------------------------------------------------- locks
// A busy-waiting lock for the short critical sections of the search
// (publishing a result, printing a line).
struct SPINLOCK {
  std::atomic<int> locked;
};
int SpinInit(SPINLOCK *lock);  // 1 on success
void SpinLock(SPINLOCK *lock);
void SpinUnlock(SPINLOCK *lock);
void SpinDestroy(SPINLOCK *lock);

// ---------------------------------------------------------------- threads
// Starts body(argument) on a new detached thread; 1 on success.
int StartDetachedThread(void (*body)(void *), void *argument);
// The number of logical processors the system runs this program on (at
// least 1).
int ProcessorCount();

// ---------------------------------------------------------------- timer
// The multimedia timer's smallest and largest period in milliseconds;
// 0 when the query fails.
int TimerCaps(int *smallest, int *largest);
int TimerBegin(int milliseconds);  // request a resolution; 1 on success
void TimerEnd(int milliseconds);   // release it

// ---------------------------------------------------------------- files
// 1 when both names reach one existing file (however the names are
// written), 0 otherwise.
int SameFile(const char *a, const char *b);

// ---------------------------------------------------------------- input
enum { INPUT_END = -1 };
// First call finds out what standard input is; 1 for a pipe or file,
// 0 for an interactive console.
int InputIsPipe();
// Console set-up: no window-size or mouse events, pending input flushed.
void InputConsoleSetup();
// Never blocks and never reads: >0 when input is waiting (bytes in a
// pipe, a key press at a console), 0 when nothing is, INPUT_END when
// standard input has ended and nothing more will come.
int InputWaiting();
// Reads what is waiting, at most size bytes; the count read, 0 when
// nothing could be read, INPUT_END at the end of input. At a console it
// returns one typed line.
int InputRead(char *buffer, int size);

// ---------------------------------------------------------------- files
// Moves the position of a file opened by fopen to byte offset (from the
// start), beyond 2 GB as well; 1 on success.
int FileSeek(FILE *file, int64_t offset);
// Renames from to to, replacing a file named to; 1 on success.
int RenameOver(const char *from, const char *to);

// ---------------------------------------------------------------- folders
// The character that separates the folders of a list of folders (a search
// path such as SyzygyPath): ':' on POSIX systems, ';' on Windows, whose
// folder names hold drive colons.
char FolderListSeparator();
// Calls each(name, context) for every entry of the folder but "." and
// ".."; 1 when the folder could be read, 0 when it is missing or
// unreadable (each is then never called).
int ListFolder(const char *folder, void (*each)(const char *name, void *context), void *context);
// The size of a file in bytes, beyond 2 GB as well; -1 when it cannot be
// read (missing, unreadable, or a folder).
int64_t FileBytes(const char *path);
// A file name inside a folder: folder, the system's name separator, name.
void JoinPath(char *out, size_t size, const char *folder, const char *name);

// ---------------------------------------------------------------- output
// Standard output or standard error sent nowhere for a while, for a
// library that prints its own lines: MuteStream returns what
// RestoreStream needs to bring the stream back (-1 when it could not be
// muted, which RestoreStream accepts).
int MuteStream(FILE *stream);
void RestoreStream(FILE *stream, int saved);
