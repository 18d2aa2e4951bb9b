#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/Fields.h"
#include "support/PhysicsScenes.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 120.0f;

// The objects of one row's scene.
struct Rig {
  GameObject* go = nullptr;
  Rigidbody* rb = nullptr;
  Collider* collider = nullptr;
  ConfigurableJoint* joint = nullptr;
  FixedJoint* fixed = nullptr;
  GameObject* other = nullptr;  // a second object, when the row needs one
  std::shared_ptr<PhysicMaterial> material;
  float at = 0;  // a value taken when the setting is written
};

// One setting: a scene, the write made after its first step, a push given
// after it (with or without the write), the steps after that, and what those
// steps show. The same scene without the write must show something else, or
// the row could not tell an ignored write.
struct Row {
  const char* setting;
  std::function<Rig(World&)> build;
  std::function<void(Rig&)> write;
  std::function<void(Rig&)> kick;
  int steps;
  std::function<float(PhysicsScene&, Rig&)> measure;
  float expected, tolerance;
};

Rig Floating(World& w, Vector3 at = {}) {
  Rig r;
  r.go = w.CreateGameObject("body");
  r.go->transform()->SetPosition(at);
  r.collider = r.go->AddComponent<BoxCollider>();
  static_cast<BoxCollider*>(r.collider)->SetSize({0.5f, 0.5f, 0.5f});
  r.rb = r.go->AddComponent<Rigidbody>();
  r.rb->SetUseGravity(false);
  return r;
}

template <class C>
Rig FloatingWith(World& w, const std::function<void(C&)>& set) {
  Rig r;
  r.go = w.CreateGameObject("body");
  auto* c = r.go->AddComponent<C>();
  set(*c);
  r.collider = c;
  r.rb = r.go->AddComponent<Rigidbody>();
  r.rb->SetUseGravity(false);
  return r;
}

GameObject* Floor(World& w) {
  GameObject* g = w.CreateGameObject("floor");
  g->transform()->SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
  return g;
}

// A 0.5 m box whose object carries a configurable joint to the world, set up
// by `set` before the joint first reaches the physics.
Rig Jointed(World& w, const std::function<void(ConfigurableJoint&)>& set, bool gravity = false) {
  Rig r = Floating(w, {0, 2, 0});
  r.rb->SetUseGravity(gravity);
  r.go->SetActive(false);
  r.joint = r.go->AddComponent<ConfigurableJoint>();
  r.joint->SetXMotion(ConfigurableJointMotion::Locked);
  r.joint->SetYMotion(ConfigurableJointMotion::Locked);
  r.joint->SetZMotion(ConfigurableJointMotion::Locked);
  set(*r.joint);
  r.go->SetActive(true);
  return r;
}

// Distance from 5 m above (or beside) the origin down (or across) to the first collider.
float RayFrom(PhysicsScene& ps, Vector3 origin, Vector3 direction) {
  RaycastHit hit;
  return ps.Raycast(origin, direction, hit, 20) ? hit.distance : -1;
}
float RayDown(PhysicsScene& ps, Rig&) { return RayFrom(ps, {0, 5, 0}, Vector3::down()); }
// Distance from 5 m above the origin down to a trigger, or -2 when a solid collider is met first.
float TriggerBelow(PhysicsScene& ps, Rig&) {
  RaycastHit hit;
  if (ps.Raycast({0, 5, 0}, Vector3::down(), hit, 20, -1, QueryTriggerInteraction::Ignore)) return -2;
  return ps.Raycast({0, 5, 0}, Vector3::down(), hit, 20, -1, QueryTriggerInteraction::Collide) ? hit.distance : -1;
}
float RayAcross(PhysicsScene& ps, Rig&) { return RayFrom(ps, {5, 0, 0}, Vector3::left()); }

