/*
 * Owns the scenes, runs the frame and takes objects from creation to destruction. A behaviour is
 * registered by OnBehaviourAttached, woken by Activate, started from a pending list, then called
 * in index order by Frame and RunFixedStep until Retire ends it. Its slot in behaviours_ pairs
 * with the same slot in idle_; a detached one leaves a null slot, so running passes keep their
 * indices, and CompactBehaviours closes the gaps at the end of the frame. Destroy only queues, and
 * the queue is emptied after LateUpdate. Copies are built whole, then placed, and only then woken.
 */
#include "engine/scene/World.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {
World* g_current = nullptr;

template <class F>
void ForEachInSubtree(GameObject* go, F&& f) {
  // Runs on an object before its children, and must not free it, since its transform is read right
  // after.
  f(go);
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) ForEachInSubtree(t->GetChild(i)->gameObject(), f);
}

// A separate list of pointers, so a callback that adds a component does not disturb the caller's
// loop.
std::vector<Behaviour*> BehavioursOf(GameObject* go) {
  std::vector<Behaviour*> out;
  for (auto& c : go->components()) {
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
  }
  return out;
}
}  // namespace

World::World() : routines_(&time_) {
  // Worlds nest: the newest is current, and its destructor hands the place and the time state back
  // to the one before.
  previous_ = g_current;
  g_current = this;
  Time::SetState(&time_);
  activeScene_ = CreateScene("Main");
}

World::~World() {
  tearingDown_ = true;
  // The callbacks run while the objects of all scenes still exist, so OnDestroy can reach others.
  // The extensions go after the scenes, so they are still there while components are destroyed.
  for (auto& s : scenes_) {
    for (auto& root : s->roots_) CallDestroyCallbacks(root.get());
  }
  routines_.StopAll();
  scenes_.clear();
  DestroyExtensions();
  if (g_current == this) {
    g_current = previous_;
    Time::SetState(previous_ ? &previous_->time_ : nullptr);
  }
}

World* World::Current() { return g_current; }

void* World::FindExtension(const void* key) const {
  for (const ExtensionEntry& e : extensions_) {
    if (e.key == key) return e.object.get();
  }
  return nullptr;
}

void World::AddExtension(const void* key, void* object, void (*destroy)(void*)) {
  extensions_.push_back({key, {object, destroy}});
}

void World::DestroyExtensions() {
  // Out of the list before it goes: its destructor may look up the others,
  // or even make one, which then goes too.
  while (!extensions_.empty()) {
    ExtensionEntry last = std::move(extensions_.back());
    extensions_.pop_back();
    last.object.reset();
  }
}

void World::SetActiveScene(Scene* scene) {
  // A null scene or one of another world is ignored, and the active scene stays.
  if (scene && scene->world() == this) activeScene_ = scene;
}

Scene* World::CreateScene(const std::string& name) {
  auto s = std::make_unique<Scene>(this, name);
  s->SetHandle(nextSceneHandle_++);
  // Stays valid as scenes_ grows, because the vector holds pointers to the scenes, not the scenes
  // themselves.
  Scene* raw = s.get();
  scenes_.push_back(std::move(s));
  return raw;
}

Scene* World::FindScene(const std::string& name) const {
  for (auto& s : scenes_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

void World::UnloadScene(Scene* scene) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [scene](auto& s) { return s.get() == scene; });
  if (it == scenes_.end()) return;
  for (auto& root : scene->roots_) CallDestroyCallbacks(root.get());
  // The scene leaves the list and stops being active before it is freed, so destructors cannot
  // find it there.
  std::unique_ptr<Scene> owned = std::move(*it);
  scenes_.erase(it);
  // With no scene left this is null, and CreateGameObject or AdoptRoot then makes a new "Main".
  if (activeScene_ == scene) activeScene_ = scenes_.empty() ? nullptr : scenes_.front().get();
  owned.reset();
}

