/*
 * Switches off the first directional light found in the world when a direct child of the
 * controller is disabled. Start finds the light and subscribes to a MonitoredChild on each child,
 * the first report turns the light off and sets _lightDisabled, and OnDestroy undoes both.
 */
#include "game/props/LevelLightController.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Light.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(MonitoredChild)
void MonitoredChild::Describe(engine::Fields<MonitoredChild>&) {}

ZV_DEFINE_TYPE(LevelLightController)
void LevelLightController::Describe(engine::Fields<LevelLightController>&) {}

void LevelLightController::Start() {
  std::vector<engine::Light*> lights;
  if (engine::World* world = engine::WorldOf(gameObject())) engine::FindObjectsOfType(*world, lights);
  for (engine::Light* light : lights) {
    if (light->type == engine::LightType::Directional) {
      _directionalLight = light;
      break;
    }
  }
  if (!_directionalLight) engine::Debug::LogWarning("Directional Light が見つかりませんでした。");
  engine::Transform* t = transform();
  // Only children present at this moment are watched.
  for (int i = 0; i < t->childCount(); ++i) {
    engine::GameObject* child = t->GetChild(i)->gameObject();
    MonitoredChild* monitored = child->GetComponent<MonitoredChild>();
    if (!monitored) monitored = child->AddComponent<MonitoredChild>();
    // The listener captures this, so its id is kept for OnDestroy to remove it before the
    // controller is gone.
    _subscriptions.push_back({monitored, monitored->OnDisabled.AddListener([this] { OnChildDisabled(); })});
  }
}

void LevelLightController::OnChildDisabled() {
  if (_lightDisabled || !_directionalLight) return;
  _directionalLight->SetEnabled(false);
  _lightDisabled = true;
}

void LevelLightController::OnDestroy() {
  for (const Subscription& s : _subscriptions) {
    if (s.child) s.child->OnDisabled.RemoveListener(s.id);
  }
  _subscriptions.clear();
  // The light is turned on again only if this controller turned it off.
  if (_lightDisabled && _directionalLight) _directionalLight->SetEnabled(true);
}

}  // namespace game