float TurnAboutY(const Rig& r) {
  Vector3 f = r.go->transform()->rotation() * Vector3::forward();
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

float TurnAboutZ(const Rig& r) {
  Vector3 u = r.go->transform()->rotation() * Vector3::up();
  return std::atan2(-u.x, u.y) * Mathf::Rad2Deg;
}

float TwistAboutX(const Rig& r) {
  Vector3 u = r.go->transform()->rotation() * Vector3::up();
  return std::fabs(std::atan2(u.z, u.y) * Mathf::Rad2Deg);
}

const ConfigurableJointMotion kLocked = ConfigurableJointMotion::Locked;
const ConfigurableJointMotion kLimited = ConfigurableJointMotion::Limited;
const ConfigurableJointMotion kFree = ConfigurableJointMotion::Free;

void FreeAngles(ConfigurableJoint& j) {
  j.SetAngularXMotion(kFree);
  j.SetAngularYMotion(kFree);
  j.SetAngularZMotion(kFree);
}

// A limit of `degrees` (or metres), the rest of it as by default.
SoftJointLimit Limit(float value) { return {.limit = value}; }

// The joint's motions by axis, linear x, y, z then angular x, y, z, each with its setter.
using MotionSetter = void (ConfigurableJoint::*)(ConfigurableJointMotion);
const MotionSetter kMotionSetters[6] = {&ConfigurableJoint::SetXMotion,        &ConfigurableJoint::SetYMotion,
                                        &ConfigurableJoint::SetZMotion,        &ConfigurableJoint::SetAngularXMotion,
                                        &ConfigurableJoint::SetAngularYMotion, &ConfigurableJoint::SetAngularZMotion};

std::vector<Row> Rows() {
  const float g = 9.81f;
  const auto none = [](Rig&) {};
  const float inf = std::numeric_limits<float>::infinity();
  auto velocityX = [](PhysicsScene&, Rig& r) { return r.rb->velocity().x; };
  auto velocityY = [](PhysicsScene&, Rig& r) { return r.rb->velocity().y; };
  auto turn = [](PhysicsScene&, Rig& r) { return TurnAboutY(r); };
  auto turnTarget = Quaternion::AngleAxis(-60, Vector3::up());  // the drive turns the body +60° about y
  auto floating = [](World& w) { return Floating(w); };
  auto falling = [](World& w) {
    Rig r = Floating(w, {0, 3, 0});
    r.rb->SetUseGravity(true);
    return r;
  };
  auto resting = [](World& w) {
    GameObject* floor = Floor(w);
    Rig r = Floating(w, {0, 0.25f, 0});
    r.rb->SetUseGravity(true);
    r.other = floor;
    return r;
  };
  auto sphere = [](World& w) { return FloatingWith<SphereCollider>(w, [](SphereCollider& s) { s.SetRadius(0.5f); }); };
  auto capsule = [](World& w) {
    return FloatingWith<CapsuleCollider>(w, [](CapsuleCollider& c) { c.SetRadius(0.25f); });
  };
  auto lockedWith = [](std::function<void(ConfigurableJoint&)> more, bool gravity = false) {
    return [more, gravity](World& w) {
      return Jointed(
          w,
          [&more](ConfigurableJoint& j) {
            FreeAngles(j);
            more(j);
          },
          gravity);
    };
  };
  auto aimed = lockedWith([turnTarget](ConfigurableJoint& j) { j.SetTargetRotation(turnTarget); });

  std::vector<Row> rows = {
      // ---- bodies
      {"mass", floating, [](Rig& r) { r.rb->SetMass(4); }, [](Rig& r) { r.rb->AddForce({8, 0, 0}); }, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->velocity().x / kDt; }, 2, 0.01f},
      {"isKinematic on", falling, [](Rig& r) { r.rb->SetKinematic(true); },
       [](Rig& r) { r.at = r.go->transform()->position().y; }, 30,
       [](PhysicsScene&, Rig& r) { return r.go->transform()->position().y - r.at; }, 0, 1e-5f},
      {"isKinematic off",
       [falling](World& w) {
         Rig r = falling(w);
         r.rb->SetKinematic(true);
         return r;
       },
       [](Rig& r) { r.rb->SetKinematic(false); }, none, 30,
       [](PhysicsScene&, Rig& r) { return r.go->transform()->position().y - 3; }, -g * kDt * kDt * 30 * 31 / 2,
       1e-3f},
      {"useGravity", floating, [](Rig& r) { r.rb->SetUseGravity(true); }, none, 10, velocityY, -g * kDt * 10, 1e-3f},
      {"drag", floating, [](Rig& r) { r.rb->SetDrag(6); }, [](Rig& r) { r.rb->SetVelocity({2, 0, 0}); }, 1, velocityX,
       2 * (1 - 6 * kDt), 1e-4f},
      {"angularDrag", floating, [](Rig& r) { r.rb->SetAngularDrag(12); },
       [](Rig& r) { r.rb->SetAngularVelocity({0, 3, 0}); }, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->angularVelocity().y; }, 3 * (1 - 12 * kDt), 1e-3f},
      {"maxAngularVelocity", floating, [](Rig& r) { r.rb->SetMaxAngularVelocity(5); },
       [](Rig& r) { r.rb->SetAngularVelocity({0, 20, 0}); }, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->angularVelocity().magnitude(); }, 5, 1e-3f},
      {"centerOfMass, the automatic one already off",
       [](World& w) {
         Rig r = Floating(w);
         r.rb->SetAutomaticCenterOfMass(false);
         return r;
       },
       [](Rig& r) { r.rb->SetCenterOfMass({0.2f, 0, 0}); }, none, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->worldCenterOfMass().x; }, 0.2f, 1e-4f},
      {"centerOfMass, turning the automatic one off", floating,
       [](Rig& r) { r.rb->SetCenterOfMass({0.2f, 0, 0}); }, none, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->worldCenterOfMass().x; }, 0.2f, 1e-4f},
      {"automaticCenterOfMass",
       [](World& w) {
         Rig r = Floating(w);
         r.collider->SetCenter({0.3f, 0, 0});
         r.rb->SetAutomaticCenterOfMass(false);
         return r;
       },
       [](Rig& r) { r.rb->SetAutomaticCenterOfMass(true); }, none, 1,
       [](PhysicsScene&, Rig& r) { return r.rb->worldCenterOfMass().x; }, 0.3f, 1e-4f},
      {"collisionDetectionMode",
       [](World& w) {
         GameObject* wall = w.CreateGameObject("part");
         wall->transform()->SetPosition({0, 0, 5});
         wall->AddComponent<BoxCollider>()->SetSize({0.1f, 0.1f, 0.1f});
         Rig r = FloatingWith<SphereCollider>(w, [](SphereCollider& s) { s.SetRadius(0.05f); });
         r.rb->SetMass(0.05f);
         return r;
       },
       [](Rig& r) { r.rb->SetCollisionDetectionMode(CollisionDetectionMode::Continuous); },
       [](Rig& r) { r.rb->SetVelocity({0, 0, 200}); },  // 1.67 m a step against a 0.1 m part
       12, [](PhysicsScene&, Rig& r) { return r.go->transform()->position().z < 5 ? 1.0f : 0.0f; }, 1, 0.5f},

      // ---- colliders (a ray after the step meets the shape the step used)
      {"box size", floating, [](Rig& r) { static_cast<BoxCollider*>(r.collider)->SetSize({2, 2, 2}); }, none, 1,
       RayDown, 4, 1e-3f},
      {"box center", floating, [](Rig& r) { r.collider->SetCenter({0, 0.5f, 0}); }, none, 1, RayDown, 4.25f, 1e-3f},
      {"sphere radius", sphere, [](Rig& r) { static_cast<SphereCollider*>(r.collider)->SetRadius(1.5f); }, none, 1,
       RayDown, 3.5f, 1e-3f},
      {"capsule height", capsule, [](Rig& r) { static_cast<CapsuleCollider*>(r.collider)->SetHeight(4); }, none, 1,
       RayDown, 3, 1e-3f},
      {"capsule radius", capsule, [](Rig& r) { static_cast<CapsuleCollider*>(r.collider)->SetRadius(0.75f); }, none,
       1, RayAcross, 4.25f, 1e-3f},
      {"capsule direction", capsule, [](Rig& r) { static_cast<CapsuleCollider*>(r.collider)->SetDirection(0); }, none,
       1, RayAcross, 4, 1e-3f},
      {"mesh points",
       [](World& w) {
         return FloatingWith<MeshCollider>(w, [](MeshCollider& m) {
           m.SetPoints({{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0}});
         });
       },
       [](Rig& r) {
         auto* mesh = static_cast<MeshCollider*>(r.collider);
         std::vector<Vector3> points = mesh->points();
         points.back() = {0, 2, 0};
         mesh->SetPoints(points);
       }, none, 1,
       RayDown, 3, 0.01f},  // the hull's margin of 5 mm comes first
      {"mesh convex",
       [](World& w) {
         return FloatingWith<MeshCollider>(w, [](MeshCollider& m) {
           m.SetPoints({{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, 0.5f, 0}});
           m.SetConvex(false);  // which does not collide
         });
       },
       [](Rig& r) { static_cast<MeshCollider*>(r.collider)->SetConvex(true); }, none, 1, RayDown, 4.5f, 0.01f},
      {"box size on a child of the body",
       [](World& w) {
         Rig r;
         r.go = w.CreateGameObject("body");
         r.other = w.CreateGameObject("shape", r.go->transform());
         r.collider = r.other->AddComponent<BoxCollider>();
         static_cast<BoxCollider*>(r.collider)->SetSize({0.5f, 0.5f, 0.5f});
         r.rb = r.go->AddComponent<Rigidbody>();
         r.rb->SetUseGravity(false);
         return r;
       },
       [](Rig& r) { static_cast<BoxCollider*>(r.collider)->SetSize({2, 2, 2}); }, none, 1, RayDown, 4, 1e-3f},
      // The body waits to be rebuilt with the new collider, which no shape holds yet.
      {"sphere radius, added to a built body and written before its rebuild", floating,
       [](Rig& r) {
         auto* sphere = r.go->AddComponent<SphereCollider>();
         sphere->SetCenter({0, 1, 0});
         sphere->SetRadius(0.75f);
       },
       none, 1, RayDown, 3.25f, 1e-3f},
      // Two bodies written to; one goes before the step, the other's write still counts.
      {"box center, beside a body written to and removed before the step",
       [](World& w) {
         Rig r = Floating(w);
         r.other = Floating(w, {5, 5, 0}).go;
         return r;
       },
       [](Rig& r) {
         static_cast<BoxCollider*>(r.other->GetComponent<Collider>())->SetSize({1, 1, 1});
         r.other->GetComponent<Rigidbody>()->SetCollisionDetectionMode(CollisionDetectionMode::Continuous);
         r.collider->SetCenter({0, 0.5f, 0});
         r.other->GetComponent<Rigidbody>()->SetEnabled(false);
       },
       none, 1, RayDown, 4.25f, 1e-3f},
      {"static box size",
       [](World& w) {
         Rig r;
         r.go = w.CreateGameObject("wall");
         r.collider = r.go->AddComponent<BoxCollider>();
         return r;
       },
       [](Rig& r) { static_cast<BoxCollider*>(r.collider)->SetSize({1, 3, 1}); }, none, 1, RayDown, 3.5f, 1e-3f},
      {"isTrigger on a static", resting, [](Rig& r) { r.other->GetComponent<Collider>()->SetTrigger(true); }, none,
       10, velocityY, -g * kDt * 10, 0.02f},
      {"isTrigger on a body", resting, [](Rig& r) { r.collider->SetTrigger(true); }, none, 10, velocityY,
       -g * kDt * 10, 0.02f},
      // Its body rebuilt anyway for its mass: the collider still becomes a trigger of its own.
      {"isTrigger on a body, written with the body's mass", floating,
       [](Rig& r) {
         r.rb->SetMass(2);
         r.collider->SetTrigger(true);
       },
       none, 1, TriggerBelow, 4.75f, 1e-3f},
      // Written in one step with another body's collider turning into a trigger,
      // which already has the statics rebuilt.
      {"isTrigger off on a body, beside a body's collider turning trigger",
       [](World& w) {
         Floor(w);
         Rig r = Floating(w, {0, 0.25f, 0});
         r.rb->SetUseGravity(true);
         r.collider->SetTrigger(true);
         r.other = Floating(w, {5, 5, 0}).go;
         return r;
       },
       [](Rig& r) {
         r.collider->SetTrigger(false);
         r.other->GetComponent<Collider>()->SetTrigger(true);
       },
       none, 10, velocityY, 0, 0.02f},
      {"material",
       [resting](World& w) {
         Rig r = resting(w);
         r.material = std::make_shared<PhysicMaterial>();
         r.material->dynamicFriction = r.material->staticFriction = 0;
         r.material->frictionCombine = PhysicMaterialCombine::Minimum;
         return r;
       },
       [](Rig& r) { r.collider->SetMaterial(r.material.get()); }, [](Rig& r) { r.rb->SetVelocity({3, 0, 0}); }, 30,
       velocityX, 3, 0.05f},

      // ---- joints (a 0.5 m box held at its centre to the world, unless the row says otherwise)
      {"joint anchor", lockedWith([](ConfigurableJoint&) {}), [](Rig& r) { r.joint->SetAnchor({0, 1, 0}); },
       [](Rig& r) { r.rb->SetVelocity({2, 0, 0}); }, 1,
       velocityX, 2, 0.15f},  // held at its centre it cannot move; held 1 m above, it swings
      {"joint connected anchor", lockedWith([](ConfigurableJoint&) {}),
       [](Rig& r) {
         r.joint->SetAutoConfigureConnectedAnchor(false);
         r.joint->SetConnectedAnchor({0.4f, 2, 0});
       },
       none, 60, [](PhysicsScene&, Rig& r) { return r.go->transform()->position().x; }, 0.4f, 0.01f},
      // Turned off alone it places the connected side at the connected anchor as it stands (the origin).
      {"joint connected anchor configured by hand", lockedWith([](ConfigurableJoint&) {}, true),
       [](Rig& r) { r.joint->SetAutoConfigureConnectedAnchor(false); }, none, 90,
       [](PhysicsScene&, Rig& r) { return r.go->transform()->position().y; }, 0, 0.05f},
      {"joint connected body",
       [](World& w) {
         Rig r = Jointed(w, FreeAngles, true);
         r.other = w.CreateGameObject("other");
         r.other->transform()->SetPosition({3, 2, 0});
         r.other->AddComponent<SphereCollider>();
         r.other->AddComponent<Rigidbody>();
         return r;
       },
       [](Rig& r) { r.joint->SetConnectedBody(r.other->GetComponent<Rigidbody>()); }, none, 10,
       velocityY,  // joined to a falling body of its mass, it falls with it
       -g * kDt * 10.5f, 0.06f},
      // A locked angle adds its row once the body has turned a little, so these take a few steps.
      {"joint axis", lockedWith([](ConfigurableJoint& j) { j.SetAngularXMotion(kLocked); }),
       [](Rig& r) {
         r.joint->SetAxis({0, 1, 0});
         r.joint->SetSecondaryAxis({1, 0, 0});
       },
       [](Rig& r) { r.rb->SetAngularVelocity({2, 0, 0}); }, 10,
       [](PhysicsScene&, Rig& r) { return r.rb->angularVelocity().x; }, 2, 0.2f},
      {"joint secondary axis", lockedWith([](ConfigurableJoint& j) { j.SetAngularYMotion(kLocked); }),
       [](Rig& r) { r.joint->SetSecondaryAxis({0, 0, 1}); }, [](Rig& r) { r.rb->SetAngularVelocity({0, 2, 0}); }, 10,
       [](PhysicsScene&, Rig& r) { return r.rb->angularVelocity().y; }, 2, 0.2f},
      {"joint linear limit", lockedWith([](ConfigurableJoint& j) { j.SetYMotion(kLimited); }, true),
       [](Rig& r) { r.joint->SetLinearLimit(Limit(0.3f)); }, none, 90,
       [](PhysicsScene&, Rig& r) { return r.go->transform()->position().y; }, 1.7f, 0.02f},
      {"joint twist limits",
       lockedWith([](ConfigurableJoint& j) {
         j.SetAngularXMotion(kLimited);
         j.SetLowAngularXLimit(Limit(-10));
         j.SetHighAngularXLimit(Limit(10));
       }),
       [](Rig& r) {
         r.joint->SetLowAngularXLimit(Limit(-40));
         r.joint->SetHighAngularXLimit(Limit(40));
       },
       [](Rig& r) { r.rb->SetAngularVelocity({2, 0, 0}); }, 60,
       [](PhysicsScene&, Rig& r) { return TwistAboutX(r); }, 40, 3},
      {"joint swing limit",
       lockedWith([](ConfigurableJoint& j) {
         j.SetAngularYMotion(kLimited);
         j.SetAngularYLimit(Limit(10));
       }),
       [](Rig& r) { r.joint->SetAngularYLimit(Limit(40)); }, [](Rig& r) { r.rb->SetAngularVelocity({0, 2, 0}); }, 60,
       [](PhysicsScene&, Rig& r) { return std::fabs(TurnAboutY(r)); }, 40, 3},
      {"joint second swing limit",
       lockedWith([](ConfigurableJoint& j) {
         j.SetAngularZMotion(kLimited);
         j.SetAngularZLimit(Limit(10));
       }),
       [](Rig& r) { r.joint->SetAngularZLimit(Limit(40)); }, [](Rig& r) { r.rb->SetAngularVelocity({0, 0, 2}); }, 60,
       [](PhysicsScene&, Rig& r) { return std::fabs(TurnAboutZ(r)); }, 40, 3},
      {"joint drive spring", aimed,
       [inf](Rig& r) { r.joint->SetSlerpDrive({400, r.joint->slerpDrive().positionDamper, inf}); }, none, 40, turn,
       60, 12},
      {"joint drive damper", lockedWith([](ConfigurableJoint&) {}),
       [inf](Rig& r) { r.joint->SetSlerpDrive({0, 50, inf}); }, [](Rig& r) { r.rb->SetAngularVelocity({0, 3, 0}); },
       20, [](PhysicsScene&, Rig& r) { return r.rb->angularVelocity().y; }, 0, 0.1f},
      {"joint drive stiffer",
       lockedWith([turnTarget, inf](ConfigurableJoint& j) {
         j.SetSlerpDrive({0.01f, 0, inf});
         j.SetTargetRotation(turnTarget);
       }),
       [inf](Rig& r) { r.joint->SetSlerpDrive({400, 12, inf}); }, none, 40, turn, 60, 12},
      {"joint drive maximum force",
       lockedWith([turnTarget](ConfigurableJoint& j) {
         j.SetSlerpDrive({400, 12, 0});
         j.SetTargetRotation(turnTarget);
       }),
       [inf](Rig& r) { r.joint->SetSlerpDrive({400, 12, inf}); }, none, 40, turn, 60, 12},
      {"joint drive on a joint built without one", aimed, [inf](Rig& r) { r.joint->SetSlerpDrive({400, 12, inf}); },
       none, 40, turn, 60, 12},
      {"joint target rotation", lockedWith([inf](ConfigurableJoint& j) { j.SetSlerpDrive({400, 12, inf}); }),
       [turnTarget](Rig& r) { r.joint->SetTargetRotation(turnTarget); }, none, 40, turn, 60, 12},
      {"joint break force",
       [](World& w) {
         Rig r = Floating(w, {0, 2, 0});
         r.rb->SetUseGravity(true);
         r.fixed = r.go->AddComponent<FixedJoint>();
         return r;
       },
       [](Rig& r) { r.fixed->SetBreakForce(1); }, none, 10, velocityY, -g * kDt * 9, 0.1f},
      // Spun, the joint must twist back to hold it.
      {"joint break torque",
       [](World& w) {
         Rig r = Floating(w, {0, 2, 0});
         r.rb->SetUseGravity(true);
         r.fixed = r.go->AddComponent<FixedJoint>();
         return r;
       },
       [](Rig& r) { r.fixed->SetBreakTorque(1); }, [](Rig& r) { r.rb->SetAngularVelocity({0, 5, 0}); }, 10,
       velocityY, -g * kDt * 9, 0.1f},
      // A box on a kinematic one it is joined to by a joint that holds nothing: it falls through
      // it until the joint lets them collide.
      {"joint enable collision",
       [](World& w) {
         Rig base = Floating(w, {0, 0, 0});
         base.rb->SetKinematic(true);
         Rig r = Jointed(w, [&base](ConfigurableJoint& j) {
           for (MotionSetter set : kMotionSetters) (j.*set)(kFree);
           j.SetConnectedBody(base.rb);
         }, true);
         r.go->transform()->SetPosition({0, 0.5f, 0});
         r.other = base.go;
         return r;
       },
       [](Rig& r) { r.joint->SetEnableCollision(true); }, none, 10, velocityY, 0, 0.05f},
  };
  // Each motion: a linear one freed lets a push carry the body on; an angular one locked stops a turn.
  static const char* const kMotionNames[6] = {"joint x motion",         "joint y motion",
                                              "joint z motion",         "joint angular x motion",
                                              "joint angular y motion", "joint angular z motion"};
  for (int k = 0; k < 6; ++k) {
    const bool linear = k < 3;
    Vector3 along;
    (k % 3 == 0 ? along.x : k % 3 == 1 ? along.y : along.z) = 2;
    const MotionSetter set = kMotionSetters[k];
    rows.push_back({kMotionNames[k], lockedWith([](ConfigurableJoint&) {}),
                    [set, linear](Rig& r) { (r.joint->*set)(linear ? kFree : kLocked); },
                    [along, linear](Rig& r) {
                      if (linear) {
                        r.rb->SetVelocity(along);
                      } else {
                        r.rb->SetAngularVelocity(along);
                      }
                    },
                    10,
                    [along, linear](PhysicsScene&, Rig& r) {
                      const Vector3 v = linear ? r.rb->velocity() : r.rb->angularVelocity();
                      return Vector3::Dot(v, along.normalized());
                    },
                    linear ? 2.0f : 0.0f, 0.2f});
  }
  return rows;
}

}  // namespace

