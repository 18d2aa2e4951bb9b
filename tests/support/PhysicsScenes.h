/*
 * Gives tests a world they can step by hand and a component that remembers what the physics told
 * it. A test builds objects through PhysicsFixture, adds a ContactLog to one, calls Step and then
 * reads the log.
 */
#pragma once
// Small scenes for the physics tests.
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace zvtest {

// A limb's joint: held in place, turning within its limits (degrees), pulled by `drive`.
struct LimbLimits {
  float lowX, highX, y, z;
};
engine::ConfigurableJoint* AddLimbJoint(engine::GameObject* go, engine::Rigidbody* connected, engine::Vector3 anchor,
                                        LimbLimits limits, engine::JointDrive drive);

// Records the physics messages its object receives.
class ContactLog : public engine::Behaviour {
  ZV_TYPE(ContactLog, engine::Behaviour)

 public:
  // One entry per callback, in order of arrival. The two vectors below grow only for their own
  // kind, so indexes differ: after "enter", "trigger enter", "exit", the exit's collision is
  // collisions[1], not collisions[2].
  std::vector<std::string> events;
  std::vector<engine::Collision> collisions;
  std::vector<engine::Collider*> triggers;
  // Stays -1 until a joint breaks; a later break overwrites the earlier force.
  float brokenAt = -1;
  void OnCollisionEnter(const engine::Collision& c) override { Add("enter", &c); }
  void OnCollisionStay(const engine::Collision& c) override { Add("stay", &c); }
  void OnCollisionExit(const engine::Collision& c) override { Add("exit", &c); }
  void OnTriggerEnter(engine::Collider* o) override { AddTrigger("trigger enter", o); }
  void OnTriggerStay(engine::Collider* o) override { AddTrigger("trigger stay", o); }
  void OnTriggerExit(engine::Collider* o) override { AddTrigger("trigger exit", o); }
  void OnJointBreak(float f) override {
    events.push_back("break");
    brokenAt = f;
  }
  int Count(const std::string& e) const;

 private:
  void Add(const char* what, const engine::Collision* c) {
    events.push_back(what);
    // Copied, because the callback only lends a reference.
    collisions.push_back(*c);
  }
  void AddTrigger(const char* what, engine::Collider* o) {
    events.push_back(what);
    triggers.push_back(o);
  }
};

struct PhysicsFixture {
  engine::World world;
  // Initialised after world, as members follow declaration order. Main() is dereferenced at once,
  // so it has to be non-null by then.
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  static constexpr float kStep = 1.0f / 120.0f;

  engine::GameObject* Ground(float y = 0, const char* name = "Ground");
  engine::GameObject* Ball(engine::Vector3 at, float radius = 0.25f, float mass = 1.0f, const char* name = "Ball");
  engine::GameObject* Box(engine::Vector3 at, engine::Vector3 size, float mass, const char* name = "Box");
  // Step(120) simulates one second.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) physics.Simulate(kStep);
  }
};

}  // namespace zvtest
