/*
 * Serves the current frame's times and rates from one shared TimeState, reached through a pointer
 * that starts at a built-in fallback, so getters and setters work before a world installs its own
 * state. While that state says a fixed step is running, the scaled time and its delta read the
 * fixed-step values; the unscaled ones do not switch. The stop request lives outside the state, so
 * installing another state neither raises nor clears it.
 */
#include "engine/core/Time.h"

#include <cmath>
#include <csignal>

#include "engine/core/Log.h"

namespace engine {
namespace {
TimeState g_fallback;
// A signal handler may set this, and volatile sig_atomic_t is a type the language lets it write.
volatile std::sig_atomic_t g_stop = 0;
TimeState* g_state = &g_fallback;
}  // namespace

TimeState& Time::State() { return *g_state; }
void Time::SetState(TimeState* state) { g_state = state ? state : &g_fallback; }

float Time::deltaTime() { return g_state->inFixedStep ? g_state->fixedDeltaTime : g_state->deltaTime; }
float Time::unscaledDeltaTime() { return g_state->unscaledDeltaTime; }
float Time::fixedDeltaTime() { return g_state->fixedDeltaTime; }
void Time::SetFixedDeltaTime(float seconds) {
  // A zero or negative step would stall the fixed-step loop for ever.
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) {
    Debug::LogError("fixed delta time must be a positive number");
    return;
  }
  g_state->fixedDeltaTime = seconds;
}
float Time::timeScale() { return g_state->timeScale; }
void Time::SetTimeScale(float scale) {
  // The negated test also refuses a NaN, which compares false with everything; 0 is accepted.
  if (!(scale >= 0.0f) || !std::isfinite(scale)) {
    Debug::LogError("time scale must be a finite number of at least 0");
    return;
  }
  g_state->timeScale = scale;
}
double Time::time() { return g_state->inFixedStep ? g_state->fixedTime : g_state->time; }
double Time::unscaledTime() { return g_state->unscaledTime; }
double Time::realtimeSinceStartup() { return g_state->realtimeSinceStartup; }
int Time::frameCount() { return g_state->frameCount; }
float Time::maximumDeltaTime() { return g_state->maximumDeltaTime; }
void Time::SetMaximumDeltaTime(float seconds) {
  if (seconds > 0.0f) g_state->maximumDeltaTime = seconds;
}
int Time::captureFramerate() { return g_state->captureFramerate; }
void Time::SetCaptureFramerate(int fps) { g_state->captureFramerate = fps > 0 ? fps : 0; }
int Time::targetFrameRate() { return g_state->targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { g_state->targetFrameRate = fps; }
bool Time::inFixedTimeStep() { return g_state->inFixedStep; }
void Time::RequestStop() { g_stop = 1; }
bool Time::stopRequested() { return g_stop != 0; }
void Time::ClearStopRequest() { g_stop = 0; }

}  // namespace engine
