#pragma once
// Frame and fixed-step time of the running world.

namespace engine {

struct TimeState {
  double time = 0;            // scaled seconds since start
  double unscaledTime = 0;    // real seconds since start, capped per frame
  double fixedTime = 0;       // scaled seconds of fixed steps run
  double realtimeSinceStartup = 0;
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  int captureFramerate = 0;   // when above 0, every frame lasts 1 / this
  int targetFrameRate = -1;
  int frameCount = 0;
  long long fixedStepCount = 0;
  double fixedAccumulator = 0;
  bool inFixedStep = false;
  bool warnedStepCap = false;
};

class Time {
 public:
  static TimeState& State();
  static void SetState(TimeState* state);  // the world installs its own

  // Inside a fixed step, deltaTime reads the fixed step length.
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);
  static double time();
  static double unscaledTime();
  static double realtimeSinceStartup();
  static int frameCount();
  static float maximumDeltaTime();
  static void SetMaximumDeltaTime(float seconds);
  static int captureFramerate();
  static void SetCaptureFramerate(int fps);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static bool inFixedTimeStep();

  // A frame runs at most this many fixed steps; time beyond them is dropped
  // (with one warning), so a tiny step cannot stall the frame.
  static constexpr int kMaxFixedStepsPerFrame = 100;

  // Asks the run to end at the next frame boundary; safe in a signal handler.
  // Loops inside a frame (fixed steps, warm-ups) stop early once it is set.
  static void RequestStop();
  static bool stopRequested();
  static void ClearStopRequest();
};

}  // namespace engine
