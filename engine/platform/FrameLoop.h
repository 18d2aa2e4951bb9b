#pragma once
// The program's frame loop. On the desktop it is an ordinary loop; in the
// browser each frame is one animation-frame callback, so control returns to
// the page between frames.
#include <functional>

namespace engine {

// Calls `frame` until it returns false, then `done` once. `minFrameSeconds`
// above 0 paces the loop by sleeping (used when nothing else paces it; the
// browser paces its own). In the browser this call does not return: the
// caller's locals stay alive for the frames and `done`.
void RunFrameLoop(std::function<bool()> frame, std::function<void()> done, double minFrameSeconds);

}  // namespace engine
