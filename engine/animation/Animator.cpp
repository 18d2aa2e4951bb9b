/*
 * Poses bones from animator state machines, once per frame for a whole world. A per-world system
 * holds the enabled animators and aim constraints, and its phase hook updates the animators first
 * and applies the constraints after them. Each animator keeps its running state in an Impl:
 * parameter values, the current and next state with their times, and a cache of bones found by
 * path. An update first checks that the bound controller is still the right one, then advances the
 * times, may start a transition, and finally samples one or two clips and writes the blend to the
 * bones.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "engine/animation/AimConstraint.h"
#include "engine/animation/detail/AnimationSystem.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

// ---- the world's system ----------------------------------------------------------

namespace animation_detail {

// The hook is added only by the call that creates the extension, so a world evaluates once per
// frame however many animators ask. The hook holds the raw pointer, so the extension must stay at
// its address for as long as the hook can run.
AnimationSystem* AnimationSystem::Of(World* world) {
  if (!world) return nullptr;
  if (AnimationSystem* sys = world->FindExtension<AnimationSystem>()) return sys;
  AnimationSystem* sys = &world->Extension<AnimationSystem>();
  world->AddPhaseHook(FramePhase::Animation, [sys] { sys->Evaluate(Time::deltaTime()); });
  return sys;
}

namespace {
// A second entry for the same object would update it twice in one pass.
template <class T>
void AddOnce(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
// Erasing during a pass would shift later entries down and make the index loop skip one, so the
// slot is only emptied then. An object that is not listed is ignored.
template <class T>
void Take(std::vector<T*>& v, T* x, bool evaluating, bool& holes) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return;
  if (evaluating) {
    *it = nullptr;  // compacted after the pass
    holes = true;
  } else {
    v.erase(it);
  }
}
}  // namespace

void AnimationSystem::Add(Animator* a) { AddOnce(animators_, a); }
void AnimationSystem::Remove(Animator* a) { Take(animators_, a, evaluating_, holes_); }
void AnimationSystem::Add(AimConstraint* c) { AddOnce(constraints_, c); }
void AnimationSystem::Remove(AimConstraint* c) { Take(constraints_, c, evaluating_, holes_); }

// Constraints run after every animator so that they see this frame's pose. An animator added while
// the constraints run waits for the next pass, because the animator loop is already over.
void AnimationSystem::Evaluate(float deltaTime) {
  evaluating_ = true;
  // By index: an animator enabled during the pass joins at the end.
  for (std::size_t i = 0; i < animators_.size(); ++i) {
    // Slots can be null here when an earlier update in this pass removed an animator.
    if (Animator* a = animators_[i]; a && a->isActiveAndEnabled()) a->Update(deltaTime);
  }
  for (std::size_t i = 0; i < constraints_.size(); ++i) {
    if (AimConstraint* c = constraints_[i]; c && c->isActiveAndEnabled()) c->Apply();
  }
  evaluating_ = false;
  if (holes_) {
    std::erase(animators_, nullptr);
    std::erase(constraints_, nullptr);
    holes_ = false;
  }
}

}  // namespace animation_detail

// ---- Animator ----------------------------------------------------------------------

ZV_DEFINE_TYPE(Animator)
void Animator::Describe(Fields<Animator>& f) {
  f.Field("controller", &Animator::controller).Field("speed", &Animator::speed).Field("cullingMode", &Animator::cullingMode);
}

// The result can be negative, because hashes above 2147483647 wrap in the cast: an empty name
// gives -2128831035. No sign test may therefore be used to tell valid ids from invalid ones.
int Animator::StringToHash(std::string_view name) {
  // 32-bit FNV-1a: the same on every run and machine.
  std::uint32_t h = 2166136261u;
  // The unsigned type matters: a signed char would sign-extend bytes above 127 and change the hash
  // of non-ASCII names between platforms.
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

// A state named "Run" answers to both "Run" and "Base Layer.Run".
bool AnimatorStateInfo::IsName(std::string_view name) const {
  int h = Animator::StringToHash(name);
  return h == shortNameHash || h == fullPathHash;
}

namespace {

using ParamType = AnimatorControllerParameterType;

const char* TypeName(ParamType t) {
  switch (t) {
    case ParamType::Float: return "Float";
    case ParamType::Int: return "Int";
    case ParamType::Bool: return "Bool";
    case ParamType::Trigger: return "Trigger";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// One warning per clip and path, however many animators play the clip.
bool FirstMissingBone(const AnimationClip& clip, const std::string& path) {
  static std::set<std::pair<int, std::string>> seen;
  return seen.emplace(clip.GetInstanceID(), path).second;
}

// One line per controller and state without a clip.
bool FirstMissingClip(const AnimatorController& c, int state) {
  static std::set<std::pair<int, int>> seen;
  return seen.emplace(c.GetInstanceID(), state).second;
}

// A bone both clips animate blends; one only the leaving clip animates keeps
// that value; one only the coming clip animates blends from where it stands.
template <class V, class Mix>
V Mixed(std::uint8_t bit, std::uint8_t inA, std::uint8_t inB, V a, V b, V now, float w, Mix mix) {
  // Bit 1 stands for rotation and bit 2 for position. With inA = 3 and inB = 1, the rotation is
  // mixed and the position stays a. Callers ask only for a bit that at least one mask has, so the
  // last line can rely on b being set. Outside a transition inB is 0 and a is returned whatever w
  // is.
  if (inA & inB & bit) return mix(a, b, w);
  if (inA & bit) return a;
  return mix(now, b, w);
}
Quaternion SlerpOf(Quaternion a, Quaternion b, float t) { return Quaternion::Slerp(a, b, t); }
Vector3 LerpOf(Vector3 a, Vector3 b, float t) { return Vector3::Lerp(a, b, t); }

}  // namespace

struct Animator::Impl {
  // One slot per value kind; the setters write only the one that fits the type, and a trigger
  // shares b with Bool. Entries stand in the order of the controller's parameters, so the graph's
  // parameter indexes work here too.
  struct Param {
    int hash = 0;
    ParamType type = ParamType::Float;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  // A state of -1 means nothing plays. The time is not wrapped: 1.25 is a quarter into the second
  // pass.
  struct Playing {
    int state = -1;
    float normalizedTime = 0;
  };
  // Indexes into the bones list of the Impl and into the curves of the clip.
  struct CurveBind {
    int bone;
    int curve;
  };
  struct ClipBinding {
    Handle<AnimationClip> clip;
    std::vector<CurveBind> curves;
  };

  Animator& self;
  animation_detail::AnimationSystem* system = nullptr;  // while enabled
  // What is bound: the runtime controller and the graph it runs.
  Handle<RuntimeAnimatorController> bound;
  Handle<AnimatorController> graphOwner;
  // Compared with the controller's version to notice MarkChanged.
  unsigned graphVersion = 0;
  bool warnedUnbound = false;

  std::vector<Param> params;
  Playing current;
  Playing next;
  bool inTransition = false;
  float transitionElapsed = 0;
  float transitionDuration = 0;

  // Shared by all bindings, so a bone that two clips animate has one index and can be blended.
  // Indexes are stored in the bindings, so entries must not be removed or reordered on their own.
  std::vector<Handle<Transform>> bones;
  std::vector<ClipBinding> bindings;
  // Scratch buffers, indexed like bones: A for the current state and B for the next. They are
  // members so that their memory is reused between frames.
  std::vector<Quaternion> rotA, rotB;
  std::vector<Vector3> posA, posB;
  std::vector<std::uint8_t> maskA, maskB;
  std::vector<int> warnedParams;

  explicit Impl(Animator& a) : self(a) {}

  // A changed controller is noticed by polling here, so code that reads states or parameters
  // should come through this call, or EnsureBound, first.
  const AnimatorController* Controller() {
    EnsureBound();
    return graphOwner.get();
  }

  // Compares the controller, its graph and the graph's version with what was bound last. Only a
  // different graph or version resets the playback.
  void EnsureBound() {
    RuntimeAnimatorController* rc = self.runtimeAnimatorController();
    const AnimatorController* c = rc ? rc->controller() : nullptr;
    if (rc == bound.get() && c == graphOwner.get() && (!c || c->version() == graphVersion)) return;
    // Stored before the early return below, so a new override over the same graph supplies its
    // clips from the next lookup on while the state plays on.
    bound = rc;
    if (c == graphOwner.get() && c && c->version() == graphVersion) return;  // same graph: keep playing
    graphOwner = const_cast<AnimatorController*>(c);
    graphVersion = c ? c->version() : 0;
    Reset();
  }

  // Parameters return to their defaults and playback to the default state at time 0. Bones and
  // bindings are kept, since they depend on clips and the hierarchy, not on the graph.
  void Reset() {
    params.clear();
    inTransition = false;
    current = {};
    next = {};
    const AnimatorController* c = graphOwner.get();
    if (!c) return;
    const AnimatorGraph& g = c->graph();
    for (std::size_t k = 0; k < c->parameters.size(); ++k) {
      const AnimatorControllerParameter& p = c->parameters[k];
      params.push_back({g.parameterHashes[k], p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
    }
    // Without states the index stays -1, which makes Update and Info return early.
    if (!g.states.empty()) current.state = g.defaultState;
  }

  // The first parameter with the hash decides; if its type differs, the search ends with null. The
  // pointer leads into params and dies with the next Reset, so use it at once and don't store it.
  Param* FindParam(int id, ParamType type, bool quiet = false) {
    const AnimatorController* c = Controller();
    if (!c) {
      if (!warnedUnbound && !quiet) {
        Debug::LogWarning("animator on \"" + self.gameObject()->name() + "\" has no controller");
        warnedUnbound = true;
      }
      return nullptr;
    }
    for (std::size_t k = 0; k < params.size(); ++k) {
      if (params[k].hash != id) continue;
      if (params[k].type == type) return &params[k];
      if (!quiet && Warn(id)) {
        Debug::LogWarning("animator on \"" + self.gameObject()->name() + "\": parameter \"" + c->parameters[k].name +
                          "\" is a " + TypeName(params[k].type) + ", not a " + TypeName(type));
      }
      return nullptr;
    }
    if (!quiet && Warn(id)) {
      Debug::LogWarning("animator on \"" + self.gameObject()->name() + "\": controller \"" + c->name() +
                        "\" has no parameter with hash " + std::to_string(id));
    }
    return nullptr;
  }

  // True the first time an id is seen by this animator; a missing parameter and a wrong type share
  // the one warning.
  bool Warn(int id) {
    if (std::find(warnedParams.begin(), warnedParams.end(), id) != warnedParams.end()) return false;
    warnedParams.push_back(id);
    return true;
  }

  // The clip a state plays now, prepared; none (logged once) when missing.
  AnimationClip* ClipOf(int state) {
    const AnimatorController* c = graphOwner.get();
    RuntimeAnimatorController* rc = bound.get();
    if (!c || !rc || state < 0) return nullptr;
    // Resolved anew on each call, so a replacement set on an override controller shows at the next
    // update without rebinding.
    AnimationClip* clip = rc->ResolveClip(c->states[state].clip.get());
    if (!clip) {
      if (FirstMissingClip(*c, state)) {
        Debug::LogWarning("animator controller \"" + c->name() + "\": state \"" + c->states[state].name +
                          "\" has no clip; it holds the pose");
      }
      return nullptr;
    }
    if (!clip->prepared()) clip->Prepare();
    return clip;
  }

  // Needs a bound controller and a valid state. The graph keeps a speed parameter only if it is a
  // Float, so reading f is right: speed 2 with the parameter at 0.5 gives 1.
  float StateSpeed(int state) const {
    const AnimatorController* c = graphOwner.get();
    float s = c->states[state].speed;
    int sp = c->graph().states[state].speedParameter;
    if (sp >= 0) s *= params[sp].f;
    return s;
  }

  void Advance(Playing& p, float dt) {
    AnimationClip* clip = ClipOf(p.state);
    // A state without a clip counts as one second long, so its time still moves and exit times can
    // be reached.
    float length = clip ? clip->length : 1.0f;
    // With dt 0.5, state speed 2 and a clip of 4 seconds, the time grows by 0.25.
    p.normalizedTime += dt * StateSpeed(p.state) / length;
  }

  bool Holds(const AnimatorGraph::Condition& cond) const {
    // An unknown parameter fails for every mode, even IfNot.
    if (cond.parameter < 0) return false;
    const Param& p = params[cond.parameter];
    // Int values are compared as floats, so an Int of 3 is greater than a threshold of 2.5. If and
    // IfNot on a number test whether it is non-zero.
    float v = p.type == ParamType::Float ? p.f : static_cast<float>(p.i);
    bool flag = p.type == ParamType::Bool || p.type == ParamType::Trigger ? p.b : v != 0;
    switch (cond.mode) {
      case AnimatorConditionMode::If: return flag;
      case AnimatorConditionMode::IfNot: return !flag;
      case AnimatorConditionMode::Greater: return v > cond.threshold;
      case AnimatorConditionMode::Less: return v < cond.threshold;
      case AnimatorConditionMode::Equals: return v == cond.threshold;
      case AnimatorConditionMode::NotEqual: return v != cond.threshold;
    }
    return false;
  }

  bool Holds(const AnimatorGraph::Transition& t) const {
    // The time is compared unwrapped, so an exit time of 0.9 is met from 0.9 on, later passes
    // included, and not just once per loop.
    if (t.hasExitTime && current.normalizedTime < t.exitTime) return false;
    for (const auto& cond : t.conditions) {
      if (!Holds(cond)) return false;
    }
    return true;
  }

  // Consumes the triggers this transition tests. Triggers tested only by other transitions stay
  // set.
  void Start(const AnimatorGraph::Transition& t) {
    for (const auto& cond : t.conditions) {
      if (cond.parameter >= 0 && params[cond.parameter].type == ParamType::Trigger) params[cond.parameter].b = false;
    }
    // Switching at once also means that transitionDuration is above zero whenever inTransition is
    // set, which ApplyPose needs for its division.
    if (t.duration <= 0) {
      current = {t.to, t.offset};
      return;
    }
    next = {t.to, t.offset};
    inTransition = true;
    transitionElapsed = 0;
    transitionDuration = t.duration;
  }

  // Starts at most one transition, the first that holds in list order.
  void CheckTransitions() {
    const AnimatorGraph& g = graphOwner->graph();
    for (const auto& t : g.anyState) {
      // Without the state test, an any-state transition whose conditions stay true would restart
      // its own target on every update. A state's own transitions may lead back to itself.
      if (t.to != current.state && Holds(t)) return Start(t);
    }
    for (const auto& t : g.fromState[current.state]) {
      if (Holds(t)) return Start(t);
    }
  }

  // Looks the clip's paths up once and remembers the result, missing bones included. The returned
  // reference is good only until the next Bind, which may erase or move entries.
  const ClipBinding& Bind(AnimationClip* clip) {
    for (const ClipBinding& b : bindings) {
      if (b.clip.get() == clip) return b;
    }
    ClipBinding b;
    b.clip = clip;
    Transform* root = self.transform();
    for (std::size_t k = 0; k < clip->curves.size(); ++k) {
      const std::string& path = clip->curves[k].path;
      Transform* bone = path.empty() || path == "." ? root : root->Find(path);
      if (!bone) {
        if (FirstMissingBone(*clip, path)) {
          Debug::LogWarning("animation clip \"" + clip->name() + "\": no bone \"" + path + "\" below \"" +
                            self.gameObject()->name() + "\"; its curve is skipped");
        }
        continue;
      }
      // Reuses the index another clip gave this bone.
      auto it = std::find_if(bones.begin(), bones.end(), [bone](const Handle<Transform>& h) { return h.get() == bone; });
      int index = static_cast<int>(it - bones.begin());
      if (it == bones.end()) bones.emplace_back(bone);
      b.curves.push_back({index, static_cast<int>(k)});
    }
    std::erase_if(bindings, [](const ClipBinding& old) { return !old.clip; });  // clips since unloaded
    bindings.push_back(std::move(b));
    return bindings.back();
  }

  void Sample(AnimationClip* clip, const Playing& p, std::vector<Quaternion>& rot, std::vector<Vector3>& pos,
              std::vector<std::uint8_t>& mask) {
    if (!clip) return;
    const ClipBinding& b = Bind(clip);
    // Must follow Bind, which may have added bones. New mask entries start at 0.
    rot.resize(bones.size());
    pos.resize(bones.size());
    mask.resize(bones.size());
    float t = clip->ClipTime(p.normalizedTime * clip->length);
    for (const CurveBind& cb : b.curves) {
      const BoneCurve& curve = clip->curves[cb.curve];
      if (!curve.rotationKeys.empty()) {
        rot[cb.bone] = AnimationClip::Sample(curve.rotationKeys, t);
        // Bits are added to what is there, so the caller has to clear the masks first.
        mask[cb.bone] |= 1;
      }
      if (!curve.positionKeys.empty()) {
        pos[cb.bone] = AnimationClip::Sample(curve.positionKeys, t);
        mask[cb.bone] |= 2;
      }
    }
  }

  // Samples both sides, then writes only the channels that at least one clip animates; other bones
  // and channels are left alone.
  void ApplyPose() {
    AnimationClip* a = ClipOf(current.state);
    AnimationClip* b = inTransition ? ClipOf(next.state) : nullptr;
    if (!a && !b) return;
    std::fill(maskA.begin(), maskA.end(), 0);
    std::fill(maskB.begin(), maskB.end(), 0);
    Sample(a, current, rotA, posA, maskA);
    Sample(b, next, rotB, posB, maskB);
    // Binding the second clip may have added bones; both sides cover them all.
    for (auto* m : {&maskA, &maskB}) m->resize(bones.size());
    for (auto* r : {&rotA, &rotB}) r->resize(bones.size());
    for (auto* p : {&posA, &posB}) p->resize(bones.size());
    // With 0.1 of 0.4 seconds elapsed, w is 0.25: a quarter of the way to the next state.
    float w = inTransition ? std::clamp(transitionElapsed / transitionDuration, 0.0f, 1.0f) : 0.0f;
    for (std::size_t k = 0; k < bones.size(); ++k) {
      std::uint8_t ma = maskA[k], mb = maskB[k];
      if (!(ma | mb)) continue;
      Transform* t = bones[k].get();
      // The bone has gone since it was looked up.
      if (!t) continue;
      if ((ma | mb) & 1) t->SetLocalRotation(Mixed(1, ma, mb, rotA[k], rotB[k], t->localRotation(), w, SlerpOf));
      if ((ma | mb) & 2) t->SetLocalPosition(Mixed(2, ma, mb, posA[k], posB[k], t->localPosition(), w, LerpOf));
    }
  }

  void Update(float dt) {
    if (!Controller() || current.state < 0) return;
    if (!std::isfinite(dt)) dt = 0;
    // The animator's speed scales cross-fades as well as clips, while a state's speed affects only
    // its own time.
    dt *= self.speed;
    Advance(current, dt);
    if (inTransition) {
      Advance(next, dt);
      transitionElapsed += dt;
      // With a duration of 0.25 and updates of 0.125, the starting update poses at w = 0, the next
      // at 0.5, and the third makes next current. That state keeps the time it gathered during the
      // fade.
      if (transitionElapsed >= transitionDuration) {
        current = next;
        inTransition = false;
      }
    }
    // Nothing interrupts a running transition, but the update that ends one may start another.
    // Checking before the pose lets a zero-length transition show its new state in this same
    // update.
    if (!inTransition) CheckTransitions();
    ApplyPose();
  }

  // The argument refers to a member of this Impl, so it must be read after Controller(), which may
  // reset it. The reported speed includes the state's speed parameter but not the animator's own
  // speed.
  AnimatorStateInfo Info(const Playing& p) {
    AnimatorStateInfo info;
    const AnimatorController* c = Controller();
    if (!c || p.state < 0) return info;
    const AnimatorGraph::State& gs = c->graph().states[p.state];
    info.shortNameHash = gs.nameHash;
    info.fullPathHash = gs.fullPathHash;
    info.normalizedTime = p.normalizedTime;
    AnimationClip* clip = ClipOf(p.state);
    info.length = clip ? clip->length : 1.0f;
    info.loop = clip && clip->loop;
    info.speed = StateSpeed(p.state);
    return info;
  }
};

Animator::Animator() : impl_(std::make_unique<Impl>(*this)) {}

// Covers destruction while still enabled, which would otherwise leave a dangling pointer in the
// system's list.
Animator::~Animator() {
  if (impl_->system) impl_->system->Remove(this);
}

Animator::Impl& Animator::impl() const { return *impl_; }

// Outside a scene or world there is no system; the animator then moves only through direct Update
// calls.
void Animator::OnEnable() {
  impl().system = animation_detail::AnimationSystem::Of(gameObject()->scene() ? gameObject()->scene()->world() : nullptr);
  if (impl().system) impl().system->Add(this);
}

// Playback is not reset, so enabling again resumes the same state and time.
void Animator::OnDisable() {
  if (impl().system) impl().system->Remove(this);
  impl().system = nullptr;
}

// Falls back to the serialized controller when the override handle is empty.
RuntimeAnimatorController* Animator::runtimeAnimatorController() const {
  if (RuntimeAnimatorController* r = runtime_.get()) return r;
  return controller.get();
}

// A plain controller replaces the setting itself and drops any override. Any other kind is laid
// over it, and null clears both.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* c) {
  if (auto* asset = dynamic_cast<AnimatorController*>(c)) {
    controller = asset;
    runtime_.reset();
    runtimeOwner_.reset();
  } else {
    if (!c) controller.reset();
    runtime_ = c;
    // Empty when no shared_ptr owns the controller; the caller must then keep it alive.
    runtimeOwner_ = c ? c->weak_from_this().lock() : nullptr;
  }
  impl().EnsureBound();
}

void Animator::SetRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> c) {
  SetRuntimeAnimatorController(c.get());
}

// The flag stays set until a transition consumes it, ResetTrigger clears it or the controller is
// bound anew.
void Animator::SetTrigger(int id) {
  if (auto* p = impl().FindParam(id, ParamType::Trigger)) p->b = true;
}
void Animator::ResetTrigger(int id) {
  if (auto* p = impl().FindParam(id, ParamType::Trigger)) p->b = false;
}
void Animator::SetBool(int id, bool value) {
  if (auto* p = impl().FindParam(id, ParamType::Bool)) p->b = value;
}
// A trigger cannot be read here: its type differs, so the result is false with a warning.
bool Animator::GetBool(int id) const {
  auto* p = impl().FindParam(id, ParamType::Bool);
  return p && p->b;
}
void Animator::SetFloat(int id, float value) {
  if (auto* p = impl().FindParam(id, ParamType::Float)) p->f = value;
}
float Animator::GetFloat(int id) const {
  auto* p = impl().FindParam(id, ParamType::Float);
  return p ? p->f : 0.0f;
}
void Animator::SetInteger(int id, int value) {
  if (auto* p = impl().FindParam(id, ParamType::Int)) p->i = value;
}
int Animator::GetInteger(int id) const {
  auto* p = impl().FindParam(id, ParamType::Int);
  return p ? p->i : 0;
}

// Also restarts the state that is already playing. Parameters and waiting triggers are untouched,
// and an unknown hash leaves playback as it was.
void Animator::Play(int stateNameHash, float normalizedTime) {
  Impl& m = impl();
  const AnimatorController* c = m.Controller();
  if (!c) {
    Debug::LogWarning("animator on \"" + gameObject()->name() + "\" has no controller to play");
    return;
  }
  int s = c->FindState(stateNameHash);
  if (s < 0) {
    Debug::LogWarning("animator on \"" + gameObject()->name() + "\": controller \"" + c->name() +
                      "\" has no state with hash " + std::to_string(stateNameHash));
    return;
  }
  // A NaN would survive every later addition to the time, so it becomes 0. A time of 0.5 in a 2
  // second clip starts at 1 second.
  m.current = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.0f};
  m.inTransition = false;
}

void Animator::Update(float deltaTime) { impl().Update(deltaTime); }

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const { return impl().Info(impl().current); }

AnimatorStateInfo Animator::GetNextAnimatorStateInfo() const {
  Impl& m = impl();
  return m.Info(m.inTransition ? m.next : m.current);
}

// Binding first matters because a new graph ends the transition.
bool Animator::IsInTransition() const {
  impl().EnsureBound();
  return impl().inTransition;
}

const std::string& Animator::currentStateName() const {
  // Static, so the returned reference outlives the call. Otherwise it leads into the controller's
  // states and lasts only as long as they are not edited.
  static const std::string none;
  const AnimatorController* c = impl().Controller();
  return c && impl().current.state >= 0 ? c->states[impl().current.state].name : none;
}

// Both lists go together, because the bindings hold indexes into the bones. The next sample of
// each clip fills them again.
void Animator::Rebind() {
  impl().bones.clear();
  impl().bindings.clear();
}

}  // namespace engine
