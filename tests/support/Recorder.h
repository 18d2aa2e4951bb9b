#pragma once
// Test components that write what happens to them into one shared log.
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"

namespace zvtest {

std::vector<std::string>& Events();
void ClearEvents();
// The events that start with `prefix`, in order.
std::vector<std::string> EventsWith(const std::string& prefix);

class Recorder : public engine::Behaviour {
  ZV_TYPE(Recorder, engine::Behaviour)

 public:
  std::string tag = "r";
  bool logFrames = false;  // per-frame and per-step calls too

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
};

}  // namespace zvtest
