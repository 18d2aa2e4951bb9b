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

#include <optional>
#include <span>

#include "engine/assets/DataAsset.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"

namespace zvtest {

// Holds references to other objects, to check loads and copies resolve them.
class Linker : public engine::Behaviour {
  ZV_TYPE(Linker, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> target;
  engine::Handle<Recorder> recorder;
  std::vector<engine::Handle<engine::Transform>> transforms;
  int value = 0;
};

enum class Fruit { Apple = 0, Pear = 1, Plum = 5 };
inline std::span<const engine::EnumName> DescribeEnum(Fruit) {
  static constexpr engine::EnumName names[] = {{0, "Apple"}, {1, "Pear"}, {5, "Plum"}};
  return names;
}

struct Entry {
  std::string label = "none";
  Fruit fruit = Fruit::Pear;
  engine::Handle<Recorder> prefab;
  static void Describe(engine::Fields<Entry>& f) {
    f.Field("label", &Entry::label).Field("fruit", &Entry::fruit).Field("prefab", &Entry::prefab);
  }
};

// A data asset with one field of each kind.
class TestTable : public engine::DataAsset {
  ZV_TYPE(TestTable, engine::DataAsset)

 public:
  int count = 3;
  float rate = 0.5f;
  bool flag = true;
  std::string title = "untitled";
  engine::Color tint{1, 1, 1, 1};
  engine::Vector3 offset{0, 1, 0};
  Fruit fruit = Fruit::Apple;
  std::vector<std::string> names;
  std::optional<std::vector<std::string>> excluded;
  engine::Handle<engine::GameObject> prefab;
  std::vector<Entry> entries;
  Entry main;
};

}  // namespace zvtest
