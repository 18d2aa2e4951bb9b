// Where each near copy of the reactive body and parts differs from the full
// form: one probe per difference, measured on both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/ProjectileBase019.h"
#include "game/props/Props.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdoll2.h"
#include "game/ragdoll/ActiveRagdollPart.h"
#include "game/ragdoll/ReactiveRagdollPart.h"
#include "game/ragdoll/ShockRagdollPart.h"
#include "tests/game/ragdoll/ReactiveRig.h"

using engine::Quaternion;
using engine::Vector3;
using game::PartType;

namespace {

constexpr float kStep = zvtest::PhysicsFixture::kStep;

template <class Rig>
void StartBody(Rig& rig, bool fixLookAt = false) {
  if constexpr (std::is_same_v<std::remove_pointer_t<decltype(rig.body)>, game::ActiveRagdoll019>) {
    rig.body->ManualStart(rig.enemy);
  } else {
    rig.body->ManualStart(rig.enemy, fixLookAt, true);
  }
}

using zvtest::Impact;

game::HitInfo Hit(PartType type) { return zvtest::WeaponHit(type); }

// ---- bodies: ActiveRagdoll017 and its twin ActiveRagdoll019 ----

enum class BodyProbe {
  InterfaceStart,      // the interface's three-argument start starts the body
  HealthMirror,        // the health mirror seen through the interface
  AimedFlag,           // the look-at-aimed flag seen through the interface
  LiftCap,             // lift with a shock that would raise it
  NotANumberLift,      // lift that works out as not a number (1 = not a number)
  AirborneLift,        // lift force applied on a step in the air
  AirborneSpring,      // a joint's spring after a frame in the air
  Legs,                // grounded after a step with ground under the leg
  NeckUpAxis,          // the neck's roll kept when looking, fix-look-at on
  OlderFamilyFlinch,   // flinches from an older-family projectile
  CurrentFamilyFlinch  // flinches from a current-family projectile
};

template <class Body>
float Measure(BodyProbe probe) {
  zvtest::ReactiveRig<Body> rig;
  switch (probe) {
    case BodyProbe::InterfaceStart:
      static_cast<game::ActiveRagdollBase*>(rig.body)->ManualStart(rig.enemy, false, false);
      return rig.body->IsStarted();
    case BodyProbe::HealthMirror:
      rig.enemy->CurrentHealth = 150;
      StartBody(rig);
      if constexpr (std::is_same_v<Body, game::ActiveRagdoll019>) {
        EXPECT_FLOAT_EQ(rig.body->CurrentHealth, 150);
      }
      return static_cast<game::ActiveRagdollBase*>(rig.body)->CurrentHealth;
    case BodyProbe::AimedFlag:
      StartBody(rig);
      if constexpr (std::is_same_v<Body, game::ActiveRagdoll019>) {
        EXPECT_TRUE(rig.body->IsActiveLookAtAimedPoint);
      }
      return static_cast<game::ActiveRagdollBase*>(rig.body)->IsActiveLookAtAimedPoint;
    case BodyProbe::LiftCap:
      rig.body->shockFactor = -1;
      rig.body->targetUpForceModifier = 0;
      StartBody(rig);
      rig.body->ReceiveDamage(1, PartType::Body, {});
      rig.body->ManualUpdate(0.02f, true);
      return rig.body->upForce;
    case BodyProbe::NotANumberLift: {
      rig.body->shockFactor = 0;
      StartBody(rig);
      rig.body->ReceiveDamage(std::numeric_limits<float>::infinity(), PartType::None, {});
      rig.Tick();
      // Either way nothing that is not a number reaches the simulation.
      Vector3 v = rig.RbOf(rig.hip)->velocity();
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      return std::isnan(rig.body->upForce);
    }
    case BodyProbe::AirborneLift:
      StartBody(rig);
      rig.Tick(false);
      return rig.body->LastUpPidForce();
    case BodyProbe::AirborneSpring:
      StartBody(rig);
      rig.body->ManualUpdate(kStep, false);
      return rig.Spring(rig.arm);
    case BodyProbe::Legs:
      if constexpr (requires { rig.body->legs; }) rig.body->legs = {rig.leg};
      rig.Ground(rig.leg->transform()->position().y - 0.15f);
      StartBody(rig);
      rig.Tick();
      return rig.body->IsGrounded;
    case BodyProbe::NeckUpAxis: {
      engine::Transform* neck = rig.aHead->transform();
      neck->SetLocalRotation(Quaternion::Euler(0, 0, 30));
      rig.body->angleLimit = 180;
      StartBody(rig, /*fixLookAt=*/true);
      rig.body->SetLookDirection(true, neck->position() + Vector3(0, 0, 5));
      rig.body->LookAt(1);
      return Vector3::Angle(neck->up(), Vector3::up());
    }
    case BodyProbe::OlderFamilyFlinch:
      StartBody(rig);
      rig.ProjectileAt(rig.head->transform()->position() + Vector3(0.5f, 0, 0));
      rig.Tick();
      return static_cast<float>(rig.body->FlinchCount());
    case BodyProbe::CurrentFamilyFlinch: {
      StartBody(rig);
      auto* shot = rig.world.CreateGameObject("Current");
      shot->transform()->SetPosition(rig.head->transform()->position() + Vector3(0.5f, 0, 0));
      auto* c = shot->template AddComponent<engine::SphereCollider>();
      c->SetRadius(0.03f);
      c->SetTrigger(true);
      shot->template AddComponent<game::ProjectileBase019>();
      rig.Tick();
      return static_cast<float>(rig.body->FlinchCount());
    }
  }
  return -1;
}

// ---- parts: ActiveRagdollPart023 and the earlier ActiveRagdollPart017 ----

enum class PartProbe {
  OwnJointSetting,        // target rotation turned through the shared joint when `joint` is unset
  DamageWhileNotSyncing,  // hits the enemy hears of while not syncing
  HeadTurnedDirectly,     // degrees between the head and the pose after a pose copy
  OnBreakPart,            // onBreakPart raised by Break
  Splits,                 // a splitting arm leaves the hip when it breaks (1 = still under the hip)
  ForcedHitPoint,         // x of the point reported for forced damage
  ImpactDamage,           // hits heard of from a damaging object
  FallDeath,              // a hard landing breaks the leg
  GroundTest              // the leg's ground test grounds the body
};

template <class Part>
float Measure(PartProbe probe) {
  zvtest::ReactiveRig<game::ActiveRagdoll017, Part> rig;
  switch (probe) {
    case PartProbe::OwnJointSetting: {
      if constexpr (requires { rig.arm->joint; }) rig.arm->joint = nullptr;
      StartBody(rig);
      rig.aArm->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 30));
      rig.arm->Sync(rig.aArm->transform());
      return Quaternion::Angle(rig.JointOf(rig.arm)->targetRotation(), Quaternion::identity());
    }
    case PartProbe::DamageWhileNotSyncing:
      StartBody(rig);
      rig.arm->CanSync = false;
      rig.arm->ReceiveDamage(10, Hit(PartType::RightArm));
      return static_cast<float>(rig.enemy->damages.size());
    case PartProbe::HeadTurnedDirectly:
      StartBody(rig);
      rig.aHead->transform()->SetLocalRotation(Quaternion::Euler(0, 40, 0));
      rig.head->Sync(rig.aHead->transform());
      return Quaternion::Angle(rig.head->transform()->localRotation(), Quaternion::Euler(0, 40, 0));
    case PartProbe::OnBreakPart: {
      int raised = 0;
      rig.arm->onBreakPart.AddListener([&] { ++raised; });
      StartBody(rig);
      rig.arm->Break();
      EXPECT_TRUE(rig.arm->IsBroken());
      return static_cast<float>(raised);
    }
    case PartProbe::Splits:
      if constexpr (requires { rig.arm->canSplit; }) rig.arm->canSplit = true;
      StartBody(rig);
      rig.arm->Break();
      return rig.arm->transform()->IsChildOf(rig.hip->transform());
    case PartProbe::ForcedHitPoint: {
      StartBody(rig);
      game::HitResult blast;
      blast.Position = {5, 5, 5};
      rig.arm->ForceDamage(10, blast);
      return rig.enemy->hits.empty() ? -1 : rig.enemy->hits[0].Point.x;
    }
    case PartProbe::ImpactDamage: {
      StartBody(rig);
      auto* prop = rig.Box({2, 0, 0}, {1, 1, 1}, 1, "Prop");
      prop->template AddComponent<game::DamageObject>();
      rig.arm->OnCollisionEnter(Impact(prop, {-20, 0, 0}));
      return static_cast<float>(rig.enemy->damages.size());
    }
    case PartProbe::FallDeath:
      StartBody(rig);
      rig.leg->OnCollisionEnter(Impact(rig.Ground(0), {0, 600, 0}));
      return rig.leg->IsBroken();
    case PartProbe::GroundTest:
      StartBody(rig);
      rig.Ground(rig.leg->transform()->position().y - 0.15f);
      rig.leg->CheckGround();
      return rig.body->IsGrounded;
  }
  return -1;
}