// Each setting written after the body, collider or joint was built is used
// from the next step on; a body's or collider's setter tells the step to look at it.
TEST(SettingsTest, EverySettingWrittenAfterTheFirstStepTakesEffect) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.setting);
    float seen[2] = {0, 0};
    for (int written = 0; written < 2; ++written) {
      World w;
      PhysicsScene* ps = PhysicsScene::Main();
      Rig rig = row.build(w);
      ps->Simulate(kDt);
      if (written) row.write(rig);
      row.kick(rig);
      for (int i = 0; i < row.steps; ++i) ps->Simulate(kDt);
      seen[written] = row.measure(*ps, rig);
    }
    EXPECT_NEAR(seen[1], row.expected, row.tolerance);
    EXPECT_GT(std::fabs(seen[0] - row.expected), row.tolerance) << "the scene shows the same without the write";
  }
}

namespace {

// Writes made a few steps apart, each taken at the step after it; the last one decides what the
// scene shows, so the same writes without the last one must show something else.
struct WriteSequence {
  const char* what;
  std::function<Rig(World&)> build;
  std::vector<std::function<void(Rig&)>> writes;
  int stepsBetween;
  std::function<float(Rig&)> measure;
  float expected, tolerance;
};

}  // namespace

// A collider that left its body's shape (turned trigger) and came back, or the other way round,
// is still followed by its setters.
TEST(SettingsTest, WritesAFewStepsApartEachTakeEffect) {
  auto trigger = [](bool on) { return [on](Rig& r) { r.collider->SetTrigger(on); }; };
  auto solidBelow = [](Rig&) {
    // Triggers left out: the ray meets the collider while it is solid alone.
    RaycastHit hit;
    bool met = PhysicsScene::Main()->Raycast({0, 5, 0}, Vector3::down(), hit, 20, -1,
                                             QueryTriggerInteraction::Ignore);
    return met ? hit.distance : -1.0f;
  };
  auto floating = [](World& w) { return Floating(w); };
  auto floatingTrigger = [](World& w) {
    Rig r = Floating(w);
    r.collider->SetTrigger(true);
    return r;
  };
  const std::vector<WriteSequence> cases = {
      {"solid, trigger, solid again", floating, {trigger(true), trigger(false)}, 2, solidBelow, 4.75f, 1e-3f},
      {"trigger, solid, trigger again", floatingTrigger, {trigger(false), trigger(true)}, 2, solidBelow, -1, 1e-3f},
      {"solid, trigger, its size, solid again", floating,
       {trigger(true), [](Rig& r) { static_cast<BoxCollider*>(r.collider)->SetSize({0.5f, 1.5f, 0.5f}); },
        trigger(false)},
       2, solidBelow, 4.25f, 1e-3f},
  };
  for (const WriteSequence& c : cases) {
    SCOPED_TRACE(c.what);
    float seen[2] = {0, 0};
    for (int all = 0; all < 2; ++all) {
      World w;
      PhysicsScene* ps = PhysicsScene::Main();
      Rig rig = c.build(w);
      const std::size_t n = all ? c.writes.size() : c.writes.size() - 1;
      for (std::size_t k = 0; k < c.writes.size(); ++k) {
        ps->Simulate(kDt);
        if (k < n) c.writes[k](rig);
        for (int i = 1; i < c.stepsBetween; ++i) ps->Simulate(kDt);
      }
      seen[all] = c.measure(rig);
    }
    EXPECT_NEAR(seen[1], c.expected, c.tolerance);
    EXPECT_GT(std::fabs(seen[0] - c.expected), c.tolerance) << "the scene shows the same without the last write";
  }
}