// Moves the root to a scene of its own, made on first use, so unloading its former scene no longer
// reaches it. An object with no scene, or one already there, is left alone.
void World::DontDestroyOnLoad(GameObject* root) {
  if (!root || root->transform()->parent()) {
    Debug::LogWarning("DontDestroyOnLoad takes a root object");
    return;
  }
  Scene* from = root->scene_;
  Scene* to = FindScene(kDontDestroyOnLoadScene);
  if (!to) to = CreateScene(kDontDestroyOnLoadScene);
  if (!from || from == to) return;
  auto it = std::find_if(from->roots_.begin(), from->roots_.end(), [root](auto& r) { return r.get() == root; });
  if (it == from->roots_.end()) return;
  to->roots_.push_back(std::move(*it));
  from->roots_.erase(it);
  ForEachInSubtree(root, [to](GameObject* g) { g->scene_ = to; });
  GameObject::HierarchyChanged();
}

GameObject* World::CreateGameObject(const std::string& name, Transform* parent) {
  auto go = std::make_unique<GameObject>(name);
  GameObject* raw = go.get();
  if (parent) {
    // A child takes its parent's scene, whichever scene is active. Its local pose is the default,
    // so it sits at the parent's origin.
    raw->scene_ = parent->gameObject()->scene_;
    raw->transform_->parent_ = parent;
    ++Transform::parentOrScaleChanges_;
    GameObject::HierarchyChanged();
    parent->children_.push_back(std::move(go));
  } else {
    if (!activeScene_) activeScene_ = CreateScene("Main");
    raw->scene_ = activeScene_;
    activeScene_->roots_.push_back(std::move(go));
  }
  return raw;
}

void World::OnBehaviourAttached(Behaviour* b) {
  // Makes a second registration harmless; another slot would mean two calls per frame.
  if (b->world_ == this) return;
  b->world_ = this;
  b->worldIndex_ = static_cast<int>(behaviours_.size());
  behaviours_.push_back(b);
  // No bits set: the behaviour is visited in each phase until MarkIdle rules one out.
  idle_.push_back(0);
}

void World::MarkIdle(const Behaviour* b, IdlePhase phase) {
  const auto i = static_cast<std::size_t>(b->worldIndex_);
  // Writes only if the slot still holds this behaviour, so a stale index cannot silence another
  // one.
  if (b->world_ == this && i < behaviours_.size() && behaviours_[i] == b) idle_[i] |= phase;
}

void World::OnBehaviourDetached(Behaviour* b) {
  if (b->worldIndex_ >= 0 && b->worldIndex_ < static_cast<int>(behaviours_.size()) &&
      behaviours_[b->worldIndex_] == b) {
    // Emptied, not erased: erasing would shift the slots under a running pass and make the
    // worldIndex_ of later behaviours wrong.
    behaviours_[b->worldIndex_] = nullptr;
    idle_[static_cast<std::size_t>(b->worldIndex_)] = 0;
    behavioursDirty_ = true;
  }
  for (auto& p : pendingStarts_) {
    if (p == b) p = nullptr;
  }
  b->world_ = nullptr;
  b->worldIndex_ = -1;
}

// Brings a behaviour as far as its state allows: Awake once in its life if its object is active,
// even when it is itself disabled, then OnEnable, then a place in the queue for Start. Each flag
// is set before its callback, so a callback that leads back here does not run it twice.
void World::Activate(Behaviour* b) {
  if (!b->gameObject()->activeInHierarchy() || b->destroyCalled_) return;
  if (!b->awoken_) {
    b->awoken_ = true;
    b->Awake();
    if (!b->gameObject()->activeInHierarchy()) return;  // Awake may deactivate its object
  }
  if (b->enabled_ && !b->enableCalled_) {
    b->enableCalled_ = true;
    b->OnEnable();
    // Start comes once, so a behaviour enabled again after it, or while still waiting, is not
    // queued again.
    if (!b->started_ && !b->startPending_) {
      b->startPending_ = true;
      pendingStarts_.push_back(b);
    }
  }
}

// OnDisable runs only to match an earlier OnEnable, but routines are stopped either way. A pending
// Start keeps its place in the queue.
void World::Deactivate(Behaviour* b) {
  if (b->enableCalled_) {
    b->enableCalled_ = false;
    b->OnDisable();
  }
  b->StopAllRoutines();
}

