#pragma once
// Plays a controller's states on the bones below its object. Each frame the
// world's animators evaluate in FramePhase::Animation with the scaled frame
// time; disabled ones do not.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/animation/AnimatorController.h"
#include "engine/scene/Behaviour.h"

namespace engine {

enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
inline std::span<const EnumName> DescribeEnum(AnimatorCullingMode) {
  static constexpr EnumName n[] = {{0, "AlwaysAnimate"}, {1, "CullUpdateTransforms"}, {2, "CullCompletely"}};
  return n;
}

struct AnimatorStateInfo {
  int shortNameHash = 0;  // of the state's name
  int fullPathHash = 0;   // of "Base Layer." + name
  float normalizedTime = 0;  // whole numbers count the passes through the clip
  float length = 0;          // seconds of the clip
  float speed = 1;
  bool loop = false;
  int nameHash() const { return shortNameHash; }
  bool IsName(std::string_view name) const;
};

class Animator : public Behaviour {
  ZV_TYPE(Animator, Behaviour)

 public:
  Animator();
  ~Animator() override;

  // Settings.
  Handle<AnimatorController> controller;
  float speed = 1;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;  // read, not used: nothing is culled

  // Deterministic across runs and machines.
  static int StringToHash(std::string_view name);

  // What plays: a set override, else `controller`. Setting one over the same
  // controller keeps the state, its time and the parameters.
  RuntimeAnimatorController* runtimeAnimatorController() const;
  void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
  void SetRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller);

  // Parameters; an unknown name or a parameter of another type is a warning
  // (once per animator and name) and changes nothing.
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
  void ResetTrigger(int id);
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  void SetBool(int id, bool value);
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  bool GetBool(int id) const;
  void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
  void SetFloat(int id, float value);
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  float GetFloat(int id) const;
  void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
  void SetInteger(int id, int value);
  int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
  int GetInteger(int id) const;

  // Jumps to a state at once (no cross-fade); the pose follows at the next Update.
  void Play(std::string_view stateName, float normalizedTime = 0) { Play(StringToHash(stateName), normalizedTime); }
  void Play(int stateNameHash, float normalizedTime = 0);

  // Advances by `deltaTime` seconds, runs transitions and applies the pose.
  // Update(0) applies the pose of the current clips as they are now.
  void Update(float deltaTime);

  AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
  // The destination of the running transition (the current state when none).
  AnimatorStateInfo GetNextAnimatorStateInfo() const;
  bool IsInTransition() const;
  const std::string& currentStateName() const;

  // Bones are looked up by path once per clip; this looks them up again.
  void Rebind();

 protected:
  using Behaviour::Update;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Impl;
  Impl& impl() const;
  std::unique_ptr<Impl> impl_;
  Handle<RuntimeAnimatorController> runtime_;  // an override set at run time
  std::shared_ptr<RuntimeAnimatorController> runtimeOwner_;  // kept alive when shared
};

}  // namespace engine
