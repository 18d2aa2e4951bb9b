/*
 * Builds the bodies that physics tests push around: a floor, balls, boxes and the joint that ties
 * two limbs together. The PhysicsFixture methods create each object in the fixture's own world and
 * return it for the test to adjust, while AddLimbJoint works on objects that already exist.
 * Contacts are read back through ContactLog, whose strings Count tallies.
 */
#include "support/PhysicsScenes.h"

#include <algorithm>

#include "engine/core/Fields.h"

namespace zvtest {

ZV_DEFINE_TYPE(ContactLog)
void ContactLog::Describe(engine::Fields<ContactLog>&) {}

// Compares whole strings, so "enter" does not count "trigger enter"; an event that never came
// gives 0.
int ContactLog::Count(const std::string& e) const {
  return static_cast<int>(std::count(events.begin(), events.end(), e));
}

engine::GameObject* PhysicsFixture::Ground(float y, const char* name) {
  engine::GameObject* g = world.CreateGameObject(name);
  // The box is 1 tall, so its centre goes half a unit down to put the top face at y: for y = 2 it
  // spans 1 to 2. It gets no Rigidbody, unlike Ball and Box.
  g->transform()->SetPosition({0, y - 0.5f, 0});
  g->AddComponent<engine::BoxCollider>()->SetSize({40, 1, 40});
  return g;
}

engine::ConfigurableJoint* AddLimbJoint(engine::GameObject* go, engine::Rigidbody* connected, engine::Vector3 anchor,
                                        LimbLimits limits, engine::JointDrive drive) {
  using engine::ConfigurableJointMotion;
  auto* j = go->AddComponent<engine::ConfigurableJoint>();
  j->SetConnectedBody(connected);
  j->SetAnchor(anchor);
  j->SetXMotion(ConfigurableJointMotion::Locked);
  j->SetYMotion(ConfigurableJointMotion::Locked);
  j->SetZMotion(ConfigurableJointMotion::Locked);
  j->SetAngularXMotion(ConfigurableJointMotion::Limited);
  j->SetAngularYMotion(ConfigurableJointMotion::Limited);
  j->SetAngularZMotion(ConfigurableJointMotion::Limited);
  // Only x takes separate low and high limits; y and z have one number each.
  j->SetLowAngularXLimit({.limit = limits.lowX});
  j->SetHighAngularXLimit({.limit = limits.highX});
  j->SetAngularYLimit({.limit = limits.y});
  j->SetAngularZLimit({.limit = limits.z});
  j->SetSlerpDrive(drive);
  return j;
}

engine::GameObject* PhysicsFixture::Ball(engine::Vector3 at, float radius, float mass, const char* name) {
  engine::GameObject* b = world.CreateGameObject(name);
  b->transform()->SetPosition(at);
  b->AddComponent<engine::SphereCollider>()->SetRadius(radius);
  b->AddComponent<engine::Rigidbody>()->SetMass(mass);
  return b;
}

engine::GameObject* PhysicsFixture::Box(engine::Vector3 at, engine::Vector3 size, float mass, const char* name) {
  engine::GameObject* b = world.CreateGameObject(name);
  b->transform()->SetPosition(at);
  b->AddComponent<engine::BoxCollider>()->SetSize(size);
  b->AddComponent<engine::Rigidbody>()->SetMass(mass);
  return b;
}

}  // namespace zvtest