void World::ApplyHierarchyActivation(GameObject* root, bool wasActive) {
  bool now = root->activeInHierarchy();
  if (now == wasActive) return;
  // Below the root, an object inactive itself stays inactive either way.
  std::vector<GameObject*> order;
  // The list is complete before the first callback, so callbacks that alter the hierarchy do not
  // upset the walk.
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    // The root is exempt because when it has just been switched off it is inactive itself, yet its
    // subtree must still be told.
    if (go != root && !go->activeSelf()) continue;
    order.push_back(go);
    Transform* t = go->transform();
    // Pushed last to first, so they come off the stack first to last, giving parent-first order.
    for (int i = t->childCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i)->gameObject());
  }
  for (GameObject* go : order) {
    for (Behaviour* b : BehavioursOf(go)) {
      if (now) {
        Activate(b);
      } else {
        Deactivate(b);
      }
    }
  }
}

void World::RunPendingStarts() {
  // Start may create objects whose Start is due as well.
  for (int guard = 0; guard < 64 && !pendingStarts_.empty(); ++guard) {
    std::vector<Behaviour*> list;
    // Takes the queue away, so a Start that queues more adds to a fresh list and not to the one
    // being walked.
    list.swap(pendingStarts_);
    std::vector<Behaviour*> keep;
    bool progressed = false;
    for (Behaviour* b : list) {
      if (!b || b->started_) continue;
      if (!b->isActiveAndEnabled()) {
        // Not active now, so it waits for a later call; startPending_ stays true, which keeps
        // Activate from queueing it twice.
        keep.push_back(b);
        continue;
      }
      b->started_ = true;
      b->startPending_ = false;
      progressed = true;
      b->Start();
    }
    // Those still waiting go ahead of any queued during this round, which keeps the order of
    // arrival.
    pendingStarts_.insert(pendingStarts_.begin(), keep.begin(), keep.end());
    // With only inactive behaviours left, further rounds would find the same list again.
    if (!progressed) break;
  }
}

std::size_t World::BehaviourCount() const {
  // Skips the null slots that detached behaviours leave until the next compaction.
  return static_cast<std::size_t>(std::count_if(behaviours_.begin(), behaviours_.end(), [](Behaviour* b) { return b; }));
}

namespace {

// The first index from `i` on, below `n`, whose `phase` bit is clear (or n).
// Eight bytes at a time: most of a scene's behaviours (parts, sounds) have
// no frame calls of their own.
std::size_t NextAwake(const std::vector<std::uint8_t>& idle, std::size_t i, std::size_t n, std::uint8_t phase) {
  // The multiplication copies the phase bit into each of the eight bytes: a phase of 4 gives
  // 0x0404040404040404. As the bytes are equal, byte order does not matter.
  const std::uint64_t all = 0x0101010101010101ull * phase;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, idle.data() + i, sizeof word);
    // One clear bit among the eight is enough to stop; the byte loop below then finds which it is,
    // and also handles a tail shorter than eight.
    if ((word & all) != all) break;
    i += 8;
  }
  while (i < n && (idle[i] & phase)) ++i;
  return i;
}

}  // namespace

void World::RunFixedStep() {
  time_.inFixedStep = true;
  RunPendingStarts();
  // Fixed for the pass: behaviours attached during it get their first FixedUpdate in a later step.
  std::size_t n = behaviours_.size();
  for (std::size_t i = NextAwake(idle_, 0, n, kIdleFixedUpdate); i < n; i = NextAwake(idle_, i + 1, n, kIdleFixedUpdate)) {
    Behaviour* b = behaviours_[i];
    // Null if detached since the pass began; the state is checked at each turn because an earlier
    // call may have disabled it.
    if (b && b->started_ && b->isActiveAndEnabled()) b->FixedUpdate();
  }
  RunHooks(FramePhase::FixedStep);
  // Moves on after FixedUpdate and the hooks, so those see the time at the start of the step and
  // the resumed routines see its end.
  time_.fixedTime += time_.fixedDeltaTime;
  ++time_.fixedStepCount;
  routines_.ResumeAfterFixedStep();
  time_.inFixedStep = false;
}

