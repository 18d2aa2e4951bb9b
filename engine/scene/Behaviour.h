#pragma once
// A component with an enabled flag and the engine's life-cycle calls.
#include <cstdint>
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
  // behaviours on the rigid body's object and on the collider's object. The
  // base ones note that this behaviour leaves the message alone, so the scene
  // neither calls it again nor gathers contact points for it; an override
  // must not call them.
  enum Message : std::uint8_t {
    kCollisionEnter = 1,
    kCollisionStay = 2,
    kCollisionExit = 4,
    kTriggerEnter = 8,
    kTriggerStay = 16,
    kTriggerExit = 32,
  };
  virtual void OnCollisionEnter(const Collision& /*collision*/) { Unheard(kCollisionEnter); }
  virtual void OnCollisionStay(const Collision& /*collision*/) { Unheard(kCollisionStay); }
  virtual void OnCollisionExit(const Collision& /*collision*/) { Unheard(kCollisionExit); }
  virtual void OnTriggerEnter(Collider* /*other*/) { Unheard(kTriggerEnter); }
  virtual void OnTriggerStay(Collider* /*other*/) { Unheard(kTriggerStay); }
  virtual void OnTriggerExit(Collider* /*other*/) { Unheard(kTriggerExit); }
  virtual void OnJointBreak(float /*breakForce*/) {}
  // False once the base handler of `m` ran for this behaviour.
  bool Hears(Message m) const { return !(unheard_ & m); }
  // Changes whenever any behaviour's enabled, destroyed or heard-messages
  // state, any object's activation or parent, or any object's components
  // change: an answer about who hears what holds while it stays the same.
  static std::uint64_t StateVersion();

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
  std::uint8_t unheard_ = 0;  // messages whose base handler ran
  void Unheard(Message m) {
    if (unheard_ & m) return;
    unheard_ |= m;
    ++stateChanges_;
  }
  static inline std::uint64_t stateChanges_ = 0;
  World* world_ = nullptr;
  int worldIndex_ = -1;
  std::vector<std::weak_ptr<RoutineState>> routines_;
};

}  // namespace engine