// ---- ActiveRagdollPart019, the twin of 017 on ActiveRagdoll019 ----

enum class TwinProbe {
  StartedByTheBody,  // part health after the body's own start
  BodyHealthRead,    // spring lost to a hit of 20 with the enemy at health 1
  TimedSlack,        // spring after DecreaseJointDrive(0)
  AimSteersTheBody   // aiming at the arm points the body's look at the aimed point
};

template <class Part>
float Measure(TwinProbe probe) {
  zvtest::ReactiveRig<game::ActiveRagdoll019, Part> rig;
  rig.enemy->CurrentHealth = 1;
  StartBody(rig);
  if (probe == TwinProbe::StartedByTheBody) return rig.arm->CurrentHealth();
  if constexpr (std::is_same_v<Part, game::ActiveRagdollPart019>) {
    for (Part* p : {rig.hip, rig.head, rig.arm, rig.hand, rig.leg}) p->ManualStart(rig.body, rig.enemy);
    EXPECT_FLOAT_EQ(rig.arm->MaxSpring(), 1000);
  }
  switch (probe) {
    case TwinProbe::StartedByTheBody:
      break;
    case TwinProbe::BodyHealthRead:
      rig.arm->ReceiveDamage(20, Hit(PartType::RightArm));
      return 1000 - rig.arm->TargetSpring();
    case TwinProbe::TimedSlack:
      rig.arm->DecreaseJointDrive(0);
      return rig.Spring(rig.arm);
    case TwinProbe::AimSteersTheBody:
      rig.arm->OnBeginAimed({1, 2, 3}, PartType::RightArm);
      EXPECT_TRUE(rig.enemy->targets.empty());  // the enemy is not asked
      return rig.body->LookAtPoint() == Vector3(1, 2, 3);
  }
  return -1;
}