void World::Frame(float unscaledDelta) {
  ++time_.frameCount;
  // While capturing, each frame lasts a set time however long it really took: a rate of 25 gives
  // 0.04 s.
  float u = time_.captureFramerate > 0 ? 1.0f / static_cast<float>(time_.captureFramerate) : unscaledDelta;
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as well as negative
  // values.
  if (!(u >= 0.0f)) u = 0.0f;
  u = std::min(u, time_.maximumDeltaTime);
  time_.unscaledDeltaTime = u;
  time_.deltaTime = u * time_.timeScale;
  time_.unscaledTime += u;
  // Takes the delta as passed in, without the capture rate or the cap, so it can run ahead of
  // unscaledTime.
  time_.realtimeSinceStartup += unscaledDelta > 0 ? unscaledDelta : 0;
  time_.time += time_.deltaTime;

  RunPendingStarts();
  time_.fixedAccumulator += time_.deltaTime;
  // Allow for rounding so that a frame of exactly one step runs one step.
  const double step = time_.fixedDeltaTime;
  int steps = 0;
  // With a step of 0.02 and 0.05 due, two steps run and 0.01 is carried to the next frame. A time
  // scale of 0 adds nothing, so no new steps fall due.
  while (time_.fixedAccumulator >= step * (1.0 - 1e-6) && !Time::stopRequested()) {
    if (steps == Time::kMaxFixedStepsPerFrame) {
      if (!time_.warnedStepCap) {
        time_.warnedStepCap = true;
        Debug::LogWarning("more than " + std::to_string(Time::kMaxFixedStepsPerFrame) +
                          " fixed steps fell due in one frame (step " + std::to_string(step) +
                          " s); the rest of the time is dropped (said once)");
      }
      // Dropping the backlog keeps a slow frame from causing more steps, and so a slower one, next
      // time.
      time_.fixedAccumulator = 0;
      break;
    }
    time_.fixedAccumulator -= step;
    RunFixedStep();
    ++steps;
  }
  // The rounding allowance can take a step slightly early and leave a tiny negative rest.
  if (time_.fixedAccumulator < 0) time_.fixedAccumulator = 0;

  RunHooks(FramePhase::PointerEvents);

  // The fixed steps and pointer hooks may have made objects; their Start must run before their
  // first Update.
  RunPendingStarts();
  std::size_t n = behaviours_.size();
  for (std::size_t i = NextAwake(idle_, 0, n, kIdleUpdate); i < n; i = NextAwake(idle_, i + 1, n, kIdleUpdate)) {
    Behaviour* b = behaviours_[i];
    if (b && b->started_ && b->isActiveAndEnabled()) b->Update();
  }
  routines_.ResumeAfterUpdate();
  RunHooks(FramePhase::Animation);

  RunPendingStarts();
  // Read again, so behaviours added during Update and started just above get LateUpdate in this
  // same frame.
  n = behaviours_.size();
  for (std::size_t i = NextAwake(idle_, 0, n, kIdleLateUpdate); i < n; i = NextAwake(idle_, i + 1, n, kIdleLateUpdate)) {
    Behaviour* b = behaviours_[i];
    if (b && b->started_ && b->isActiveAndEnabled()) b->LateUpdate();
  }

  // After the last behaviour pass and before rendering, so objects destroyed this frame are not
  // drawn in it.
  ProcessDestroyQueue();
  RunHooks(FramePhase::EndOfFrame);
  RunHooks(FramePhase::Render);
  // Safe for indices only here, when no pass of this frame is still walking the list.
  CompactBehaviours();
}

void World::CompactBehaviours() {
  if (!behavioursDirty_) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < behaviours_.size(); ++i) {
    if (!behaviours_[i]) continue;
    // Slides the entries down in order: [A, null, B] becomes [A, B], and B's worldIndex_ goes from
    // 2 to 1. The idle bits must move along, or they would apply to another behaviour.
    behaviours_[kept] = behaviours_[i];
    idle_[kept] = idle_[i];
    behaviours_[kept]->worldIndex_ = static_cast<int>(kept);
    ++kept;
  }
  behaviours_.resize(kept);
  idle_.resize(kept);
  behavioursDirty_ = false;
}

int World::AddPhaseHook(FramePhase phase, std::function<void()> hook) {
  int id = nextHookId_++;
  hooks_.push_back({id, phase, std::move(hook)});
  return id;
}

