#pragma once
// A small active ragdoll for the tests: a hip with a head, a two-bone arm and a
// leg, as an animated copy of plain transforms and a physics copy of rigid
// bodies on slerp-driven joints. Gravity is off unless asked, so forces show
// as clean velocity changes.
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"
#include "game/combat/HitInfo.h"
#include "game/combat/Projectile017.h"
#include "game/enemy/EnemyBase.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ReactiveRagdollPart.h"
#include "support/PhysicsScenes.h"

namespace zvtest {

// Keeps what its body and parts tell it.
class BodyWatcher : public game::EnemyBase {
 public:
  std::vector<float> damages;
  std::vector<game::HitInfo> hits;
  std::vector<engine::Vector3> targets;  // LookAtTarget points
  int lookAtCamera = 0, scaredBegun = 0, scaredEnded = 0;
  void OnReceiveDamage(float damage, const game::HitInfo& hit) override {
    damages.push_back(damage);
    hits.push_back(hit);
  }
  void LookAtCamera() override { ++lookAtCamera; }
  void LookAtTarget(engine::Vector3 point) override { targets.push_back(point); }
  void BeginScaredEyes() override { ++scaredBegun; }
  void EndScaredEyes() override { ++scaredEnded; }
};

// A weapon's hit on a part of that type.
inline game::HitInfo WeaponHit(game::PartType type, engine::Vector3 point = {}) {
  game::HitInfo hit;
  hit.PartType = type;
  hit.Point = point;
  hit.ByWeapon = true;
  return hit;
}

// A collision as the physics reports it to a part: one contact with an upward
// normal at `point`, and the impulse given.
inline engine::Collision Impact(engine::GameObject* other, engine::Vector3 impulse, engine::Vector3 point = {}) {
  engine::Collision c;
  c.collider = other ? other->GetComponent<engine::Collider>() : nullptr;
  c.gameObject = other;
  c.transform = other ? other->transform() : nullptr;
  c.impulse = impulse;
  c.contacts.push_back({point, engine::Vector3::up(), 0, nullptr, c.collider});
  return c;
}

template <class Body, class Part = game::ActiveRagdollPart023>
struct ReactiveRig : PhysicsFixture {
  engine::GameObject* root = nullptr;
  Body* body = nullptr;
  BodyWatcher* enemy = nullptr;
  // Animated copy.
  Part* aHip = nullptr;
  Part* aHead = nullptr;
  Part* aArm = nullptr;
  Part* aHand = nullptr;
  Part* aLeg = nullptr;
  // Physics copy.
  Part* hip = nullptr;
  Part* head = nullptr;
  Part* arm = nullptr;
  Part* hand = nullptr;
  Part* leg = nullptr;

