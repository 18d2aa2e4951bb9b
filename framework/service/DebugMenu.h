#pragma once
// The developer overlays of the service: the debug menu (opened by the hidden
// tap code), the FPS read-out and the level-move buttons. Without authored
// templates they are built in code as plain panels of engine UI.
#include <functional>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

namespace Zorvane::HyperCasual {

class SystemService;
class VibrationToggleButton;

class DebugMenuBase : public engine::Behaviour {
  ZV_TYPE(DebugMenuBase, engine::Behaviour)

 public:
  virtual void ManualStart(SystemService& service);
  virtual void Show();
  virtual void Hide();
  bool Visible() const;
  virtual void RefreshTestGroups() {}

 protected:
  SystemService* service_ = nullptr;
};

class DebugMenu : public DebugMenuBase {
  ZV_TYPE(DebugMenu, DebugMenuBase)

 public:
  engine::Handle<engine::Text> info;  // versions, screen, test groups
  engine::Handle<engine::Text> status;  // resolution and the last error
  engine::Handle<VibrationToggleButton> vibrationToggle;

  // A panel covering `parent`, with its text and buttons.
  static DebugMenu* Create(engine::Transform* parent);

  void ManualStart(SystemService& service) override;
  void RefreshTestGroups() override;
  // The two texts as they are shown now.
  std::string InfoText() const;
  std::string StatusText() const;

 protected:
  void Update() override;

 private:
  void Button(const char* label, int row, std::function<void()> onClick);
  bool fpsOn_ = false;
  bool levelMoveOn_ = false;
};

class FpsView : public engine::Behaviour {
  ZV_TYPE(FpsView, engine::Behaviour)

 public:
  engine::Handle<engine::Text> text;
  engine::Handle<engine::Image> background;
  float spikePower = 8;
  float interpolation = 0.05f;

  FpsView();
  static FpsView* Create(engine::Transform* parent);
  void Show(SystemService& service);
  void Hide();
  bool Visible() const;
  // One frame of dt seconds: the smoothed rates and the text.
  void Step(float dt);
  // The read-out: rates and timer with one decimal, the size without, the
  // density in its shortest exact form.
  static std::string Format(float avgFps, float spikeFps, float width, float height, float dpi, float adTimer,
                            int msaa, bool cascaded);
  float FrameTime() const { return frameTime_; }
  float FrameTimePowered() const { return frameTimePowered_; }

 protected:
  void Update() override;

 private:
  SystemService* service_ = nullptr;
  float frameTime_;
  float frameTimePowered_;
};

// Two buttons at the bottom corners; returns their root.
engine::GameObject* CreateLevelButtons(engine::Transform* parent, engine::Button** prev, engine::Button** next);

}  // namespace Zorvane::HyperCasual