void World::RemovePhaseHook(int id) {
  for (Hook& h : hooks_) {
    if (h.id == id) h.fn = nullptr;  // erased after any run in progress
  }
  // The count covers nested runs too; erasing while one is going would shift the hooks under its
  // index.
  if (runningHooks_ == 0) std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void World::RunHooks(FramePhase phase) {
  // By index, without a copy each phase: a hook may add hooks (they run from
  // the next time) or remove them (they are skipped).
  ++runningHooks_;
  // Hooks added during the run lie beyond this count and wait for the next one.
  std::size_t n = hooks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (hooks_[i].phase == phase && hooks_[i].fn) {
      auto fn = hooks_[i].fn;  // the vector may grow under the call
      fn();
    }
  }
  if (--runningHooks_ == 0) std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

namespace {
// Returns true, after logging why, for whatever may not be destroyed. What passes is a live
// GameObject or a component other than a Transform on one, and the casts in the callers rely on
// that.
bool RefuseDestroy(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (!go->IsLive()) {
      Debug::LogError("destroying a template or asset (\"" + go->name() + "\") is not permitted");
      return true;
    }
    return false;
  }
  if (auto* c = dynamic_cast<Component*>(object)) {
    if (dynamic_cast<Transform*>(c)) {
      Debug::LogError("a Transform cannot be destroyed; destroy its object instead");
      return true;
    }
    if (!c->gameObject() || !c->gameObject()->IsLive()) {
      Debug::LogError("destroying a component of a template or asset is not permitted");
      return true;
    }
    return false;
  }
  Debug::LogError("destroying asset \"" + object->name() + "\" is not permitted");
  return true;
}
}  // namespace

void World::Destroy(Object* object) {
  if (!object || RefuseDestroy(object)) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    // The flag keeps an object from being queued twice, however often it is destroyed in a frame.
    if (go->destroyScheduled_) return;
    go->destroyScheduled_ = true;
  } else {
    auto* c = static_cast<Component*>(object);
    if (c->IsDestroyScheduled()) return;
    c->MarkDestroyScheduled();
  }
  // Queued as a handle, so an entry whose object goes earlier, say along with its parent, reads as
  // null and is skipped.
  pendingDestroy_.emplace_back(object);
}

void World::Destroy(Object* object, float delaySeconds) {
  if (!object) return;
  // Zero, negative and NaN delays all go to the ordinary queue, which is emptied at the end of the
  // frame.
  if (!(delaySeconds > 0)) {
    Destroy(object);
    return;
  }
  // Measured in scaled time, so a time scale of 0 holds it back. Whether the object may be
  // destroyed is checked only when it falls due.
  timedDestroy_.push_back({Handle<Object>(object), time_.time + delaySeconds});
}

void World::DestroyImmediate(Object* object) {
  if (!object || RefuseDestroy(object)) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyNow(go);
  } else {
    DestroyComponentNow(static_cast<Component*>(object));
  }
}

void World::ProcessDestroyQueue() {
  if (!timedDestroy_.empty()) {
    // Due on the first frame at or after the time, as seconds waits are.
    std::erase_if(timedDestroy_, [this](const TimedDestroy& t) {
      if (!t.object) return true;
      if (time_.time + 1e-6 < t.due) return false;
      // Goes into the queue emptied just below, so a timed object is gone in the frame it falls
      // due.
      Destroy(t.object.get());
      return true;
    });
  }
  // OnDestroy may destroy more; those go in the same end of frame.
  while (!pendingDestroy_.empty()) {
    std::vector<Handle<Object>> list;
    // OnDestroy may add to the queue, so the round works on its own list and the loop runs until
    // nothing new arrives.
    list.swap(pendingDestroy_);
    for (auto& h : list) {
      Object* o = h.get();
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o)) {
        DestroyNow(go);
      } else {
        DestroyComponentNow(static_cast<Component*>(o));
      }
    }
  }
}

