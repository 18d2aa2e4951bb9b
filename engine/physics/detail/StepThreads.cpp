#include "engine/physics/detail/StepThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(ZV_HAS_TBB)
#include <tbb/task_arena.h>
#endif

#include "engine/core/Assert.h"

namespace engine::physics_detail {

#if defined(ZV_HAS_TBB)
// oneTBB's workers go to sleep soon after a pass, and waking seven of them took about 50 us on a
// shared VM, at every one of a step's dozen passes. So the passes hand out their work through a
// queue of our own, which the arena's workers poll, spinning a little while between passes (a step's
// serial stretches are shorter than that) before they leave; the calling thread works the queue too,
// so a pass completes even if no worker has come yet.
// A For is a job apart from the queue: its chunks are split into one block per thread, each thread
// takes its own block first (the same block pass after pass, so the bodies it touched last time are
// still in its cache) and then helps with the others'. A block's cursor holds the job's number, so a
// thread still looking at a finished job cannot claim from the next.
thread_local bool tWorker = false;  // this thread is polling an arena's queue
thread_local bool tInJob = false;   // this thread is running a For's chunk

struct StepThreads::Arena {
  // How long a worker keeps polling with nothing to do: longer than a step's serial stretches (at
  // 0.4 ms the workers of a 160-figure scene still left and came back about twice a step), short
  // beside the time between frames. And the queue's length.
  static constexpr auto kLinger = std::chrono::microseconds(1000);
  static constexpr std::int64_t kCapacity = 1 << 10;

  // A Tasks task; a For's chunks are handed out by the job's cursors, not queued.
  struct Item {
    Spawner::Task task;
    void* ctx;
    int arg;
    std::atomic<int>* pending;  // the caller's count of what it still waits for
  };
  // A queue place. A thread reads one before it claims it, while the owner may already be filling
  // the place again for a later item; that read then fails its claim, and its fields are atomics so
  // that it is not a race.
  struct Place {
    std::atomic<Spawner::Task> task{nullptr};
    std::atomic<void*> ctx{nullptr};
    std::atomic<int> arg{0};
    std::atomic<std::atomic<int>*> pending{nullptr};
    void Store(const Item& item) {
      task.store(item.task, std::memory_order_relaxed);
      ctx.store(item.ctx, std::memory_order_relaxed);
      arg.store(item.arg, std::memory_order_relaxed);
      pending.store(item.pending, std::memory_order_relaxed);
    }
    Item Load() const {
      return {task.load(std::memory_order_relaxed), ctx.load(std::memory_order_relaxed),
              arg.load(std::memory_order_relaxed), pending.load(std::memory_order_relaxed)};
    }
  };

  // Cursor bits: the job's number, the next chunk, the block's end.
  static constexpr int kChunkBits = 20;
  static constexpr std::uint64_t kChunkMask = (std::uint64_t{1} << kChunkBits) - 1;
  static constexpr int kMaxChunks = static_cast<int>(kChunkMask);
  static std::uint64_t Cursor(std::uint64_t job, int next, int end) {
    return job << (2 * kChunkBits) | static_cast<std::uint64_t>(next) << kChunkBits | static_cast<std::uint64_t>(end);
  }

  explicit Arena(int threads) : workers(threads - 1), arena(threads, 1), items(kCapacity) {}
  ~Arena() {
    closing.store(true, std::memory_order_release);
    while (present.load(std::memory_order_acquire) > 0) std::this_thread::yield();
  }

