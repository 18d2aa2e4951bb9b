/*
 * Runs coroutines across frames, keeping for each started routine a stack of suspended coroutine
 * frames, innermost last. An await_suspend records on the shared RoutineState what is being waited
 * for; the scheduler's passes ask Ready, and Resume drives the top frame until it waits or the
 * stack is empty. Ownership of a coroutine frame moves from Routine to that stack through Release,
 * and whoever holds it destroys it. Finished states leave the scheduler in Prune, at the end of a
 * pass.
 */
#include "engine/core/Routine.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

bool Routine::await_suspend(Handle parent) {
  RoutineState* s = parent.promise().state;
  // Release empties the awaited Routine, whose destructor would otherwise destroy a frame the
  // stack now owns.
  Handle child = Release();
  child.promise().state = s;
  s->stack.push_back(child);
  // Tells Resume that this suspension is a nested call, not a wait; its loop then starts the
  // child.
  s->childPushed = true;
  return true;
}

namespace {
RoutineState* StateOf(Routine::Handle h) { return h.promise().state; }
}  // namespace

bool AsyncOperation::await_suspend(Routine::Handle h) const {
  RoutineState* s = StateOf(h);
  s->async = state_;
  s->SetWait(WaitKind::Async);
  return true;
}

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->done;
}

bool RoutineHandle::await_suspend(Routine::Handle h) const {
  RoutineState* s = StateOf(h);
  // If the other routine is already gone this is null, which Ready treats as finished.
  s->other = state_.lock();
  s->SetWait(WaitKind::Routine);
  return true;
}

bool NextFrame::await_suspend(Routine::Handle h) const {
  StateOf(h)->SetWait(WaitKind::Frame);
  return true;
}

bool WaitForSeconds::await_suspend(Routine::Handle h) const {
  RoutineState* s = StateOf(h);
  s->SetWait(WaitKind::Seconds);
  s->deadline = s->clock->time + seconds;
  return true;
}

bool WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  RoutineState* s = StateOf(h);
  s->SetWait(WaitKind::RealSeconds);
  s->deadline = s->clock->unscaledTime + seconds;
  return true;
}

bool WaitForFixedUpdate::await_suspend(Routine::Handle h) const {
  StateOf(h)->SetWait(WaitKind::FixedStep);
  return true;
}

bool WaitUntil::await_suspend(Routine::Handle h) {
  RoutineState* s = StateOf(h);
  s->condition = std::move(condition);
  s->SetWait(WaitKind::Condition);
  return true;
}

bool WaitWhile::await_suspend(Routine::Handle h) {
  RoutineState* s = StateOf(h);
  auto c = std::move(condition);
  // Stored negated, so Ready needs a single Condition case for both kinds of wait.
  s->condition = [c = std::move(c)] { return !c(); };
  s->SetWait(WaitKind::Condition);
  return true;
}

RoutineState::~RoutineState() { DestroyFrames(); }

void RoutineState::SetWait(WaitKind kind) {
  wait = kind;
  // Ready compares against this frame: a wait begun in frame 7 can end in frame 8 at the earliest,
  // even for zero seconds.
  waitFrame = clock->frameCount;
}

bool RoutineState::Ready(bool fixedBoundary) const {
  if (done || running) return false;
  // No later-frame test here, so a routine can advance at every fixed step when several fall in
  // one frame.
  if (fixedBoundary) return wait == WaitKind::FixedStep;
  bool laterFrame = clock->frameCount > waitFrame;
  switch (wait) {
    case WaitKind::None: return false;
    case WaitKind::Frame: return laterFrame;
    // Frame times are floats; a deadline met up to rounding is met.
    case WaitKind::Seconds: return laterFrame && clock->time >= deadline - 1e-6;
    case WaitKind::RealSeconds: return laterFrame && clock->unscaledTime >= deadline - 1e-6;
    case WaitKind::FixedStep: return false;
    case WaitKind::Condition: return laterFrame && (!condition || condition());
    // This case and Async also skip the later-frame test, so a waiter can go on in the frame its
    // target finishes.
    case WaitKind::Routine: return !other || other->done;
    case WaitKind::Async: return !async || async->isDone;
  }
  return false;
}