// Ends a behaviour in a fixed order: OnDisable if it was enabled, its routines, then OnDestroy. A
// second call finds the flags set and repeats neither callback.
void World::Retire(Behaviour* b) {
  if (b->enableCalled_) {
    b->enableCalled_ = false;
    b->OnDisable();
  }
  b->StopAllRoutines();
  // Only a behaviour that woke hears of its end.
  if (b->awoken_ && !b->destroyCalled_) {
    b->destroyCalled_ = true;
    b->OnDestroy();
  }
  // Set even for one that never woke, so that Activate will not wake it afterwards.
  b->destroyCalled_ = true;
  ++Behaviour::stateChanges_;
}

void World::CallDestroyCallbacks(GameObject* go) {
  ForEachInSubtree(go, [this](GameObject* g) {
    for (Behaviour* b : BehavioursOf(g)) Retire(b);
  });
}

void World::DestroyNow(GameObject* go) {
  // The whole subtree hears of its end, parents first, while it is still linked together.
  CallDestroyCallbacks(go);
  Handle<GameObject> alive(go);
  if (!alive) return;  // a callback destroyed it already
  // Dropping the owning pointer frees the object, and its descendants with it.
  Transform::TakeFromOwner(go).reset();
}

void World::DestroyComponentNow(Component* c) {
  if (auto* b = dynamic_cast<Behaviour*>(c)) Retire(b);
  Handle<Component> alive(c);
  if (alive && c->gameObject()) c->gameObject()->RemoveComponentNow(c);
}

// ---- copies -----------------------------------------------------------------

namespace {

struct CloneState {
  // From each source object, Transform and component to its copy.
  std::unordered_map<const Object*, Object*> map;
  std::vector<std::pair<const Component*, Component*>> components;
};

// Builds the tree of objects and components without their fields. A field may refer to something
// later in the tree, so CopyFields has to wait until the map is complete.
std::unique_ptr<GameObject> CloneObjects(const GameObject* src, CloneState& st) {
  auto dst = std::make_unique<GameObject>(src->name());
  dst->SetActive(src->activeSelf());
  dst->SetLayer(src->layer());
  Transform* dt = dst->transform();
  const Transform* stf = src->transform();
  // Transform describes no fields of its own, so CopyFields would not carry the pose over.
  dt->SetLocalPosition(stf->localPosition());
  dt->SetLocalRotation(stf->localRotation());
  dt->SetLocalScale(stf->localScale());
  st.map[src] = dst.get();
  st.map[stf] = dt;
  st.components.emplace_back(stf, dt);
  for (auto& c : src->components()) {
    // The new object already has its Transform; creating one here would give it two.
    if (c.get() == stf) continue;
    const TypeInfo& type = c->GetType();
    // A type that cannot be created is left out with an error, and the rest of the object is still
    // copied.
    if (!type.create) {
      Debug::LogError("component \"" + type.name + "\" on \"" + src->name() + "\" cannot be copied");
      continue;
    }
    std::unique_ptr<Component> nc(static_cast<Component*>(type.create()));
    Component* raw = nc.get();
    raw->AttachTo(dst.get());
    // Added without life cycle; the caller starts it once the copy is placed.
    dst->AddComponentUnstarted(std::move(nc));
    st.map[c.get()] = raw;
    st.components.emplace_back(c.get(), raw);
  }
  for (int i = 0; i < stf->childCount(); ++i) {
    auto child = CloneObjects(stf->GetChild(i)->gameObject(), st);
    // Adopted as the last child each time, which keeps the order of the siblings.
    dt->AdoptChild(std::move(child));
  }
  return dst;
}

void CopyFields(CloneState& st) {
  CopyContext ctx;
  // Gives each field's copy the map, through which a reference inside the source tree can be
  // matched to its counterpart in the copy.
  ctx.remap = &st.map;
  for (auto& [src, dst] : st.components) {
    for (const FieldInfo* f : src->GetType().AllFields()) {
      f->copy(static_cast<Object*>(dst), static_cast<const Object*>(src), ctx);
    }
    dst->CopyExtra(*src, ctx);
  }
}

}  // namespace

// The copy has no scene and none of its behaviours has been woken; the caller owns it.
std::unique_ptr<GameObject> CloneTemplate(const GameObject* original) {
  if (!original) return nullptr;
  CloneState st;
  auto copy = CloneObjects(original, st);
  CopyFields(st);
  return copy;
}