  // Only the thread that owns the scene adds work. False when the queue is full: the caller runs it.
  bool Push(const Item& item) {
    const std::int64_t at = published.load(std::memory_order_relaxed);
    if (at - claimed.load(std::memory_order_acquire) >= kCapacity) return false;
    items[static_cast<std::size_t>(at & (kCapacity - 1))].Store(item);
    published.store(at + 1, std::memory_order_release);
    return true;
  }
  // Brings the workers that have left back; they take a while to arrive, so this goes first.
  void Call() {
    resting.store(false, std::memory_order_release);
    int here = present.load(std::memory_order_relaxed);
    while (here < workers) {
      if (!present.compare_exchange_weak(here, here + 1, std::memory_order_acq_rel)) continue;
      arena.enqueue([this] { Work(); });
      ++here;
    }
  }
  bool RunOne(int slot) {
    std::int64_t at = claimed.load(std::memory_order_relaxed);
    while (at < published.load(std::memory_order_acquire)) {
      // Read before claiming: the slot is not reused while it is unclaimed.
      const Item item = items[static_cast<std::size_t>(at & (kCapacity - 1))].Load();
      if (claimed.compare_exchange_weak(at, at + 1, std::memory_order_acq_rel)) {
        item.task(item.ctx, item.arg, slot);
        item.pending->fetch_sub(1, std::memory_order_release);
        return true;
      }
    }
    return false;
  }
  // Only the owning thread starts a job, and one at a time.
  void RunJob(Chunk chunk, void* ctx, int n, int grain, const int* starts) {
    const std::uint64_t number = (jobNumber + 1) & ((std::uint64_t{1} << (64 - 2 * kChunkBits)) - 1);
    jobNumber = number;
    jobChunk = chunk;
    jobCtx = ctx;
    const int blocks = workers + 1;
    int chunks = 0;
    for (int b = 0; b < blocks; ++b) {
      const int begin = starts ? starts[b] : static_cast<int>(static_cast<long long>(n) * b / blocks);
      const int end = starts ? starts[b + 1] : static_cast<int>(static_cast<long long>(n) * (b + 1) / blocks);
      ZV_ASSERT(begin <= end && end <= n, "blocks rise within the items");
      blockBegin[b] = begin;
      blockLength[b] = end - begin;
      blockChunks[b] = (end - begin + grain - 1) / grain;
      chunks += blockChunks[b];
    }
    ZV_ASSERT(!starts || (starts[0] == 0 && starts[blocks] == n), "the blocks cover the items");
    jobDone.store(0, std::memory_order_relaxed);
    for (int b = 0; b < blocks; ++b) cursors[b].store(Cursor(number, 0, blockChunks[b]), std::memory_order_release);
    job.store(number, std::memory_order_release);
    WorkJob(number, 0);
    while (jobDone.load(std::memory_order_acquire) < chunks) Pause();
  }
  // Own block first, from its front, then the others', from their backs: the owner keeps the chunks
  // it is about to reach. A block's chunks share its length evenly.
  bool WorkJob(std::uint64_t number, int slot) {
    const int blocks = workers + 1;
    bool ran = false;
    for (int k = 0; k < blocks; ++k) {
      const int b = (slot + k) % blocks;
      std::atomic<std::uint64_t>& cursor = cursors[b];
      std::uint64_t c = cursor.load(std::memory_order_acquire);
      for (;;) {
        const int next = static_cast<int>((c >> kChunkBits) & kChunkMask), end = static_cast<int>(c & kChunkMask);
        if (c >> (2 * kChunkBits) != number || next >= end) break;
        const bool own = k == 0;
        if (!cursor.compare_exchange_weak(c, own ? c + (std::uint64_t{1} << kChunkBits) : c - 1, std::memory_order_acq_rel)) continue;
        const int at = own ? next : end - 1;
        const long long length = blockLength[b], count = blockChunks[b];
        tInJob = true;
        jobChunk(jobCtx, blockBegin[b] + static_cast<int>(length * at / count),
                 blockBegin[b] + static_cast<int>(length * (at + 1) / count), slot);
        tInJob = false;
        jobDone.fetch_add(1, std::memory_order_release);
        ran = true;
        c = cursor.load(std::memory_order_acquire);
      }
    }
    return ran;
  }

