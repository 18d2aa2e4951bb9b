/*
 * Pushes made-up SDL mouse and finger events through a real, hidden window and checks what reaches
 * the handlers of a scene object. PumpEvents takes the events from SDL, and the following
 * World::Frame lets the EventSystem raycast and deliver them, so each step needs both calls in
 * that order. EverywhereRaycaster makes the object a hit at any position, and PressLog records
 * what it receives as text to compare.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "engine/platform/Window.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {

// Hits its own object wherever the pointer is, and notes every pointer it is asked about.
class EverywhereRaycaster : public BaseRaycaster {
 public:
  std::vector<int> askedIds;
  void Raycast(const PointerEventData& e, std::vector<RaycastResult>& out) override {
    askedIds.push_back(e.pointerId);
    RaycastResult r;
    r.gameObject = gameObject();
    r.module = this;
    r.screenPosition = e.position;
    out.push_back(r);
  }
};

class PressLog : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
 public:
  std::vector<std::string> events;
  void OnPointerDown(PointerEventData& e) override { events.push_back(Describe("down", e)); }
  void OnPointerUp(PointerEventData& e) override { events.push_back(Describe("up", e)); }

 private:
  // Adding 0.5 before the cast rounds non-negative positions to the nearest pixel, so float error
  // cannot change the text. A press reads like "down 0 100,520".
  static std::string Describe(const char* what, const PointerEventData& e) {
    return std::string(what) + " " + std::to_string(e.pointerId) + " " +
           std::to_string(static_cast<int>(e.position.x + 0.5f)) + "," +
           std::to_string(static_cast<int>(e.position.y + 0.5f));
  }
};

void PushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.which = 0;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  // SDL copies the event into its queue, so a local variable is enough.
  SDL_PushEvent(&e);
}

// x and y are fractions of the window from 0 to 1, measured from the top left.
void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  SDL_PushEvent(&e);
}

}  // namespace

TEST(WindowEventsTest, MouseAndFingersReachTheRaycastersWithTheirIds) {
  // Must come before the window is opened, because SDL reads it when video starts. The last
  // argument 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  Window::Options options;
  options.hidden = true;
  auto window = Window::Open(options);
  if (!window) GTEST_SKIP() << "no window can be opened here";
  Input::Clear();
  window->PumpEvents();  // the window's own start-up events
  Input::Clear();
  const int w = window->drawableWidth(), h = window->drawableHeight();
  ASSERT_GT(w, 0);

  World world;
  EventSystem events(world);
  GameObject* surface = world.CreateGameObject("Surface");
  auto* raycaster = surface->AddComponent<EverywhereRaycaster>();
  auto* log = surface->AddComponent<PressLog>();

  // The mouse is pointer 0, SDL's top-left pixels turn into bottom-left ones;
  // two fingers with SDL's large ids become 1 and 2 and keep them.
  PushMouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  PushFinger(SDL_FINGERDOWN, 7001, 0.5f, 0.25f);
  PushFinger(SDL_FINGERDOWN, 9002, 0.25f, 0.5f);
  window->PumpEvents();
  world.Frame(1.0f / 60);
  // The mouse and first finger lift while the second stays down for another frame, so its id must
  // not shift when a lower one is freed.
  PushMouse(SDL_MOUSEBUTTONUP, 100, 200);
  PushFinger(SDL_FINGERUP, 7001, 0.5f, 0.25f);
  window->PumpEvents();
  world.Frame(1.0f / 60);
  PushFinger(SDL_FINGERUP, 9002, 0.25f, 0.5f);
  window->PumpEvents();
  world.Frame(1.0f / 60);

  auto px = [](float v) { return std::to_string(static_cast<int>(v + 0.5f)); };
  // The y axis is flipped: in a drawable 720 high, 200 from the top becomes 520, and a finger at
  // 0.25 becomes 540.
  const std::string mouse = "100," + std::to_string(h - 200);
  const std::string first = px(0.5f * w) + "," + px(0.75f * h);
  const std::string second = px(0.25f * w) + "," + px(0.5f * h);
  std::vector<std::string> want = {"down 0 " + mouse, "down 1 " + first, "down 2 " + second,
                                   "up 0 " + mouse,   "up 1 " + first,   "up 2 " + second};
  EXPECT_EQ(log->events, want);
  for (int id : {0, 1, 2}) {
    EXPECT_NE(std::find(raycaster->askedIds.begin(), raycaster->askedIds.end(), id), raycaster->askedIds.end())
        << "pointer " << id << " never raycast";
  }
}
