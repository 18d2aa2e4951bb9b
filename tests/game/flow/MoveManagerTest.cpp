/*
 * Checks how a level carries its player from one move point to the next as each point's enemies
 * die, and which camera targets are on at each stage. WalkScene builds small levels by hand:
 * points are added first, Start hands the level its data, and Frames then drives the world and the
 * level together. Enemies die by a flag, so a test decides exactly when a point counts as cleared.
 * The last two tests turn to a shipped level, first measuring its layout from the loaded prefab
 * and then walking an instance of it from end to end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/scene/Layers.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraTarget.h"
#include "game/enemy/EnemySpawn.h"
#include "game/combat/PlayerBase.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/Level.h"
#include "game/flow/LevelSetting.h"
#include "game/flow/MoveManager.h"
#include "support/ViewRule.h"

namespace {

using engine::Vector3;

// Life is a plain flag here, so a test can end it without damage, health or a death animation.
class WalkEnemy : public game::EnemyBase {
  ZV_TYPE(WalkEnemy, game::EnemyBase)

 public:
  bool alive = true;
  bool IsAlive() override { return alive; }
};

// Makes the inherited input flag readable, which is how the tests see that the player is disabled
// during a walk.
class WalkPlayer : public game::PlayerBase {
  ZV_TYPE(WalkPlayer, game::PlayerBase)

 public:
  bool canInput() const { return CanInput; }
};

ZV_DEFINE_TYPE(WalkEnemy)
void WalkEnemy::Describe(engine::Fields<WalkEnemy>&) {}
ZV_DEFINE_TYPE(WalkPlayer)
void WalkPlayer::Describe(engine::Fields<WalkPlayer>&) {}

template <class T>
T* Add(engine::GameObject* go) {
  // The game object takes ownership; the returned pointer only borrows the component and is valid
  // as long as the object lives.
  return static_cast<T*>(go->AddComponent(std::unique_ptr<engine::Component>(new T())));
}

// Borrowed pointers to one point and what belongs to it; the world's objects own them. An enemy
// and its target share the same index in the two lists.
struct Point {
  game::MovePoint* point = nullptr;
  // Stays null when the point is added without a look target of its own.
  game::CameraTargetBase* own = nullptr;  // the point's look target
  std::vector<WalkEnemy*> enemies;
  std::vector<game::CameraTargetBase*> enemyTargets;
};

// A level whose player is placed by hand and a move manager with points along z.
struct WalkScene {
  engine::World world;
  game::LevelSetting setting;
  engine::GameObject* root = nullptr;
  game::Level* level = nullptr;
  WalkPlayer* player = nullptr;
  game::MoveManager* manager = nullptr;
  std::vector<Point> points;
  int beginMoves = 0, endMoves = 0;

  explicit WalkScene(float moveSpeed = 1, float moveDelay = 1) {
    // The longest test on this scene plays about 6 s, so a step of 10 s never comes due.
    world.time().fixedDeltaTime = 10;  // no fixed steps needed
    root = world.CreateGameObject("Level");
    level = root->AddComponent<game::Level>();
    player = Add<WalkPlayer>(world.CreateGameObject("Player", root->transform()));
    manager = world.CreateGameObject("MoveManager", root->transform())->AddComponent<game::MoveManager>();
    manager->moveSpeed = moveSpeed;
    manager->moveDelay = moveDelay;
  }
  // The returned reference points into a vector, so a later AddPoint can leave it dangling. Keep
  // it only for the last point added.
  Point& AddPoint(float z, int enemies, bool ownTarget = true) {
    auto* go = world.CreateGameObject("Point " + std::to_string(points.size()), manager->transform());
    go->transform()->SetPosition({0, 0, z});
    Point p;
    p.point = go->AddComponent<game::MovePoint>();
    if (ownTarget) {
      p.own = go->AddComponent<game::CameraTarget016>();
      p.point->cameraTarget = p.own;
    }
    // The listeners count on this scene object through its address, so a WalkScene must stay where
    // it was made.
    p.point->onBeginMove.AddListener([this] { ++beginMoves; });
    p.point->onEndMove.AddListener([this] { ++endMoves; });
    for (int i = 0; i < enemies; ++i) {
      auto* e = world.CreateGameObject("Enemy", go->transform());
      // The group stands 8 units beyond its point along z, with its enemies one unit apart in x.
      e->transform()->SetPosition({float(i), 0, z + 8});
      p.enemies.push_back(Add<WalkEnemy>(e));
      p.enemyTargets.push_back(world.CreateGameObject("Target", e->transform())->AddComponent<game::CameraTarget016>());
    }
    points.push_back(p);
    return points.back();
  }
  void Start() {
    // Add the points before this call, as the manager's list of points is expected to be complete
    // right after it.
    game::LevelData data;
    data.LevelSetting = &setting;
    level->ManualStart(data);
  }
  void Frames(float seconds, float dt = 0.05f) {
    // Adding 0.05 again and again leaves small rounding errors. The margin keeps a sum just short
    // of the end from playing one frame too many: 0.1 s is two frames, at 0 and 0.05.
    for (float t = 0; t < seconds - 1e-4f; t += dt) {
      world.Frame(dt);
      // No Main runs in these tests, so the level has to be updated by hand after each world
      // frame.
      level->ManualUpdate(dt);
    }
  }
  void KillAll(std::size_t i) {
    // Only the flags change here; the manager notices at the level's next update, so at least one
    // frame must follow.
    for (auto* e : points[i].enemies) e->alive = false;
  }
  float Z() const { return player->transform()->position().z; }
  // An empty list passes for either value, so the answer only means something for a point that has
  // enemies.
  static bool AllActive(const std::vector<game::CameraTargetBase*>& ts, bool active) {
    for (auto* t : ts) {
      if (t->IsActive() != active) return false;
    }
    return true;
  }
};

}  // namespace

TEST(MoveManagerTest, TheLevelStartsItAndOnlyTheFirstGroupIsLookedAt) {
  WalkScene s;
  s.AddPoint(0, 2);
  s.AddPoint(6, 1);
  s.Start();
  ASSERT_EQ(s.level->MoveManager(), s.manager);
  EXPECT_EQ(s.manager->player.get(), s.player);
  ASSERT_EQ(s.manager->MovePoints().size(), 2u);
  EXPECT_EQ(s.manager->CurrentMovePoint(), s.points[0].point);
  EXPECT_EQ(s.points[0].point->Enemies().size(), 2u);
  EXPECT_TRUE(WalkScene::AllActive(s.points[0].enemyTargets, true));
  // While the group lives the camera looks at its enemies, and the point's own target is kept for
  // the walk away from it.
  EXPECT_FALSE(s.points[0].own->IsActive());
  EXPECT_TRUE(WalkScene::AllActive(s.points[1].enemyTargets, false));
  EXPECT_FALSE(s.points[1].own->IsActive());
}

TEST(MoveManagerTest, AClearedPointWaitsTheDelayThenCarriesTheDisabledPlayerOverTheMovePeriod) {
  // At speed 2 the 6 units between the points take 3 s, after a delay of 1 s.
  WalkScene s(2, 1);
  s.AddPoint(0, 2);
  s.AddPoint(6, 1);
  s.Start();
  s.Frames(1);
  s.points[0].enemies[0]->alive = false;
  s.Frames(1);
  EXPECT_EQ(s.manager->CurrentIndex(), 0) << "one enemy of the point still lives";
  s.points[0].enemies[1]->alive = false;
  s.Frames(0.05f);  // this frame's update sees the point cleared
  // The index names the destination as soon as the point is cleared, before the player moves. The
  // wait and the walk are told apart by IsMoving, not by the index.
  EXPECT_EQ(s.manager->CurrentIndex(), 1);
  // With the frame before, 0.95 s have passed, just short of the delay.
  s.Frames(0.9f);
  EXPECT_FALSE(s.manager->IsMoving());
  EXPECT_TRUE(s.player->canInput());
  EXPECT_FLOAT_EQ(s.Z(), 0);
  s.Frames(0.1f);  // the delay is over
  EXPECT_TRUE(s.manager->IsMoving());
  EXPECT_FALSE(s.player->canInput());
  EXPECT_TRUE(s.points[0].own->IsActive()) << "the camera looks along the way";
  EXPECT_TRUE(WalkScene::AllActive(s.points[0].enemyTargets, false));
  EXPECT_EQ(s.beginMoves, 1);
  s.Frames(1.5f);
  // Half of the 3 s gives half of the way. A frame covers 0.1 units, so the tolerance allows for a
  // frame and a half of difference in when the walk began.
  EXPECT_NEAR(s.Z(), 3, 0.15f);
  // About 2.9 s into the walk the player must still be short of the point; the next 0.15 s take it
  // past the 3 s.
  s.Frames(1.4f);
  EXPECT_TRUE(s.manager->IsMoving());
  EXPECT_FALSE(s.player->canInput());
  EXPECT_LT(s.Z(), 6);
  s.Frames(0.15f);
  EXPECT_FALSE(s.manager->IsMoving());
  EXPECT_TRUE(s.player->canInput());
  EXPECT_FLOAT_EQ(s.Z(), 6) << "arrives on the point";
  EXPECT_EQ(s.endMoves, 1);
  EXPECT_FALSE(s.points[0].own->IsActive());
  EXPECT_TRUE(WalkScene::AllActive(s.points[1].enemyTargets, true));
}

// Bodies of a station left behind would lie in the next station's view: with
// the switch on they leave the scene as the walk begins, not before.
TEST(MoveManagerTest, TheStationLeftBehindLosesItsBodiesWhenTheWalkBeginsIfAsked) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "kept");
    WalkScene s(2, 1);
    s.manager->clearDeadOnMove = clear;
    s.AddPoint(0, 2);
    s.AddPoint(6, 1);
    s.Start();
    s.KillAll(0);
    s.Frames(0.5f);  // cleared, still waiting out the delay
    for (auto* e : s.points[0].enemies) EXPECT_TRUE(e->gameObject()->activeSelf());
    // Now 1.1 s have passed since the kill, so the delay of 1 s is over and the walk has begun.
    s.Frames(0.6f);
    ASSERT_TRUE(s.manager->IsMoving());
    for (auto* e : s.points[0].enemies) EXPECT_EQ(e->gameObject()->activeSelf(), !clear);
    for (auto* e : s.points[1].enemies) EXPECT_TRUE(e->gameObject()->activeSelf()) << "the next group stays";
  }
}

TEST(MoveManagerTest, TheLastPointEndsTheWalkAndASinglePointNeverMoves) {
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    // With two points the walk needs 0.2 s of delay and 5 / 10 = 0.5 s of movement, so the 5 s
    // played below leave ample time for a wrong extra move to show.
    WalkScene s(10, 0.2f);
    for (int i = 0; i < count; ++i) s.AddPoint(5.0f * i, 1);
    s.Start();
    // The last group dies as well: with no point after it, its clearing must not begin another
    // move.
    for (int i = 0; i < count; ++i) s.KillAll(static_cast<std::size_t>(i));
    s.Frames(5);
    EXPECT_EQ(s.manager->CurrentIndex(), count - 1);
    EXPECT_FALSE(s.manager->IsBusy());
    EXPECT_FLOAT_EQ(s.Z(), 5.0f * (count - 1));
    EXPECT_TRUE(s.player->canInput());
    EXPECT_EQ(s.beginMoves, count - 1);
  }
}

// A point whose group is already gone when it becomes current must not send
// the player on before it has arrived there.
TEST(MoveManagerTest, APointWithoutLivingEnemiesIsVisitedBeforeTheWalkGoesOn) {
  WalkScene s(4, 0.5f);
  s.AddPoint(0, 1);
  // This point has no enemies, so it counts as cleared from the start.
  s.AddPoint(4, 0);
  s.AddPoint(8, 1);
  s.Start();
  s.KillAll(0);
  std::vector<float> stops;  // where the player stood whenever it got its input back
  bool wasMoving = false;
  // 100 frames are 5 s. Each of the two walks takes 4 / 4 = 1 s plus a delay of 0.5 s, so both are
  // over by then.
  for (int i = 0; i < 100; ++i) {
    s.Frames(0.05f);
    // The change from moving to not moving marks an arrival, so each stop is noted once and not on
    // every frame of waiting.
    if (wasMoving && !s.manager->IsMoving()) stops.push_back(s.Z());
    wasMoving = s.manager->IsMoving();
    if (s.manager->IsMoving()) {
      // On the way to index 1 the player must be between 0 and 4, to index 2 between 4 and 8. Had
      // the index run ahead to 2 before the first arrival, a position below 4 would break the
      // lower bound.
      EXPECT_LE(s.Z(), s.manager->CurrentIndex() * 4.0f + 1e-4f);
      EXPECT_GE(s.Z(), (s.manager->CurrentIndex() - 1) * 4.0f - 1e-4f);
    }
  }
  EXPECT_EQ(stops, (std::vector<float>{4, 8}));
  EXPECT_EQ(s.manager->CurrentIndex(), 2);
  EXPECT_EQ(s.beginMoves, 2);
  EXPECT_EQ(s.endMoves, 2);
}

TEST(MoveManagerTest, ScenesCanCallMoveNextButNotTwiceAtOnce) {
  WalkScene s(1, 0.3f);
  s.AddPoint(0, 1);
  s.AddPoint(2, 1);
  s.AddPoint(4, 1);
  s.Start();
  // The enemies are alive here, so a direct call does not wait for the point to be cleared. The
  // second call falls into the delay of the first and is ignored; otherwise the index would be 2.
  s.manager->MoveNext();
  s.manager->MoveNext();
  EXPECT_EQ(s.manager->CurrentIndex(), 1);
  s.Frames(0.2f);
  s.manager->MoveNext();  // still waiting for the delay
  EXPECT_EQ(s.manager->CurrentIndex(), 1);
}

TEST(MoveManagerTest, PointsAtOnePlaceOrAStoppedManagerCarryThePlayerAtOnce) {
  struct Case {
    const char* name;
    float secondZ;
    float speed;
    int warnings;
  };
  // The first case has a distance of zero, the second a speed of zero, so a period of distance /
  // speed would be 0 or infinite. Progress divided by such a period could turn the position into
  // NaN, hence the finite check below. Only the zero speed earns a warning.
  for (const Case& c : {Case{"same place", 0, 1, 0}, Case{"zero speed", 3, 0, 1}}) {
    SCOPED_TRACE(c.name);
    WalkScene s(c.speed, 0);
    s.AddPoint(0, 1);
    s.AddPoint(c.secondZ, 1);
    s.Start();
    engine::LogCounter log;
    s.KillAll(0);
    s.Frames(0.2f);
    EXPECT_FALSE(s.manager->IsBusy());
    EXPECT_EQ(s.manager->CurrentIndex(), 1);
    EXPECT_TRUE(std::isfinite(s.Z()));
    EXPECT_FLOAT_EQ(s.Z(), c.secondZ);
    EXPECT_TRUE(s.player->canInput());
    EXPECT_EQ(log.Count(engine::LogType::Warning), c.warnings);
  }
}

TEST(MoveManagerTest, APointWithoutItsOwnLookTargetStillShowsEveryEnemy) {
  WalkScene s(100, 0);
  s.AddPoint(0, 1);
  // The second point gets no look target of its own, so its enemies' targets have to be switched
  // on without relying on one.
  s.AddPoint(1, 2, false);
  s.Start();
  s.KillAll(0);
  s.Frames(0.5f);
  EXPECT_EQ(s.manager->CurrentIndex(), 1);
  EXPECT_TRUE(WalkScene::AllActive(s.points[1].enemyTargets, true));
}

// A spawn marker is switched off once its enemy stands there; the camera knows
// its target from the start and must not keep looking at it.
TEST(MoveManagerTest, TargetsOnSwitchedOffObjectsAreTurnedOffAndLeftOutOfTheGroup) {
  WalkScene s(100, 0);
  s.AddPoint(0, 1);
  // No point is added after this one, so the reference stays valid to the end of the test.
  Point& second = s.AddPoint(6, 1);
  auto* marker = s.world.CreateGameObject("Marker", second.point->transform());
  auto* markerTarget = s.world.CreateGameObject("CameraTarget", marker->transform())->AddComponent<game::CameraTarget016>();
  // Switched off before Start, so the manager meets the target on an inactive object when it
  // gathers the group.
  marker->SetActive(false);
  s.Start();
  EXPECT_FALSE(markerTarget->IsActive());
  // Being left out of the list is what keeps the marker's target off later, when the whole group
  // is switched on at arrival.
  for (const auto& t : second.point->CameraTargets()) EXPECT_NE(t.get(), markerTarget);
  s.KillAll(0);
  s.Frames(0.5f);
  ASSERT_EQ(s.manager->CurrentIndex(), 1);
  EXPECT_TRUE(WalkScene::AllActive(second.enemyTargets, true));
  EXPECT_FALSE(markerTarget->IsActive());
}

// ---- the shipped walk ---------------------------------------------------------

namespace {

constexpr const char* kWalkLevel = "Levels/046HA/Warehouse3";

// Switches the asset root for one test and puts the old one back. Declare it first, so that it is
// undone after everything that was loaded through it is out of use.
class ShippedAssets {
 public:
  ShippedAssets() : saved_(engine::Resources::Root()) {
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();  // the levels name the game's layers
  }
  ~ShippedAssets() { engine::Resources::SetRoot(saved_); }

 private:
  std::string saved_;
};

// The move points of a level and, for each, the chests the camera turns to there.
std::vector<std::pair<game::MovePoint*, std::vector<Vector3>>> Stations(const game::Level* level) {
  std::vector<std::pair<game::MovePoint*, std::vector<Vector3>>> out;
  std::vector<game::MovePoint*> points;
  level->gameObject()->GetComponentsInChildren(points, true);
  for (game::MovePoint* p : points) {
    // A level can hold an enemy as a spawn marker or as an enemy placed directly, so both count
    // toward the group that the camera has to show.
    std::vector<game::EnemySpawn*> markers;
    std::vector<game::EnemyBase*> placed;
    p->gameObject()->GetComponentsInChildren(markers, true);
    p->gameObject()->GetComponentsInChildren(placed, true);
    std::vector<Vector3> chests;
    // Positions are taken at the feet, so the chest height is added to get the spot the view is
    // judged by.
    for (auto* m : markers) chests.push_back(m->transform()->position() + Vector3(0, zvtest::kChestHeight, 0));
    for (auto* e : placed) chests.push_back(e->transform()->position() + Vector3(0, zvtest::kChestHeight, 0));
    out.emplace_back(p, chests);
  }
  return out;
}

}  // namespace

// Every group must sit well inside the portrait view from its own point,
// with the camera turned to the group's middle as the gaze turns it.
TEST(MoveLevelContentTest, EveryGroupStartsWellInsideTheViewFromItsPoint) {
  ShippedAssets assets;
  engine::LogCounter log;
  const game::Level* level = engine::Resources::Load<game::Level>(kWalkLevel);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  EXPECT_NE(level->transform()->Find("Stage"), nullptr);
  std::vector<game::MoveManager*> managers;
  level->gameObject()->GetComponentsInChildren(managers, true);
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_TRUE(managers[0]->clearDeadOnMove) << "a station's bodies would lie in the next one's view";
  std::vector<game::CameraControllerBase*> cameras;
  level->gameObject()->GetComponentsInChildren(cameras, true);
  ASSERT_EQ(cameras.size(), 1u);
  // The offset is added to each point without any rotation, so the check assumes a player that
  // stands unturned on the point.
  const Vector3 eyeOffset = cameras[0]->transform()->localPosition();
  const float halfH = zvtest::PortraitHalfView(cameras[0]->settings.fov);
  const auto stations = Stations(level);
  ASSERT_GE(stations.size(), 2u);
  ASSERT_LE(stations.size(), 3u);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const auto& [point, chests] = stations[i];
    SCOPED_TRACE(point->gameObject()->name());
    ASSERT_FALSE(chests.empty());
    const Vector3 eye = point->transform()->position() + eyeOffset;
    Vector3 middle;
    // Each chest adds its share, so the sum is the average of the group, which is where the gaze
    // settles.
    for (const Vector3& c : chests) middle += c / static_cast<float>(chests.size());
    std::vector<Vector3> forwards = {(middle - eye).normalized()};
    // The first group is on screen before the camera has turned to it, so it must also fit the
    // view in the direction the level gives the camera.
    if (i == 0) forwards.push_back(cameras[0]->transform()->forward());  // before the gaze has turned
    for (const Vector3& forward : forwards) {
      const Vector3 right = Vector3::Cross(Vector3::up(), forward).normalized();
      for (const Vector3& c : chests) {
        const Vector3 to = c - eye;
        // The side angle must stay within a share of the half view, so that a chest keeps clear of
        // the edge instead of only just being visible.
        EXPECT_LE(zvtest::SideAngle(to, forward, right), halfH * zvtest::kShareOfHalfView)
            << "chest at " << c.x << ", " << c.z;
        EXPECT_GT(to.magnitude(), 6.0f);
        EXPECT_LT(to.magnitude(), 25.0f);
      }
    }
    // Leaving a point, the camera looks along the way, toward the next group.
    if (i + 1 < stations.size()) {
      ASSERT_NE(point->cameraTarget.get(), nullptr);
      ASSERT_NE(point->cameraTarget->Target(), point->transform());
      const Vector3 look = point->cameraTarget->Target()->position() - eye;
      const Vector3 next = stations[i + 1].first->transform()->position() - point->transform()->position();
      // A positive dot product means less than 90 degrees between the look and the way ahead, so
      // the camera does not face backwards while walking.
      EXPECT_GT(Vector3::Dot(look, next), 0);
    }
  }
}

TEST(MoveLevelContentTest, TheLayoutRunsAsALevelAndWalksFromPointToPoint) {
  ShippedAssets assets;
  engine::World world;
  world.time().fixedDeltaTime = 10;
  const game::Level* prefab = engine::Resources::Load<game::Level>(kWalkLevel);
  ASSERT_NE(prefab, nullptr);
  game::Level* level = engine::Instantiate(prefab);
  ASSERT_NE(level, nullptr);
  // Stand-ins for the table's player and enemy templates, so the test decides who dies.
  auto* player = Add<WalkPlayer>(world.CreateGameObject("Player", level->transform()));
  game::LevelSetting setting;
  // Owns the enemy templates; the setting only holds plain pointers into them, so they must stay
  // alive while the level spawns from it.
  std::vector<std::unique_ptr<engine::GameObject>> templates;
  for (game::EnemyType type : {game::EnemyType::Normal, game::EnemyType::OldNormal, game::EnemyType::Fat}) {
    engine::GameObject* live = world.CreateGameObject("Template");
    Add<WalkEnemy>(live);
    // Each enemy brings exactly one camera target, which is why the counts of targets and enemies
    // can be compared further down.
    world.CreateGameObject("CameraTarget", live->transform())->AddComponent<game::CameraTarget016>();
    templates.push_back(engine::CloneTemplate(live));
    // The clone is the template from here on. The live object goes, so that it does not stand in
    // the world as an enemy outside the level.
    engine::DestroyImmediate(live);
    setting.enemyPrefabs.push_back({templates.back()->GetComponent<game::EnemyBase>(), type});
  }
  engine::LogCounter log;
  game::LevelData data;
  data.LevelSetting = &setting;
  level->ManualStart(data);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  game::MoveManager* manager = level->MoveManager();
  ASSERT_NE(manager, nullptr);
  const auto& points = manager->MovePoints();
  ASSERT_EQ(points.size(), 3u);
  std::size_t enemies = 0;
  for (const auto& p : points) {
    EXPECT_FALSE(p->Enemies().empty()) << p->gameObject()->name();
    enemies += p->Enemies().size();
  }
  // The sum over the points equals the level's own count, so an enemy outside every point, which
  // no walk would wait for, shows up here.
  EXPECT_EQ(enemies, level->Enemies().size()) << "every enemy of the level belongs to a point";

  auto frames = [&](float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
      world.Frame(0.05f);
      level->ManualUpdate(0.05f);
    }
  };
  auto activeGroupTargets = [&](std::size_t i) {
    int n = 0;
    for (const auto& t : points[i]->CameraTargets()) {
      // The point's own look target is skipped, as it serves the walk and not the group.
      if (t.get() != points[i]->cameraTarget.get() && t->IsActive()) ++n;
    }
    return n;
  };
  frames(0.5f);
  EXPECT_EQ(activeGroupTargets(0), static_cast<int>(points[0]->Enemies().size()));
  EXPECT_EQ(activeGroupTargets(1), 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(points[i]->gameObject()->name());
    EXPECT_EQ(manager->CurrentIndex(), static_cast<int>(i));
    EXPECT_LT(engine::Vector3::Distance(player->transform()->position(), points[i]->transform()->position()), 1e-4f);
    EXPECT_TRUE(player->canInput());
    EXPECT_FALSE(level->End);
    // The cast holds because the enemies come from the WalkEnemy templates above. An enemy of
    // another class placed in the level would make it invalid.
    for (const auto& e : points[i]->Enemies()) static_cast<WalkEnemy*>(e.get())->alive = false;
    if (i + 1 == points.size()) break;  // the last point ends the walk
    bool disabledOnTheWay = false;
    // Right after the kill the manager is not busy yet, so the index is checked too; IsBusy alone
    // would end the loop before the first frame. The limit of 400 frames, or 20 s, stops a walk
    // that never ends.
    for (int f = 0; f < 400 && (manager->IsBusy() || manager->CurrentIndex() == static_cast<int>(i)); ++f) {
      frames(0.05f);
      // Remembers a single sighting, because by the end of the loop the player has its input back.
      if (manager->IsMoving()) disabledOnTheWay = disabledOnTheWay || !player->canInput();
    }
    EXPECT_TRUE(disabledOnTheWay);
    EXPECT_EQ(activeGroupTargets(i), 0);
    EXPECT_EQ(activeGroupTargets(i + 1), static_cast<int>(points[i + 1]->Enemies().size()));
  }
  // Two frames are enough for the level to see the last group dead and to end as cleared, with the
  // index still on the last point.
  frames(0.1f);
  EXPECT_EQ(manager->CurrentIndex(), 2);
  EXPECT_TRUE(level->End && level->Cleared);
}
