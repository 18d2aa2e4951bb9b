#pragma once
// Animator controllers: the asset (parameters, states playing clips,
// transitions with conditions) and override controllers made at run time
// that replace clips by the original clip's name.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"

namespace engine {

class AnimatorController;

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
inline std::span<const EnumName> DescribeEnum(AnimatorControllerParameterType) {
  static constexpr EnumName n[] = {{1, "Float"}, {3, "Int"}, {4, "Bool"}, {9, "Trigger"}};
  return n;
}

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };
inline std::span<const EnumName> DescribeEnum(AnimatorConditionMode) {
  static constexpr EnumName n[] = {{1, "If"},     {2, "IfNot"},  {3, "Greater"},
                                   {4, "Less"},   {6, "Equals"}, {7, "NotEqual"}};
  return n;
}

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
  static void Describe(Fields<AnimatorControllerParameter>& f);
};

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
  static void Describe(Fields<AnimatorCondition>& f);
};

struct AnimatorState {
  std::string name;
  Handle<AnimationClip> clip;
  float speed = 1;
  std::string speedParameter;  // a Float parameter multiplying speed; empty for none
  static void Describe(Fields<AnimatorState>& f);
};

// "Any State" as `from` is checked before the current state's own transitions.
struct AnimatorStateTransition {
  static constexpr const char* AnyState = "Any State";
  std::string from;
  std::string to;
  float duration = 0;  // seconds of cross-fade
  bool hasExitTime = false;
  float exitTime = 1;  // normalised time of the current state
  float offset = 0;    // normalised time the destination starts at
  std::vector<AnimatorCondition> conditions;
  static void Describe(Fields<AnimatorStateTransition>& f);
};

class RuntimeAnimatorController : public DataAsset,
                                  public std::enable_shared_from_this<RuntimeAnimatorController> {
  ZV_TYPE(RuntimeAnimatorController, DataAsset)

 public:
  // The controller whose parameters, states and transitions run; none when
  // an override has no base.
  virtual const AnimatorController* controller() const = 0;
  // The clip played where the controller's states play `original`.
  virtual AnimationClip* ResolveClip(AnimationClip* original) const = 0;
  // The clips the states play, after overrides, once each.
  std::vector<AnimationClip*> animationClips() const;
};

// The controller's names resolved to indexes, built on first use.
struct AnimatorGraph {
  struct Condition {
    int parameter = -1;  // index into the controller's parameters; -1 never holds
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
  };
  struct Transition {
    int to = 0;
    float duration = 0;
    bool hasExitTime = false;
    float exitTime = 1;
    float offset = 0;
    std::vector<Condition> conditions;
  };
  struct State {
    int nameHash = 0;
    int fullPathHash = 0;
    int speedParameter = -1;
  };
  std::vector<int> parameterHashes;
  std::vector<State> states;
  std::vector<Transition> anyState;
  std::vector<std::vector<Transition>> fromState;  // by state index
  int defaultState = 0;
};

class AnimatorController : public RuntimeAnimatorController {
  ZV_TYPE(AnimatorController, RuntimeAnimatorController)

 public:
  std::vector<AnimatorControllerParameter> parameters;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorState> states;
  std::vector<AnimatorStateTransition> transitions;

  const AnimatorController* controller() const override { return this; }
  AnimationClip* ResolveClip(AnimationClip* original) const override { return original; }

  // Bad names (an unknown state or parameter) are logged once, when built.
  const AnimatorGraph& graph() const;
  // After editing the settings in code: rebuild the graph, and animators
  // playing this controller start over.
  void MarkChanged();
  unsigned version() const { return version_; }
  // The state with this name hash (short or "Base Layer." path), or -1.
  int FindState(int nameHash) const;

 private:
  mutable std::unique_ptr<AnimatorGraph> graph_;
  unsigned version_ = 0;
};

class AnimatorOverrideController : public RuntimeAnimatorController {
  ZV_TYPE(AnimatorOverrideController, RuntimeAnimatorController)

 public:
  AnimatorOverrideController() = default;
  // Over a controller or another override; a shared one is kept alive.
  explicit AnimatorOverrideController(RuntimeAnimatorController* base);

  RuntimeAnimatorController* runtimeAnimatorController() const { return base_.get(); }
  void SetRuntimeAnimatorController(RuntimeAnimatorController* base);

  // Replaces the clip named `originalClipName` wherever the states play it;
  // none takes the replacement away.
  void Set(std::string_view originalClipName, AnimationClip* clip);
  // The replacement, or the original clip of that name when there is none.
  AnimationClip* Get(std::string_view originalClipName) const;
  int overridesCount() const;

  class Slot {
   public:
    Slot& operator=(AnimationClip* clip) {
      owner_->Set(name_, clip);
      return *this;
    }
    operator AnimationClip*() const { return owner_->Get(name_); }
    AnimationClip* operator->() const { return owner_->Get(name_); }

   private:
    friend class AnimatorOverrideController;
    Slot(AnimatorOverrideController* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    AnimatorOverrideController* owner_;
    std::string name_;
  };
  Slot operator[](std::string_view originalClipName) { return Slot(this, std::string(originalClipName)); }
  AnimationClip* operator[](std::string_view originalClipName) const { return Get(originalClipName); }

  const AnimatorController* controller() const override;
  AnimationClip* ResolveClip(AnimationClip* original) const override;

 private:
  Handle<RuntimeAnimatorController> base_;
  std::shared_ptr<RuntimeAnimatorController> baseOwner_;
  std::vector<std::pair<std::string, Handle<AnimationClip>>> overrides_;
};

}  // namespace engine
