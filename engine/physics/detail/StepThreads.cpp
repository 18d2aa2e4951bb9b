#include "engine/physics/detail/StepThreads.h"

#include <algorithm>
#include <thread>

#if defined(ZV_HAS_TBB)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <tbb/task_arena.h>
#endif

#include "engine/core/Assert.h"

namespace engine::physics_detail {

#if defined(ZV_HAS_TBB)
struct StepThreads::Arena {
  explicit Arena(int threads) : arena(threads) {}
  tbb::task_arena arena;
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

void StepThreads::Run(int n, int grain, Chunk chunk, void* ctx) {
#if defined(ZV_HAS_TBB)
  ZV_ASSERT(arena_, "more than one thread needs an arena");
  arena_->arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<int>(0, n, static_cast<std::size_t>(std::max(grain, 1))),
        [&](const tbb::blocked_range<int>& r) {
          const int slot = tbb::this_task_arena::current_thread_index();
          ZV_ASSERT(slot >= 0 && slot < count_, "a thread outside the arena's slots");
          chunk(ctx, r.begin(), r.end(), slot);
        },
        tbb::simple_partitioner());
  });
#else
  (void)grain;
  chunk(ctx, 0, n, 0);
#endif
}

void StepThreads::Spawner::Add(Task task, const void* ctx, int arg) {
  if (group_) {
#if defined(ZV_HAS_TBB)
    static_cast<tbb::task_group*>(group_)->run(
        [task, ctx, arg] { task(ctx, arg, tbb::this_task_arena::current_thread_index()); });
    return;
#endif
  }
  task(ctx, arg, 0);
}

void StepThreads::RunTasks(void (*body)(void* ctx, Spawner& spawner), void* ctx) {
  Spawner spawner;
#if defined(ZV_HAS_TBB)
  if (count_ > 1) {
    ZV_ASSERT(arena_, "more than one thread needs an arena");
    arena_->arena.execute([&] {
      tbb::task_group group;
      spawner.group_ = &group;
      body(ctx, spawner);
      group.wait();
    });
    return;
  }
#endif
  body(ctx, spawner);
}

}  // namespace engine::physics_detail