void RoutineState::Resume() {
  // Resuming a coroutine that is not suspended is undefined, so a call from inside the running
  // routine must do nothing.
  if (done || running) return;
  running = true;
  // The old wait is cleared before resuming because the next awaiter writes its own into the same
  // fields.
  wait = WaitKind::None;
  condition = nullptr;
  other.reset();
  async.reset();
  while (!stack.empty()) {
    Routine::Handle h = stack.back();
    h.resume();
    // The coroutine is suspended again here, so leaving the loop lets DestroyFrames free the whole
    // stack.
    if (stopRequested) break;
    if (h.done()) {
      // The promise lives inside the coroutine frame, so the error must be copied out before
      // destroy().
      std::exception_ptr error = h.promise().error;
      h.destroy();
      stack.pop_back();
      if (error) {
        // A failing routine ends, with its callers; the frame goes on.
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          Debug::LogException(std::string("routine stopped by an exception: ") + e.what());
        } catch (...) {
          Debug::LogException("routine stopped by an unknown exception");
        }
        DestroyFrames();
        break;
      }
      continue;  // the caller goes on at once
    }
    if (childPushed) {
      childPushed = false;
      continue;  // run the awaited routine up to its first wait
    }
    running = false;
    return;  // waiting
  }
  running = false;
  DestroyFrames();
  done = true;
}

void RoutineState::Stop() {
  if (done) return;
  if (running) {
    // Frames in use cannot be freed; the loop frees them at the next wait.
    stopRequested = true;
    return;
  }
  DestroyFrames();
  done = true;
}

void RoutineState::DestroyFrames() {
  while (!stack.empty()) {
    // Innermost first, since a child may hold references to its caller's locals.
    stack.back().destroy();
    stack.pop_back();
  }
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

std::shared_ptr<RoutineState> RoutineScheduler::Start(Routine routine, Behaviour* owner,
                                                     std::vector<std::weak_ptr<RoutineState>>* registry) {
  auto s = std::make_shared<RoutineState>();
  s->owner = owner;
  s->clock = clock_;
  Routine::Handle h = routine.Release();
  if (!h) {
    s->done = true;
    return s;
  }
  // Awaiters reach the state through the promise, so this must be set before Resume. That call
  // runs the routine up to its first wait, so the returned state may already be done.
  h.promise().state = s.get();
  s->stack.push_back(h);
  states_.push_back(s);
  if (registry) registry->push_back(s);
  s->Resume();
  return s;
}

void RoutineScheduler::ResumeAfterFixedStep() {
  if (states_.empty()) return;
  // A resumed routine may start others, which grows states_ and would invalidate iteration over
  // it. The newcomers are first considered in the next pass.
  auto snapshot = states_;
  for (auto& s : snapshot) {
    if (s->Ready(true)) s->Resume();
  }
  Prune();
}

void RoutineScheduler::ResumeAfterUpdate() {
  // Routines that finish here may release others waiting on them; one pass
  // in start order, with waiters on a finished routine going on in the same pass.
  if (states_.empty()) return;
  auto snapshot = states_;
  for (auto& s : snapshot) {
    if (s->Ready(false)) s->Resume();
  }
  Prune();
}

void RoutineScheduler::StopAll() {
  auto snapshot = states_;
  // A routine that is running is just marked here, so it survives this Prune and ends once it
  // suspends.
  for (auto& s : snapshot) s->Stop();
  Prune();
}

void RoutineScheduler::Prune() {
  std::erase_if(states_, [](const std::shared_ptr<RoutineState>& s) { return s->done; });
}

}  // namespace engine