namespace {

// Moves its object to `layer` when it first touches something, in the middle of a step's messages.
class LayerOnContact : public Behaviour {
  ZV_TYPE(LayerOnContact, Behaviour)

 public:
  GameObject* target = nullptr;
  int layer = 0;
  void OnCollisionStay(const Collision&) override {
    if (target) target->SetLayer(layer);
  }
};
ZV_DEFINE_TYPE(LayerOnContact)
void LayerOnContact::Describe(Fields<LayerOnContact>&) {}

// A 0.5 m box resting on a floor; one of the two objects goes to a layer that does not collide with
// the floor's. `moved`: the object whose layer is written (the body's, unless a row picks another).
struct LayerScene {
  GameObject* floor = nullptr;
  Rigidbody* body = nullptr;
  GameObject* moved = nullptr;
};

struct LayerRow {
  const char* what;
  std::function<LayerScene(World&)> build;
  bool fromContact;  // written by a contact message during a step, not between steps
};

LayerScene BoxOnFloor(World& w, bool colliderOnChild) {
  LayerScene s;
  s.floor = Floor(w);
  GameObject* go = w.CreateGameObject("box");
  go->transform()->SetPosition({0, 0.25f, 0});
  GameObject* shaped = go;
  if (colliderOnChild) {
    shaped = w.CreateGameObject("shape", go->transform());
  }
  shaped->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
  s.body = go->AddComponent<Rigidbody>();
  s.moved = go;
  return s;
}

class LayerChangeTest : public ::testing::Test {
 protected:
  static constexpr int kGhost = 13;
  void SetUp() override { Physics::IgnoreLayerCollision(0, kGhost, true); }
  void TearDown() override { Physics::IgnoreLayerCollision(0, kGhost, false); }
};

}  // namespace

