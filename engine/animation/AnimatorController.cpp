/*
 * Turns the names in an animator controller's settings into a graph of indexes and hashes, and
 * resolves which clip a state really plays. The graph is built on first use and cached until
 * MarkChanged drops it and raises the version that animators compare. Override controllers add no
 * states of their own: they pass controller() down their chain of bases and answer clip lookups
 * from their own replacements before asking the base.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {

void AnimatorControllerParameter::Describe(Fields<AnimatorControllerParameter>& f) {
  f.Field("name", &AnimatorControllerParameter::name)
      .Field("type", &AnimatorControllerParameter::type)
      .Field("defaultFloat", &AnimatorControllerParameter::defaultFloat)
      .Field("defaultInt", &AnimatorControllerParameter::defaultInt)
      .Field("defaultBool", &AnimatorControllerParameter::defaultBool);
}

void AnimatorCondition::Describe(Fields<AnimatorCondition>& f) {
  f.Field("parameter", &AnimatorCondition::parameter)
      .Field("mode", &AnimatorCondition::mode)
      .Field("threshold", &AnimatorCondition::threshold);
}

void AnimatorState::Describe(Fields<AnimatorState>& f) {
  f.Field("name", &AnimatorState::name)
      .Field("clip", &AnimatorState::clip)
      .Field("speed", &AnimatorState::speed)
      .Field("speedParameter", &AnimatorState::speedParameter);
}

void AnimatorStateTransition::Describe(Fields<AnimatorStateTransition>& f) {
  f.Field("from", &AnimatorStateTransition::from)
      .Field("to", &AnimatorStateTransition::to)
      .Field("duration", &AnimatorStateTransition::duration)
      .Field("hasExitTime", &AnimatorStateTransition::hasExitTime)
      .Field("exitTime", &AnimatorStateTransition::exitTime)
      .Field("offset", &AnimatorStateTransition::offset)
      .Field("conditions", &AnimatorStateTransition::conditions);
}

ZV_DEFINE_TYPE(RuntimeAnimatorController)
void RuntimeAnimatorController::Describe(Fields<RuntimeAnimatorController>&) {}

// Duplicates are removed after resolving, so two states whose clips are replaced by the same one
// give a single entry. The order is that of first use, and states without a clip are skipped.
std::vector<AnimationClip*> RuntimeAnimatorController::animationClips() const {
  std::vector<AnimationClip*> out;
  const AnimatorController* c = controller();
  if (!c) return out;
  for (const AnimatorState& s : c->states) {
    AnimationClip* clip = ResolveClip(s.clip.get());
    if (clip && std::find(out.begin(), out.end(), clip) == out.end()) out.push_back(clip);
  }
  return out;
}

// ---- AnimatorController ------------------------------------------------------

ZV_DEFINE_TYPE(AnimatorController)
void AnimatorController::Describe(Fields<AnimatorController>& f) {
  f.Field("parameters", &AnimatorController::parameters)
      .Field("defaultState", &AnimatorController::defaultState)
      .Field("states", &AnimatorController::states)
      .Field("transitions", &AnimatorController::transitions);
}

// References obtained from graph() dangle after this call.
void AnimatorController::MarkChanged() {
  graph_.reset();
  ++version_;
}

// Where two states share a name, the first one wins.
int AnimatorController::FindState(int nameHash) const {
  const AnimatorGraph& g = graph();
  for (std::size_t i = 0; i < g.states.size(); ++i) {
    if (g.states[i].nameHash == nameHash || g.states[i].fullPathHash == nameHash) return static_cast<int>(i);
  }
  return -1;
}

// Bad entries are reported and then dropped or neutralised, so the indexes left in the graph are
// valid or -1. The result is cached even when there were errors, which is why each is logged only
// once per build.
const AnimatorGraph& AnimatorController::graph() const {
  if (graph_) return *graph_;
  graph_ = std::make_unique<AnimatorGraph>();
  AnimatorGraph& g = *graph_;
  auto complain = [this](const std::string& what) { Debug::LogError("animator controller \"" + name() + "\": " + what); };
  auto findParameter = [this](const std::string& n) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].name == n) return static_cast<int>(i);
    }
    return -1;
  };
  auto findState = [this](const std::string& n) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (states[i].name == n) return static_cast<int>(i);
    }
    return -1;
  };

  // Same order as parameters, so one index serves both lists and the animators' values.
  for (const AnimatorControllerParameter& p : parameters) g.parameterHashes.push_back(Animator::StringToHash(p.name));
  for (const AnimatorState& s : states) {
    AnimatorGraph::State gs;
    gs.nameHash = Animator::StringToHash(s.name);
    gs.fullPathHash = Animator::StringToHash("Base Layer." + s.name);
    if (!s.speedParameter.empty()) {
      gs.speedParameter = findParameter(s.speedParameter);
      // The animator reads the parameter's float value, so another type is refused. With -1 the
      // state plays at its plain speed.
      if (gs.speedParameter < 0 || parameters[gs.speedParameter].type != AnimatorControllerParameterType::Float) {
        complain("state \"" + s.name + "\" has no Float parameter \"" + s.speedParameter + "\" for its speed");
        gs.speedParameter = -1;
      }
    }
    g.states.push_back(gs);
  }
  // Sized before the transitions are read, so that every state has a list, even if it stays empty.
  g.fromState.resize(states.size());
  if (!defaultState.empty()) {
    int d = findState(defaultState);
    if (d < 0) complain("no default state \"" + defaultState + "\"; starting in the first state");
    // A missing name gives -1, which becomes 0, the first state.
    g.defaultState = std::max(d, 0);
  }
  if (states.empty()) complain("has no states");

  // Order is kept within each list, and the first transition that holds is taken, so the order of
  // the settings is their priority.
  for (const AnimatorStateTransition& t : transitions) {
    bool any = t.from == AnimatorStateTransition::AnyState;
    int from = any ? -1 : findState(t.from);
    int to = findState(t.to);
    if ((!any && from < 0) || to < 0) {
      complain("transition \"" + t.from + "\" -> \"" + t.to + "\" names no state; dropped");
      continue;
    }
    AnimatorGraph::Transition gt;
    gt.to = to;
    // Negative durations become 0, an immediate switch.
    gt.duration = std::max(0.0f, t.duration);
    gt.hasExitTime = t.hasExitTime;
    gt.exitTime = t.exitTime;
    gt.offset = t.offset;
    for (const AnimatorCondition& c : t.conditions) {
      AnimatorGraph::Condition gc{findParameter(c.parameter), c.mode, c.threshold};
      // The condition is kept with index -1, which never holds, so the transition cannot fire.
      // Leaving the condition out would instead make it fire more easily.
      if (gc.parameter < 0) complain("transition \"" + t.from + "\" -> \"" + t.to + "\" tests unknown parameter \"" + c.parameter + "\"");
      gt.conditions.push_back(gc);
    }
    // Such a transition would hold on every check and leave the state at once.
    if (!gt.hasExitTime && gt.conditions.empty()) {
      complain("transition \"" + t.from + "\" -> \"" + t.to + "\" has neither conditions nor an exit time; dropped");
      continue;
    }
    (any ? g.anyState : g.fromState[from]).push_back(std::move(gt));
  }
  return g;
}

// ---- AnimatorOverrideController ------------------------------------------------

ZV_DEFINE_TYPE(AnimatorOverrideController)
void AnimatorOverrideController::Describe(Fields<AnimatorOverrideController>&) {}

AnimatorOverrideController::AnimatorOverrideController(RuntimeAnimatorController* base) {
  SetRuntimeAnimatorController(base);
}

// Walks down the chain of bases before accepting the new one, since a loop would make controller()
// and ResolveClip recurse without end. If A lies over B, giving B the base A meets B on the second
// step and is refused, and the old base stays.
void AnimatorOverrideController::SetRuntimeAnimatorController(RuntimeAnimatorController* base) {
  for (const RuntimeAnimatorController* b = base; b;) {
    if (b == this) {
      Debug::LogError("an override controller cannot be built over itself");
      return;
    }
    auto* o = dynamic_cast<const AnimatorOverrideController*>(b);
    b = o ? o->base_.get() : nullptr;
  }
  base_ = base;
  // Empty when no shared_ptr owns the base; something else must then keep it alive.
  baseOwner_ = base ? base->weak_from_this().lock() : nullptr;
}

// Keeps at most one entry per name. The name need not match a clip of the base, and removing a
// name that has no entry does nothing.
void AnimatorOverrideController::Set(std::string_view originalClipName, AnimationClip* clip) {
  for (auto it = overrides_.begin(); it != overrides_.end(); ++it) {
    if (it->first == originalClipName) {
      if (clip) {
        it->second = clip;
      } else {
        overrides_.erase(it);
      }
      // Leaving here is required after the erase, which invalidates the iterator.
      return;
    }
  }
  if (clip) overrides_.emplace_back(std::string(originalClipName), clip);
}

AnimationClip* AnimatorOverrideController::Get(std::string_view originalClipName) const {
  for (const auto& [name, clip] : overrides_) {
    // An entry whose clip has gone counts as no replacement.
    if (name == originalClipName && clip) return clip.get();
  }
  if (const AnimatorController* c = controller()) {
    for (const AnimatorState& s : c->states) {
      // Asks the base rather than returning the state's clip, so a replacement made by an override
      // further down is found. The base is set here, or controller() would have been null.
      if (s.clip && s.clip->name() == originalClipName) return base_->ResolveClip(s.clip.get());
    }
  }
  return nullptr;
}

int AnimatorOverrideController::overridesCount() const {
  return static_cast<int>(std::count_if(overrides_.begin(), overrides_.end(), [](auto& o) { return bool(o.second); }));
}

// Recurses through stacked overrides to the controller at the bottom.
const AnimatorController* AnimatorOverrideController::controller() const {
  return base_ ? base_->controller() : nullptr;
}

// Names are matched against the original clip at every level, since the original itself is passed
// down. If both an outer and an inner override replace "Walk", the outer one wins; an outer entry
// under the name of the inner replacement does not match. A state without a clip cannot be given
// one this way.
AnimationClip* AnimatorOverrideController::ResolveClip(AnimationClip* original) const {
  if (!original) return nullptr;
  for (const auto& [name, clip] : overrides_) {
    if (clip && name == original->name()) return clip.get();
  }
  return base_ ? base_->ResolveClip(original) : original;
}

}  // namespace engine
