#pragma once
// The threads a physics step spreads its per-island, per-pair and per-body work over.
#include <atomic>
#include <memory>
#include <type_traits>

namespace engine::physics_detail {

// Bodies per chunk of the step's per-body passes, the world's and the layer's alike: each body
// costs well under a microsecond.
inline constexpr int kBodiesPerChunk = 64;

class StepThreads {
 public:
  // The most threads a scene takes, however many the machine has: past this the
  // serial parts of a step dominate and the extra threads only wait.
  static constexpr int kMaxThreads = 8;
  // One thread where the build has no scheduler; else the machine's threads, capped.
  static int DefaultCount();
  // Whether this build can run more than one thread at all.
  static bool Available();

  explicit StepThreads(int threads = 1);
  ~StepThreads();
  StepThreads(const StepThreads&) = delete;
  StepThreads& operator=(const StepThreads&) = delete;

  int count() const { return count_; }
  // Clamped to 1..kMaxThreads (1 without a scheduler).
  void SetCount(int threads);
  // Once no step follows soon (at the end of a frame's steps): the workers leave as soon as they are
  // idle instead of lingering, so they never spin between frames. The next pass calls them back.
  void Rest();
  // Whether Rest was called since the last pass.
  bool resting() const;
  // Calls back the workers that have left, ahead of the first pass: they take tens of microseconds
  // to arrive, which the serial work before it can cover.
  void Wake();

  struct Arena;
  // Calls f(begin, end, slot) over chunks covering [0, n), slot telling which thread runs
  // it (0 <= slot < count()). Spread over threads, a chunk is at most `grain` long; with
  // one thread, or when n fits in one chunk, f takes all of [0, n) here. What a chunk computes must not depend
  // on which slot runs it or on the order chunks run in.
  // Hands tasks to the other threads while this one keeps working. Run(f, arg) calls
  // f(arg, slot) on some thread, or at once here when there is one thread; `f` must
  // outlive the Tasks call that handed it over.
  class Spawner {
   public:
    template <class F>
    void Run(const F& f, int arg) {
      Add([](const void* ctx, int a, int slot) { (*static_cast<const F*>(ctx))(a, slot); }, &f, arg);
    }

   private:
    friend class StepThreads;
    using Task = void (*)(const void* ctx, int arg, int slot);
    void Add(Task task, const void* ctx, int arg);
    Arena* arena_ = nullptr;  // none: tasks run at once
    std::atomic<int>* pending_ = nullptr;  // what the Tasks call waits for
  };
  // Calls body(spawner) here and returns once it and every task it handed over have run.
  template <class Body>
  void Tasks(Body&& body) {
    using B = std::remove_reference_t<Body>;
    RunTasks([](void* ctx, Spawner& s) { (*static_cast<B*>(ctx))(s); }, const_cast<void*>(static_cast<const void*>(&body)));
  }

  // Each thread starts on its own block, an equal share of [0, n) in order: passes over the same
  // bodies give a thread the same ones, which are still in its cache.
  template <class F>
  void For(int n, int grain, F&& f) {
    if (n <= 0) return;
    if (count_ <= 1 || n <= grain) {
      f(0, n, 0);
      return;
    }
    using Fn = std::remove_reference_t<F>;
    Run(n, grain, nullptr, [](void* ctx, int b, int e, int slot) { (*static_cast<Fn*>(ctx))(b, e, slot); },
        const_cast<void*>(static_cast<const void*>(&f)));
  }
  // As For, with the blocks given: thread k starts on [starts[k], starts[k + 1]), count() + 1 rising
  // entries from 0 to n, for a pass whose items are not in body order but can say whose bodies they
  // touch. No chunk crosses a block's end.
  template <class F>
  void ForBlocks(int n, const int* starts, int grain, F&& f) {
    if (n <= 0) return;
    if (count_ <= 1) {
      f(0, n, 0);
      return;
    }
    using Fn = std::remove_reference_t<F>;
    Run(n, grain, starts, [](void* ctx, int b, int e, int slot) { (*static_cast<Fn*>(ctx))(b, e, slot); },
        const_cast<void*>(static_cast<const void*>(&f)));
  }

 private:
  using Chunk = void (*)(void* ctx, int begin, int end, int slot);
  void Run(int n, int grain, const int* starts, Chunk chunk, void* ctx);
  void RunTasks(void (*body)(void* ctx, Spawner& spawner), void* ctx);

  int count_ = 1;
  std::unique_ptr<Arena> arena_;
};

}  // namespace engine::physics_detail
