/*
 * Runs RagdollMaster on a rig of eleven bones built in code, then checks the settings that a
 * template asset gives the ragdoll controllers. The master tests share one order: build the rig,
 * fill or spoil the master's bone fields, start a log counter, and only then run a frame. In that
 * first frame the master files its bones by part, logs what is wrong with them and fixes its
 * target centre. The results are read back through GetPart, TargetCenter and GetCenter.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/ragdoll/ActiveRagdollHand.h"
#include "game/ragdoll/LandingChecker.h"
#include "game/ragdoll/PartControllerBase.h"
#include "game/ragdoll/RagdollController.h"
#include "game/ragdoll/RagdollMaster.h"
#include "support/FixtureAssets.h"

using engine::Vector3;
using game::Part;
using game::RagdollMaster;
using game::RagdollMasterPart;

namespace {

// Eleven bones, bone k at (k, 2k, 0), each named after the bone it is.
struct Rig {
  engine::World world;
  RagdollMaster* master = nullptr;
  std::array<RagdollMasterPart*, 11> bones{};
  const char* names[11] = {"Head",      "Body",    "Hip",        "LeftArm", "LeftForearm", "RightArm",
                           "RightForearm", "LeftUpLeg", "LeftLeg", "RightUpLeg", "RightLeg"};
  Rig() {
    auto* root = world.CreateGameObject("Rig");
    master = root->AddComponent<RagdollMaster>();
    for (int k = 0; k < 11; ++k) {
      auto* go = world.CreateGameObject(names[k], root->transform());
      // Over all eleven bones x sums to 55 and y to 110, so the full mean is (5, 10, 0), and
      // leaving out bone k takes exactly k and 2k off the sums.
      go->transform()->SetPosition({float(k), float(2 * k), 0});
      bones[k] = go->AddComponent<RagdollMasterPart>();
      bones[k]->part = static_cast<Part>(k);
    }
  }
  // The settings in field order.
  std::array<engine::Handle<RagdollMasterPart>*, 11> Settings() {
    // Hands out the addresses of the master's own handles, so a test can fill or clear a field by
    // index. The order has to match `names`, because SetAll pairs the two by position.
    RagdollMaster& m = *master;
    return {&m.head,     &m.body,         &m.hip,       &m.leftArm, &m.leftForearm, &m.rightArm,
            &m.rightForearm, &m.leftUpLeg, &m.leftLeg, &m.rightUpLeg, &m.rightLeg};
  }
  void SetAll() {
    auto settings = Settings();
    for (int k = 0; k < 11; ++k) *settings[k] = bones[k];
  }
};

}  // namespace

TEST(RagdollMasterTest, RegistersEachBoneByItsOwnPartAndKnowsTheMeanPosition) {
  Rig rig;
  // The fields are filled crosswise: the index comes from each bone's part.
  auto settings = rig.Settings();
  // The head field gets the RightLeg bone, for example, and only index 5 keeps its own. Filing by
  // field would make the GetPart checks below fail.
  for (int k = 0; k < 11; ++k) *settings[k] = rig.bones[10 - k];
  engine::LogCounter log;
  rig.world.Frame(0.02f);
  EXPECT_EQ(log.Count(engine::LogType::Warning) + log.Errors(), 0) << log.Last();
  for (int k = 0; k < 11; ++k) EXPECT_EQ(rig.master->GetPart(static_cast<Part>(k)), rig.bones[k]) << k;
  EXPECT_NEAR(Vector3::Distance(rig.master->TargetCenter(), {5, 10, 0}), 0, 1e-5f);
  // The target stays where the rig started; the centre follows the bones.
  rig.bones[0]->transform()->SetPosition({11, 22, 0});
  // Moving one bone of eleven by (11, 22, 0) shifts the mean by (1, 2, 0).
  EXPECT_NEAR(Vector3::Distance(rig.master->GetCenter(), {6, 12, 0}), 0, 1e-5f);
  rig.world.Frame(0.02f);
  EXPECT_NEAR(Vector3::Distance(rig.master->TargetCenter(), {5, 10, 0}), 0, 1e-5f);
}

TEST(RagdollMasterTest, BadBoneListsAreNamedAndTheCentreUsesTheBonesThatAreThere) {
  struct Case {
    const char* name;
    int unset;       // a setting left empty, or -1
    int badPart;     // a bone given a part number out of range, or -1
    int duplicate;   // a bone given bone 0's part (it takes bone 0's place), or -1
    const char* message;
    Vector3 center;  // mean of the registered bones
  };
  // The expected centres start from the sums 55 and 110. Without bone 9 they are 46 and 92,
  // without bone 3 they are 52 and 104, each over ten bones. In the duplicate case bone 0 drops
  // out, but it sits at the origin, so the sums stay whole and only the divisor falls to ten.
  const Case cases[] = {
      {"missing bones", 9, -1, -1, "lacks the bones RightUpLeg; its centre is the mean of the others",
       Vector3(46.0f / 10, 92.0f / 10, 0)},
      {"part out of range", -1, 3, -1, "the bone \"LeftArm\" names bone number 42, which does not exist",
       Vector3(52.0f / 10, 104.0f / 10, 0)},
      {"two bones the same", -1, -1, 4, "the bones \"Head\" and \"LeftForearm\" are the same bone",
       Vector3(55.0f / 10, 110.0f / 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.SetAll();
    // Has to follow SetAll, which would fill the field again.
    if (c.unset >= 0) *rig.Settings()[c.unset] = nullptr;
    if (c.badPart >= 0) rig.bones[c.badPart]->part = static_cast<Part>(42);
    if (c.duplicate >= 0) rig.bones[c.duplicate]->part = Part::Head;
    engine::LogCounter log;
    rig.world.Frame(0.02f);
    EXPECT_TRUE(log.Saw(c.message)) << log.Last();
    EXPECT_NEAR(Vector3::Distance(rig.master->TargetCenter(), c.center), 0, 1e-4f);
  }
}

TEST(RagdollMasterTest, ARigWithNoBonesCentresOnTheOrigin) {
  // SetAll is left out on purpose: the bones exist as children of the rig, yet the master takes
  // only those its fields name.
  Rig rig;
  engine::LogCounter log;
  rig.world.Frame(0.02f);
  EXPECT_TRUE(log.Saw("lacks the bones Head, Body, Hip")) << log.Last();
  EXPECT_EQ(rig.master->GetPart(Part::Hip), nullptr);
  // An exact comparison, which a mean worked out as 0/0 would fail, since NaN equals nothing.
  EXPECT_EQ(rig.master->TargetCenter(), Vector3());
}

TEST(RagdollControllerAssetTest, EveryControllerLoadsItsSettingsFromAnAsset) {
  zvtest::FixtureAssets assets;
  engine::World world;
  engine::LogCounter log;
  const engine::GameObject* tpl = engine::Resources::LoadTemplate("Ragdoll/ControllerRig");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  engine::GameObject* rig = engine::Instantiate(tpl);
  auto child = [&](const char* name) { return rig->transform()->Find(name)->gameObject(); };

  auto* hand = child("Hand")->GetComponent<game::HandController>();
  EXPECT_FLOAT_EQ(hand->intensity, 2);
  EXPECT_FLOAT_EQ(hand->kd, 0.25f);
  EXPECT_FLOAT_EQ(child("Shoulder")->GetComponent<game::ShoulderController>()->ki, 1);
  auto* single = child("Single")->GetComponent<game::ActiveRagdollHand>();
  EXPECT_FLOAT_EQ(single->kp, 7);
  // `child` searches the instance, so this also shows that the reference leads to the copied body
  // and not to the template's.
  EXPECT_EQ(single->rigidbody.get(), child("Hand")->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(single->rootRigidbody.get(), child("Shoulder")->GetComponent<engine::Rigidbody>());
  auto* master = child("Master")->GetComponent<RagdollMaster>();
  EXPECT_FLOAT_EQ(master->leftArmPid.p, 2);
  // 0.1 is also the value a new Pid starts with, so this holds whether or not the asset stores
  // `i`.
  EXPECT_FLOAT_EQ(master->leftArmPid.i, 0.1f);
  EXPECT_EQ(master->head->Part(), Part::RightForearm);
  EXPECT_EQ(master->head->Rigidbody(), child("Hand")->GetComponent<engine::Rigidbody>());
  EXPECT_FLOAT_EQ(child("Foot")->GetComponent<game::LandingChecker>()->MaxAngle(), 45);

  // Started by the engine: the rig finds both controllers; the master files
  // its one bone under the part the bone names.
  world.Frame(0.02f);
  // The two are the HandController and the ShoulderController; the ActiveRagdollHand on "Single"
  // is not counted.
  EXPECT_EQ(rig->GetComponent<game::RagdollController>()->ControllerCount(), 2u);
  EXPECT_EQ(master->GetPart(Part::RightForearm), master->head.get());
}