  explicit ReactiveRig(bool gravity = false, float spring = 1000, float damper = 20) {
    root = world.CreateGameObject("Enemy");
    enemy = static_cast<BodyWatcher*>(root->AddComponent(std::unique_ptr<engine::Component>(new BodyWatcher())));
    body = root->AddComponent<Body>();

    auto* animated = world.CreateGameObject("Animated", root->transform());
    aHip = Bone(animated->transform(), "Hip", {0, 1, 0}, game::PartType::Hip);
    aHead = Bone(aHip->transform(), "Head", {0, 0.6f, 0}, game::PartType::Head);
    aArm = Bone(aHip->transform(), "Arm", {0.3f, 0.4f, 0}, game::PartType::RightArm);
    aHand = Bone(aArm->transform(), "Hand", {0.3f, 0, 0}, game::PartType::RightArm);
    aLeg = Bone(aHip->transform(), "Leg", {0, -0.5f, 0}, game::PartType::RightLeg);

    auto* physicsRoot = world.CreateGameObject("Physics", root->transform());
    hip = Bone(physicsRoot->transform(), "Hip", {0, 1, 0}, game::PartType::Hip);
    Solid(hip, 0.15f, 4, gravity);
    head = Bone(hip->transform(), "Head", {0, 0.6f, 0}, game::PartType::Head);
    Solid(head, 0.12f, 1, gravity);
    Drive(head, hip, spring, damper);
    arm = Bone(hip->transform(), "Arm", {0.3f, 0.4f, 0}, game::PartType::RightArm);
    Solid(arm, 0.05f, 1, gravity);
    Drive(arm, hip, spring, damper);
    hand = Bone(arm->transform(), "Hand", {0.3f, 0, 0}, game::PartType::RightArm);
    Solid(hand, 0.05f, 0.5f, gravity);
    Drive(hand, arm, spring, damper);
    leg = Bone(hip->transform(), "Leg", {0, -0.5f, 0}, game::PartType::RightLeg);
    Solid(leg, 0.06f, 2, gravity);
    Drive(leg, hip, spring, damper);

    if constexpr (requires { body->animatedRagdollRoot; }) {
      body->animatedRagdollRoot = aHip;
      body->physicsRagdollRoot = hip;
      body->head = head;
      body->neck = aHead;
    } else {  // the plain bodies list their parts
      body->animatedRagdollParts = {aHip, aHead, aArm, aHand, aLeg};
      body->physicsRagdollParts = {hip, head, arm, hand, leg};
    }
    physics.Simulate(kStep);  // the bodies exist from here on
  }

  Part* Bone(engine::Transform* parent, const char* name, engine::Vector3 local, game::PartType type) {
    auto* go = world.CreateGameObject(name, parent);
    go->transform()->SetLocalPosition(local);
    auto* part = go->AddComponent<Part>();
    part->partType = type;
    return part;
  }
  static void Solid(Part* part, float radius, float mass, bool gravity) {
    part->gameObject()->template AddComponent<engine::SphereCollider>()->SetRadius(radius);
    auto* rb = part->gameObject()->template AddComponent<engine::Rigidbody>();
    rb->SetMass(mass);
    rb->SetUseGravity(gravity);
  }
  static void Drive(Part* part, Part* parent, float spring, float damper) {
    auto* joint = part->gameObject()->template AddComponent<engine::ConfigurableJoint>();
    joint->SetConnectedBody(parent->gameObject()->template GetComponent<engine::Rigidbody>());
    joint->SetXMotion(engine::ConfigurableJointMotion::Locked);
    joint->SetYMotion(engine::ConfigurableJointMotion::Locked);
    joint->SetZMotion(engine::ConfigurableJointMotion::Locked);
    joint->SetSlerpDrive({spring, damper, joint->slerpDrive().maximumForce});
    if constexpr (requires { part->joint; }) part->joint = joint;
  }

  static engine::Rigidbody* RbOf(const game::ActiveRagdollPartBase* part) {
    return part->gameObject()->template GetComponent<engine::Rigidbody>();
  }
  static engine::ConfigurableJoint* JointOf(const game::ActiveRagdollPartBase* part) {
    return part->gameObject()->template GetComponent<engine::ConfigurableJoint>();
  }
  static float Spring(const game::ActiveRagdollPartBase* part) { return JointOf(part)->slerpDrive().positionSpring; }

  // A frame then a physics step, as the enemy drives its body.
  void Tick(bool isLanding = true, int n = 1) {
    for (int i = 0; i < n; ++i) {
      body->ManualUpdate(kStep, isLanding);
      body->ManualFixedUpdate(kStep, isLanding);
      physics.Simulate(kStep);
    }
  }

  // A small projectile of the older family, held still where it is put.
  engine::GameObject* ProjectileAt(engine::Vector3 at, const char* name = "Shot") {
    auto* go = world.CreateGameObject(name);
    go->transform()->SetPosition(at);
    auto* c = go->AddComponent<engine::SphereCollider>();
    c->SetRadius(0.03f);
    c->SetTrigger(true);
    go->AddComponent<game::Projectile017>();
    return go;
  }
};

}  // namespace zvtest