// ---- the plain forms: ActiveRagdoll2 and ActiveRagdollPart2 ----

enum class PlainProbe {
  SpringAfterHit,  // a joint's spring after a hit of 20 and one body step
  HealthAfterLetGo,  // a part's health once the body let go
  DamperAfterLetGo,  // a joint's damper once the body let go and stepped
  OffsetTarget       // the offset target is kept
};

template <class Body, class Part>
float Measure(PlainProbe probe) {
  zvtest::ReactiveRig<Body, Part> rig;
  rig.world.time().fixedDeltaTime = 1.0f;  // keep physics out of the frames
  StartBody(rig);
  switch (probe) {
    case PlainProbe::SpringAfterHit:
      rig.arm->ReceiveDamage(20, Hit(PartType::RightArm));
      rig.body->ManualFixedUpdate(kStep, true);
      return rig.Spring(rig.arm);
    case PlainProbe::HealthAfterLetGo:
      rig.body->Disable(0);
      rig.world.Frame(0.02f);
      return rig.arm->CurrentHealth();
    case PlainProbe::DamperAfterLetGo:
      rig.body->Disable(0);
      rig.world.Frame(0.02f);
      rig.body->ManualFixedUpdate(kStep, true);
      return rig.JointOf(rig.arm)->slerpDrive().positionDamper;
    case PlainProbe::OffsetTarget:
      rig.body->UpdateOffsetRotation(rig.aHip->transform());
      if constexpr (requires { rig.body->rotateTarget; }) return rig.body->rotateTarget.get() == rig.aHip->transform();
      return 0;
  }
  return -1;
}

