#pragma once
// Routines: work that runs across frames, written as C++ coroutines.
//
//   Routine CoBlink() {
//     co_await WaitForSeconds(0.5f);
//     co_await CoOther();              // runs CoOther inside this routine
//   }
//   behaviour->StartRoutine(CoBlink());
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Behaviour;
struct RoutineState;
struct TimeState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  Handle Release() {
    Handle h = h_;
    h_ = nullptr;
    return h;
  }

  // Awaiting a routine runs it as part of the awaiting one.
  bool await_ready() const noexcept { return !h_; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

enum class WaitKind { None, Frame, Seconds, RealSeconds, FixedStep, Condition, Routine, Async };

struct AsyncOperationState {
  bool isDone = false;
  float progress = 0;
};

// Something that finishes later (a load); routines can wait for it.
class AsyncOperation {
 public:
  AsyncOperation() : state_(std::make_shared<AsyncOperationState>()) {}
  bool isDone() const { return state_->isDone; }
  float progress() const { return state_->progress; }
  void Complete() {
    state_->isDone = true;
    state_->progress = 1;
  }
  const std::shared_ptr<AsyncOperationState>& State() const { return state_; }
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<AsyncOperationState> state_;
};

struct RoutineState {
  Behaviour* owner = nullptr;
  const TimeState* clock = nullptr;
  std::vector<Routine::Handle> stack;  // innermost last
  WaitKind wait = WaitKind::None;
  int waitFrame = 0;       // frame the wait began
  double deadline = 0;
  std::function<bool()> condition;
  std::shared_ptr<RoutineState> other;
  std::shared_ptr<AsyncOperationState> async;
  bool running = false;
  bool done = false;
  bool stopRequested = false;
  bool childPushed = false;

  ~RoutineState();
  void SetWait(WaitKind kind);
  // True when the wait is over at this point of the frame.
  bool Ready(bool fixedBoundary) const;
  void Resume();
  void Stop();

 private:
  void DestroyFrames();
};

// Names a running routine; reads as finished once it has ended or stopped.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const;
  std::shared_ptr<RoutineState> Lock() const { return state_.lock(); }
  explicit operator bool() const { return IsRunning(); }
  bool await_ready() const noexcept { return !IsRunning(); }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

 private:
  std::weak_ptr<RoutineState> state_;
};

// Resumes on the next frame, after the per-frame calls.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Scaled seconds: resumes on the first frame at or after the deadline; a
// zero wait still waits one frame.
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes right after the next fixed step.
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Checked once per frame, from the next frame on.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> condition;
  explicit WaitWhile(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

// The scheduler a world keeps: owns every running routine.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(const TimeState* clock) : clock_(clock) {}
  ~RoutineScheduler();
  // `registry` (the owner's list) learns of the routine before it first runs,
  // so the routine can stop itself.
  std::shared_ptr<RoutineState> Start(Routine routine, Behaviour* owner,
                                      std::vector<std::weak_ptr<RoutineState>>* registry = nullptr);
  void ResumeAfterFixedStep();
  void ResumeAfterUpdate();
  void StopAll();
  std::size_t Count() const { return states_.size(); }

 private:
  void Prune();
  const TimeState* clock_;
  std::vector<std::shared_ptr<RoutineState>> states_;
};

}  // namespace engine
