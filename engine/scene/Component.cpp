/*
 * Ties a component to its object, and keeps a behaviour's enabled flag, idle marks and routines in
 * step with the world that runs it. A behaviour reaches that world through world_, which starts
 * null; until it is set, enabling only records the flag and starting a routine is refused. Changes
 * to the enabled flag and destruction bump stateChanges_, which StateVersion folds into one number
 * that caches can compare.
 */
#include "engine/scene/Component.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

ZV_DEFINE_TYPE(Component)
void Component::Describe(Fields<Component>&) {}

void Component::AttachTo(GameObject* go) {
  gameObject_ = go;
  transform_ = go ? go->transform() : nullptr;
}

ZV_DEFINE_TYPE(Behaviour)
void Behaviour::Describe(Fields<Behaviour>& f) { f.Field("enabled", &Behaviour::enabled_); }

Behaviour::~Behaviour() {
  // Bumped so that answers cached against StateVersion go stale once this behaviour is gone.
  ++stateChanges_;
  for (auto& w : routines_) {
    if (auto s = w.lock()) s->Stop();
  }
  if (world_) world_->OnBehaviourDetached(this);
}

void Behaviour::Update() {
  if (world_) world_->MarkIdle(this, World::kIdleUpdate);
}
void Behaviour::FixedUpdate() {
  if (world_) world_->MarkIdle(this, World::kIdleFixedUpdate);
}
void Behaviour::LateUpdate() {
  if (world_) world_->MarkIdle(this, World::kIdleLateUpdate);
}

std::uint64_t Behaviour::StateVersion() {
  // Each part only grows, so the sum changes whenever one does.
  return stateChanges_ + GameObject::HierarchyEpoch() + GameObject::ComponentsVersions();
}

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && gameObject() && gameObject()->activeInHierarchy() && !destroyCalled_;
}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  ++stateChanges_;
  // On an inactive object only the flag changes, and no life-cycle call follows.
  if (!world_ || !gameObject() || !gameObject()->activeInHierarchy()) return;
  if (enabled) {
    world_->Activate(this);
  } else if (enableCalled_) {
    // Disabling a behaviour keeps its routines; deactivating its object stops them.
    enableCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  if (!world_) {
    Debug::LogError("StartRoutine on " + name() + " outside a running world");
    return {};
  }
  if (!gameObject()->activeInHierarchy()) {
    Debug::LogError("routine could not be started because the object \"" + gameObject()->name() + "\" is inactive");
    return {};
  }
  // Finished routines are dropped before each start, so the list does not grow with every call.
  std::erase_if(routines_, [](const std::weak_ptr<RoutineState>& w) { return w.expired() || w.lock()->done; });
  auto s = world_->routines().Start(std::move(routine), this, &routines_);
  return RoutineHandle(s);
}

void Behaviour::StopRoutine(const RoutineHandle& handle) {
  if (auto s = handle.Lock()) {
    // A handle to another behaviour's routine is ignored.
    if (s->owner == this) s->Stop();
  }
}

void Behaviour::StopAllRoutines() {
  // Walks a copy, so a change to routines_ during Stop cannot break the loop.
  auto list = routines_;
  for (auto& w : list) {
    if (auto s = w.lock()) s->Stop();
  }
  routines_.clear();
}

}  // namespace engine
