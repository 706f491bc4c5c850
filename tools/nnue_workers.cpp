// The trainer's threads: started once, they wait for a job, run their
// share of it and report back, so that a batch costs no thread start.
#include <atomic>
#include "platform/platform.h"
#include "tools/nnue_train.h"

static struct {
  int threads;
  void (*job)(int k, int threads, void *argument);
  void *argument;
  std::atomic<int> generation, done, running, stop;
} pool;

struct WORKER {
  int k;
};
static WORKER workers[NNUE_MAX_THREADS];

static void Pause() { __builtin_ia32_pause(); }

// Waiting spins briefly (a batch's jobs follow each other within
// microseconds), then gives the processor to threads that are ready (on a
// busy machine, the one still working on its lane), and sleeps after a
// while (between passes, while a file is read).
static void Wait(int spins) {
  if (spins < 2000) Pause();
  else if (spins < 200000) YieldThread();
  else SleepMs(1);
}

static void WaitWhile(std::atomic<int> &value, int equal) {
  for (int spins = 0; value.load(std::memory_order_acquire) == equal; spins++) Wait(spins);
}

static void WorkerBody(void *argument) {
  int k = ((WORKER *)argument)->k, seen = 0;
  for (;;) {
    WaitWhile(pool.generation, seen);
    seen = pool.generation.load(std::memory_order_acquire);
    if (pool.stop.load(std::memory_order_acquire)) break;
    pool.job(k, pool.threads, pool.argument);
    pool.done.fetch_add(1, std::memory_order_acq_rel);
  }
  pool.running.fetch_sub(1, std::memory_order_acq_rel);
}

int NnueWorkersStart(int threads) {
  pool.threads = threads < 1 ? 1 : threads > NNUE_MAX_THREADS ? NNUE_MAX_THREADS : threads;
  pool.generation.store(0), pool.done.store(0), pool.stop.store(0), pool.running.store(0);
  for (int k = 1; k < pool.threads; k++) {
    workers[k].k = k;
    pool.running.fetch_add(1);
    if (!StartDetachedThread(WorkerBody, &workers[k])) {
      pool.running.fetch_sub(1);
      pool.threads = k;
      NnueWorkersStop();
      return 0;
    }
  }
  return 1;
}

int NnueWorkersCount() { return pool.threads; }

void NnueWorkersRun(void (*job)(int k, int threads, void *argument), void *argument) {
  pool.job = job, pool.argument = argument;
  pool.done.store(0, std::memory_order_release);
  pool.generation.fetch_add(1, std::memory_order_acq_rel);
  job(0, pool.threads, argument);
  for (int spins = 0; pool.done.load(std::memory_order_acquire) != pool.threads - 1; spins++) Wait(spins);
}

void NnueWorkersStop() {
  pool.stop.store(1, std::memory_order_release);
  pool.generation.fetch_add(1, std::memory_order_acq_rel);
  while (pool.running.load(std::memory_order_acquire) != 0) SleepMs(1);
  pool.threads = 1;
}
