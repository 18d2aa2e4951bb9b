#pragma once
// A component with an enabled flag and the engine's life-cycle calls.
#include <memory>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/scene/Component.h"

namespace engine {

class World;
class Collider;
struct Collision;

class Behaviour : public Component {
  ZV_TYPE(Behaviour, Component)

 public:
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Starts a routine that belongs to this behaviour: it runs at once up to
  // its first wait and stops when the object is destroyed or deactivated.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Physics messages, delivered inside a physics scene's Simulate call to the
  // behaviours on the rigid body's object and on the collider's object.
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnTriggerStay(Collider* /*other*/) {}
  virtual void OnTriggerExit(Collider* /*other*/) {}
  virtual void OnJointBreak(float /*breakForce*/) {}

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base ones tell the world they do nothing, so it stops calling them
  // for this behaviour; an override must not call them.
  virtual void Update();
  virtual void FixedUpdate();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class World;
  friend class GameObject;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
  bool startPending_ = false;
  bool destroyCalled_ = false;
  World* world_ = nullptr;
  int worldIndex_ = -1;
  std::vector<std::weak_ptr<RoutineState>> routines_;
};

}  // namespace engine