  // The calling thread, slot 0, works until what it waits for is done.
  void Wait(std::atomic<int>& pending) {
    while (pending.load(std::memory_order_acquire) > 0) {
      if (!RunOne(0)) Pause();
    }
  }
  void Work() {
    tWorker = true;
    const int slot = tbb::this_task_arena::current_thread_index();
    ZV_ASSERT(slot >= 1 && slot <= workers, "slot 0 is the calling thread's");
    auto idle = std::chrono::steady_clock::now();
    std::uint64_t finished = ~std::uint64_t{0};  // the last job found with nothing left
    int polls = 0;
    while (!closing.load(std::memory_order_acquire)) {
      const std::uint64_t number = job.load(std::memory_order_acquire);
      bool ran = false;
      if (number != finished) {
        ran = WorkJob(number, slot);
        if (!ran) finished = number;
      }
      if (RunOne(slot) || ran) {
        idle = std::chrono::steady_clock::now();
        polls = 0;
        continue;
      }
      Pause();
      if (++polls % 64 == 0 &&
          (resting.load(std::memory_order_acquire) || std::chrono::steady_clock::now() - idle > kLinger)) {
        break;
      }
    }
    tWorker = false;
    present.fetch_sub(1, std::memory_order_acq_rel);
  }
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  const int workers;
  tbb::task_arena arena;  // one slot kept for the calling thread
  std::vector<Place> items;
  std::atomic<std::int64_t> published{0}, claimed{0};
  std::atomic<int> present{0};  // workers polling, or on their way
  // The current For, written by the owning thread before it publishes the job's number.
  std::atomic<std::uint64_t> job{0};
  std::atomic<std::uint64_t> cursors[kMaxThreads];
  std::atomic<int> jobDone{0};
  std::uint64_t jobNumber = 0;
  Chunk jobChunk = nullptr;
  void* jobCtx = nullptr;
  // The current For's blocks, written before its number is published.
  int blockBegin[kMaxThreads] = {}, blockLength[kMaxThreads] = {}, blockChunks[kMaxThreads] = {};
  std::atomic<bool> closing{false};
  std::atomic<bool> resting{false};  // the step is over: idle workers leave
};
#else
struct StepThreads::Arena {};
#endif

bool StepThreads::Available() {
#if defined(ZV_HAS_TBB)
  return true;
#else
  return false;
#endif
}

int StepThreads::DefaultCount() {
  if (!Available()) return 1;
  const int machine = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(machine, 1, kMaxThreads);
}

StepThreads::StepThreads(int threads) { SetCount(threads); }
StepThreads::~StepThreads() = default;

void StepThreads::SetCount(int threads) {
  const int n = Available() ? std::clamp(threads, 1, kMaxThreads) : 1;
  if (n == count_ && (n == 1 || arena_)) return;
  count_ = n;
  arena_.reset();
#if defined(ZV_HAS_TBB)
  if (n > 1) arena_ = std::make_unique<Arena>(n);
#endif
}

void StepThreads::Rest() {
#if defined(ZV_HAS_TBB)
  if (arena_) arena_->resting.store(true, std::memory_order_release);
#endif
}

void StepThreads::Wake() {
#if defined(ZV_HAS_TBB)
  if (arena_ && !tWorker && !tInJob) arena_->Call();
#endif
}

bool StepThreads::resting() const {
#if defined(ZV_HAS_TBB)
  return arena_ && arena_->resting.load(std::memory_order_acquire);
#else
  return false;
#endif
}

void StepThreads::Run(int n, int grain, const int* starts, Chunk chunk, void* ctx) {
#if defined(ZV_HAS_TBB)
  ZV_ASSERT(arena_, "more than one thread needs an arena");
  if (tWorker) {  // a pass inside a pass's work: it is that work's, on its thread
    chunk(ctx, 0, n, tbb::this_task_arena::current_thread_index());
    return;
  }
  grain = std::max(grain, 1);
  if (tInJob || (n + grain - 1) / grain > Arena::kMaxChunks) {  // a pass inside a pass's chunk, or too many chunks
    chunk(ctx, 0, n, 0);
    return;
  }
  arena_->Call();
  arena_->RunJob(chunk, ctx, n, grain, starts);
#else
  (void)grain;
  (void)starts;
  chunk(ctx, 0, n, 0);
#endif
}

void StepThreads::Spawner::Add(Task task, const void* ctx, int arg) {
#if defined(ZV_HAS_TBB)
  if (arena_) {
    Arena& a = *arena_;
    pending_->fetch_add(1, std::memory_order_relaxed);
    if (a.Push({task, const_cast<void*>(ctx), arg, pending_})) return;
    pending_->fetch_sub(1, std::memory_order_relaxed);
  }
#endif
  task(ctx, arg, 0);
}

void StepThreads::RunTasks(void (*body)(void* ctx, Spawner& spawner), void* ctx) {
  Spawner spawner;
#if defined(ZV_HAS_TBB)
  if (count_ > 1) {
    ZV_ASSERT(arena_, "more than one thread needs an arena");
    arena_->Call();
    std::atomic<int> pending{0};
    spawner.arena_ = arena_.get();
    spawner.pending_ = &pending;
    body(ctx, spawner);
    arena_->Wait(pending);
    return;
  }
#endif
  body(ctx, spawner);
}

}  // namespace engine::physics_detail
