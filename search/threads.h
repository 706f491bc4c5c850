// The pool of search threads, the preparation of a search and the
// collection of its statistics.
#pragma once
#include "platform/platform.h"

extern SPINLOCK spinlock1;  // publication of a new best result
extern SPINLOCK spinlock2;  // search output lines

// Starts PBlock.num_threads search threads and returns how many run: all
// of them, or those before the first that the system refused (a thread or
// its block that cannot be had).
int CreateThreadPool();
void KillThreadPool(int count);
int AnyThreadBusy();
// Waits until AnyThreadBusy is 0.
void WaitForIdleThreads();
struct THREAD_BLOCK;
// Hands other work than a search to the first count search threads: each
// runs work on its own block once. Returns at once; AnyThreadBusy tells
// when they are done.
void StartThreadWork(void (*work)(THREAD_BLOCK *block), int count);
// Prepares every block and the control record for a new search.
void InitSearch();
void Collect();