template <class Probe>
struct Row {
  const char* what;
  Probe probe;
  float full, nearCopy;
};

}  // namespace

TEST(ReactiveNearCopiesTest, TheTwinBodyDiffersWhereItsTableSays) {
  const float e = std::exp(1.0f);
  const Row<BodyProbe> rows[] = {
      {"started through the interface", BodyProbe::InterfaceStart, 1, 0},
      {"health mirror through the interface", BodyProbe::HealthMirror, 150, 0},
      {"aimed-point flag through the interface", BodyProbe::AimedFlag, 1, 0},
      {"lift capped at the start lift", BodyProbe::LiftCap, 10, 10 * e},
      {"not-a-number lift guarded", BodyProbe::NotANumberLift, 0, 1},
      {"no lift in the air", BodyProbe::AirborneLift, 0, 10},
      {"slack in the air", BodyProbe::AirborneSpring, 0, 1000},
      {"legs count contacts", BodyProbe::Legs, 1, 0},
      {"neck up from the fix-look-at flag", BodyProbe::NeckUpAxis, 30, 0},
      {"flinches from older projectiles", BodyProbe::OlderFamilyFlinch, 1, 0},
      {"flinches from current projectiles", BodyProbe::CurrentFamilyFlinch, 1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_NEAR(Measure<game::ActiveRagdoll017>(row.probe), row.full, 0.01f) << "ActiveRagdoll017";
    EXPECT_NEAR(Measure<game::ActiveRagdoll019>(row.probe), row.nearCopy, 0.01f) << "ActiveRagdoll019";
  }
}

TEST(ReactiveNearCopiesTest, TheEarlierPartDiffersWhereItsTableSays) {
  const Row<PartProbe> rows[] = {
      {"drives its own joint setting", PartProbe::OwnJointSetting, 30, 0},
      {"no hits while not syncing", PartProbe::DamageWhileNotSyncing, 0, 1},
      {"the head turned, not driven", PartProbe::HeadTurnedDirectly, 0, 40},
      {"breaking raises onBreakPart", PartProbe::OnBreakPart, 1, 0},
      {"a splitting arm leaves the body", PartProbe::Splits, 0, 1},
      {"forced damage at the part", PartProbe::ForcedHitPoint, 0.3f, 5},
      {"impact damage", PartProbe::ImpactDamage, 1, 0},
      {"fall death", PartProbe::FallDeath, 1, 0},
      {"ground test", PartProbe::GroundTest, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_NEAR(Measure<game::ActiveRagdollPart023>(row.probe), row.full, 0.01f) << "ActiveRagdollPart023";
    EXPECT_NEAR(Measure<game::ActiveRagdollPart017>(row.probe), row.nearCopy, 0.01f) << "ActiveRagdollPart017";
  }
}

TEST(ReactiveNearCopiesTest, TheTwinPartDiffersFromTheEarlierPartWhereItsTableSays) {
  const Row<TwinProbe> rows[] = {
      {"the body's start starts it", TwinProbe::StartedByTheBody, 100, 0},
      {"reads the twin body's own health", TwinProbe::BodyHealthRead, 50, 50 / std::exp(1.0f)},
      {"slackens over time", TwinProbe::TimedSlack, 1000, 0},
      {"aiming steers the body", TwinProbe::AimSteersTheBody, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_NEAR(Measure<game::ActiveRagdollPart017>(row.probe), row.full, 0.01f) << "ActiveRagdollPart017";
    EXPECT_NEAR(Measure<game::ActiveRagdollPart019>(row.probe), row.nearCopy, 0.01f) << "ActiveRagdollPart019";
  }
}

TEST(ReactiveNearCopiesTest, ThePlainFormsWithShockDifferFromThePlainOnes) {
  // The part with shock against the plain part, both on the body that steps them.
  const Row<PlainProbe> partRows[] = {
      {"a hit shocks the spring", PlainProbe::SpringAfterHit, 1000, 0},
  };
  for (const auto& row : partRows) {
    SCOPED_TRACE(row.what);
    EXPECT_NEAR((Measure<game::ActiveRagdoll2, game::ActiveRagdollPart>(row.probe)), row.full, 0.01f)
        << "ActiveRagdollPart";
    EXPECT_NEAR((Measure<game::ActiveRagdoll2, game::ActiveRagdollPart2>(row.probe)), row.nearCopy, 0.01f)
        << "ActiveRagdollPart2";
  }
  // The body that steps its parts against the plain body, both with shock parts.
  const Row<PlainProbe> bodyRows[] = {
      {"parts stepped after the forces", PlainProbe::SpringAfterHit, 1000, 0},
      {"letting go breaks the parts", PlainProbe::HealthAfterLetGo, 100, 0},
      {"letting go keeps the damper", PlainProbe::DamperAfterLetGo, 0, 20},
      {"the offset target is kept", PlainProbe::OffsetTarget, 0, 1},
  };
  for (const auto& row : bodyRows) {
    SCOPED_TRACE(row.what);
    EXPECT_NEAR((Measure<game::ActiveRagdoll, game::ActiveRagdollPart2>(row.probe)), row.full, 0.01f)
        << "ActiveRagdoll";
    EXPECT_NEAR((Measure<game::ActiveRagdoll2, game::ActiveRagdollPart2>(row.probe)), row.nearCopy, 0.01f)
        << "ActiveRagdoll2";
  }
}

TEST(ReactiveNearCopiesTest, ThePlainPartWithShockBreaksToAZeroSpring) {
  zvtest::ReactiveRig<game::ActiveRagdoll2, game::ActiveRagdollPart2> rig;
  rig.enemy->CurrentHealth = 0;
  StartBody(rig);
  rig.arm->ReceiveDamage(20, Hit(PartType::RightArm));
  EXPECT_FLOAT_EQ(rig.arm->TargetSpring(), 1000 - 10 * 20);  // targetSpringModifier × amount × e^(−0)
  EXPECT_FLOAT_EQ(rig.arm->Shock(), 20);
  // A loss larger than the spring stops at zero (the joint refuses a negative spring).
  rig.arm->targetSpringModifier = 1000;
  rig.arm->ReceiveDamage(20, Hit(PartType::RightArm));
  EXPECT_FLOAT_EQ(rig.arm->TargetSpring(), 0);
  rig.body->ManualFixedUpdate(kStep, true);
  EXPECT_FLOAT_EQ(rig.Spring(rig.arm), 0);
  // Broken, the spring it recovers toward is 0 for good.
  zvtest::ReactiveRig<game::ActiveRagdoll2, game::ActiveRagdollPart2> fresh;
  StartBody(fresh);
  fresh.arm->Break();
  EXPECT_FLOAT_EQ(fresh.arm->TargetSpring(), 0);
  EXPECT_FLOAT_EQ(fresh.arm->CurrentHealth(), 0);
  for (int i = 0; i < 100; ++i) fresh.body->ManualFixedUpdate(kStep, true);
  EXPECT_FLOAT_EQ(fresh.Spring(fresh.arm), 0);
}