namespace detail {

GameObject* InstantiateWith(const GameObject* original, Transform* parent, bool worldPositionStays,
                            const Vector3* position, const Quaternion* rotation, const Component* component,
                            Component** componentCopy) {
  if (!original) {
    Debug::LogError("the object to copy is none");
    return nullptr;
  }
  CloneState st;
  auto copy = CloneObjects(original, st);
  CopyFields(st);
  GameObject* raw = copy.get();
  if (componentCopy) {
    // Finds the counterpart of one given component, or null if that component could not be copied.
    auto it = st.map.find(component);
    *componentCopy = it == st.map.end() ? nullptr : static_cast<Component*>(it->second);
  }

  World* world = World::Current();
  if (parent && !parent->gameObject()->IsLive()) {
    // A copy under a template is a template itself.
    parent->AdoptChild(std::move(copy));
    return raw;
  }
  if (!world) {
    Debug::LogError("no running world to place a copy of \"" + original->name() + "\" in");
    return nullptr;
  }
  if (parent) {
    parent->AdoptChild(std::move(copy));
  } else {
    world->AdoptRoot(std::move(copy));
  }
  Transform* t = raw->transform();
  if (position) {
    // The position is in world space, so it can be set only once the copy has its parent.
    t->SetPosition(*position);
    t->SetRotation(rotation ? *rotation : Quaternion::identity());
  } else if (parent && worldPositionStays) {
    // Takes over the original's world pose. World scale 2 under a parent of scale 4 becomes a
    // local 0.5, and a zero parent scale gives 0. In the remaining case the copied local pose
    // simply stands.
    const Transform* ot = original->transform();
    t->SetPosition(ot->position());
    t->SetRotation(ot->rotation());
    Vector3 ps = parent->lossyScale();
    Vector3 ws = ot->lossyScale();
    auto d = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    t->SetLocalScale({d(ws.x, ps.x), d(ws.y, ps.y), d(ws.z, ps.z)});
  }
  // Last, so that Awake already sees the final place and pose.
  world->StartLifeCycle(raw);
  return raw;
}

}  // namespace detail

void World::AdoptRoot(std::unique_ptr<GameObject> go) {
  if (!activeScene_) activeScene_ = CreateScene("Main");
  ForEachInSubtree(go.get(), [this](GameObject* g) { g->scene_ = activeScene_; });
  go->transform_->parent_ = nullptr;
  ++Transform::parentOrScaleChanges_;
  GameObject::HierarchyChanged();
  activeScene_->roots_.push_back(std::move(go));
}

void World::StartLifeCycle(GameObject* root) {
  // Every copy is in place and every field set before the first Awake.
  ForEachInSubtree(root, [this](GameObject* g) {
    for (Behaviour* b : BehavioursOf(g)) OnBehaviourAttached(b);
  });
  std::vector<GameObject*> order;
  // Listed before the first Awake, which may add or move objects.
  ForEachInSubtree(root, [&order](GameObject* g) { order.push_back(g); });
  for (GameObject* g : order) {
    // Asked at each object's turn, as an earlier Awake may have switched it off.
    if (!g->activeInHierarchy()) continue;
    for (Behaviour* b : BehavioursOf(g)) Activate(b);
  }
}

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
  return detail::InstantiateWith(original, parent, worldPositionStays, nullptr, nullptr, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
  // With a position given, worldPositionStays is not looked at, so false stands for nothing here.
  return detail::InstantiateWith(original, parent, false, &position, &rotation, nullptr, nullptr);
}

void Destroy(Object* object) {
  // Acts on the current world, the newest one still alive in the usual nesting. Without a world, a
  // null object passes silently and anything else logs an error.
  if (World* w = World::Current()) {
    w->Destroy(object);
  } else if (object) {
    Debug::LogError("Destroy outside a running world");
  }
}

void Destroy(Object* object, float delaySeconds) {
  if (World* w = World::Current()) {
    w->Destroy(object, delaySeconds);
  } else if (object) {
    Debug::LogError("Destroy outside a running world");
  }
}

void DestroyImmediate(Object* object) {
  if (World* w = World::Current()) {
    w->DestroyImmediate(object);
  } else if (object) {
    Debug::LogError("DestroyImmediate outside a running world");
  }
}

}  // namespace engine