// A layer written after the objects were built is used from the next step on, on a body or a
// static, and also when written while a step hands out its messages.
TEST_F(LayerChangeTest, ALayerWrittenAfterTheFirstStepTakesEffect) {
  const std::vector<LayerRow> rows = {
      {"the body's object", [](World& w) { return BoxOnFloor(w, false); }, false},
      {"the body's object, its collider on a child", [](World& w) { return BoxOnFloor(w, true); }, false},
      {"the floor",
       [](World& w) {
         LayerScene s = BoxOnFloor(w, false);
         s.moved = s.floor;
         return s;
       },
       false},
      {"the body's object, from a contact message", [](World& w) { return BoxOnFloor(w, false); }, true},
  };
  for (const LayerRow& row : rows) {
    SCOPED_TRACE(row.what);
    float height[2] = {0, 0};
    for (int written = 0; written < 2; ++written) {
      World w;
      PhysicsScene* ps = PhysicsScene::Main();
      LayerScene s = row.build(w);
      ps->Simulate(kDt);
      if (written && row.fromContact) {
        auto* hook = s.body->gameObject()->AddComponent<LayerOnContact>();
        hook->target = s.moved;
        hook->layer = kGhost;
      } else if (written) {
        s.moved->SetLayer(kGhost);
      }
      for (int i = 0; i < 30; ++i) ps->Simulate(kDt);
      height[written] = s.body->gameObject()->transform()->position().y;
    }
    EXPECT_NEAR(height[0], 0.25f, 0.02f) << "the box does not rest on the floor";
    EXPECT_LT(height[1], 0.1f) << "the box still stands on the floor";
  }
}
