/*
 * Plays the weapon selection screen through simulated touches and checks what it does to the rack,
 * the weapon list, the save, the player's input and the cameras. Rack builds the whole scene in
 * code and loads the weapon prefabs from the source assets. Its Press, Drag and Release feed the
 * pointer and then run frames, in which the selection updates before the world. Tests open the
 * screen through the UI, make a gesture, let the rack settle for a number of frames and then read
 * the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/camera/CameraController.h"
#include "game/combat/PlayerBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/MoneySystem.h"
#include "game/economy/RewardDataBase.h"
#include "game/economy/WeaponList.h"
#include "game/economy/WeaponSelect.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/Spawner.h"
#include "game/flow/Level.h"
#include "game/flow/SaveData.h"

using engine::Vector2;
using engine::Vector3;
using game::WeaponSelect;

namespace {

constexpr float kFrame = 1.0f / 60;
// Distance between neighbouring slots. The rack slides the opposite way to centre a slot, so slot
// i is centred at rack x = -kSpace * i, for example -0.30 for slot 2.
constexpr float kSpace = 0.15f;

// Gives the tests a view of CanInput, which is off while the selection is open and on again once
// it closes.
class RackPlayer : public game::PlayerBase {
  ZV_TYPE(RackPlayer, game::PlayerBase)

 public:
  bool CanShoot() const { return CanInput; }
};

// Stands in for a real enemy: it records the camera it was started with and counts the calls it
// gets instead of acting on them.
class RackEnemy : public game::EnemyBase {
  ZV_TYPE(RackEnemy, game::EnemyBase)

 public:
  game::CameraControllerBase* camera = nullptr;
  int starts = 0, updates = 0, steps = 0;
  void ManualStart(const game::EnemyData& d) override {
    camera = d.MainCamera;
    ++starts;
  }
  void ManualUpdate(float) override { ++updates; }
  void ManualFixedUpdate(float, bool, Vector2) override { ++steps; }
};

ZV_DEFINE_TYPE(RackPlayer)
void RackPlayer::Describe(engine::Fields<RackPlayer>&) {}
ZV_DEFINE_TYPE(RackEnemy)
void RackEnemy::Describe(engine::Fields<RackEnemy>&) {}

// The game object takes ownership through the unique_ptr; the returned pointer only refers to the
// component and must not be deleted.
template <class T>
T* Add(engine::GameObject* go) {
  return static_cast<T*>(go->AddComponent(std::unique_ptr<engine::Component>(new T())));
}

// A rack of six real weapons in front of a camera at the origin that looks
// along +z, with the level's player and controller, a buy button, a
// confetti spawner and a practice enemy. `unlocked` weapons are owned;
// `bought` lists the entries already paid for.
struct Rack {
  // Read before the constructor body changes the resource root, so the destructor can put the old
  // one back and other tests in the process keep theirs.
  std::string savedRoot = engine::Resources::Root();
  engine::World world;
  game::RewardDataBase rewards;
  game::WeaponList list;
  game::SaveData save;
  engine::Camera* camera = nullptr;
  game::CameraControllerBase* levelCamera = nullptr;
  game::CameraControllerBase* rackCamera = nullptr;
  RackPlayer* player = nullptr;
  game::Level* level = nullptr;
  Zorvane::FullScreenInputHandler* input = nullptr;
  game::MoneySystem* money = nullptr;
  WeaponSelect* select = nullptr;
  game::WeaponSelectUI* ui = nullptr;
  engine::Button* buy = nullptr;
  engine::GameObject* openLook = nullptr;
  engine::GameObject* closeLook = nullptr;
  engine::GameObject* notice = nullptr;
  game::Spawner024* confetti = nullptr;
  RackEnemy* enemy = nullptr;
  int frame = 0;

  explicit Rack(int unlocked = 3, std::vector<int> bought = {0, 1, 2, 3, 4, 5}, int selected = 0, int coins = 0) {
    // Must come before the weapons are loaded below, since their paths are resolved against this
    // root.
    engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    engine::LayerMask::LoadSettings();
    const char* names[] = {"Pistol", "UZI", "Shotgun", "AK", "Burst", "Sniper"};
    for (int i = 0; i < 6; ++i) {
      game::RewardData r;
      r.weaponName = names[i];
      // Prices run from 100 to 600 in slot order, so the UZI in slot 1 costs 200.
      r.price = 100 * (i + 1);
      rewards.rewards.push_back(r);
    }
    // Purchases go into the save before ManualStart receives it. They are separate from unlocking:
    // a weapon can be in the list without being paid for.
    for (int i : bought) save.SetWeaponPurchased(rewards.rewards[static_cast<std::size_t>(i)]);
    // Loads paths such as "Weapons/UZI_UZI". The list is filled in the same order as the rewards,
    // so a list index and a slot index mean the same weapon.
    for (int i = 0; i < unlocked; ++i) list.Add(engine::Resources::Load<game::WeaponBase019>(std::string("Weapons/") + names[i] + "_" + names[i]));
    list.SetIndex(selected);

    camera = world.CreateGameObject("Main Camera")->AddComponent<engine::Camera>();
    auto* levelGo = world.CreateGameObject("Level");
    level = Add<game::Level>(levelGo);
    player = Add<RackPlayer>(world.CreateGameObject("Player", levelGo->transform()));
    level->Player = player;
    levelCamera = world.CreateGameObject("Level Camera", levelGo->transform())->AddComponent<game::CameraControllerBase>();
    levelCamera->transform()->SetPosition({0, 5, -10});
    levelCamera->ManualStart(camera, levelGo->transform());
    input = world.CreateGameObject("Input")->AddComponent<Zorvane::FullScreenInputHandler>();
    money = world.CreateGameObject("Money")->AddComponent<game::MoneySystem>();
    // The balance has to be in the save before the money system starts from it.
    save.moneyAmount = coins;
    money->ManualStart(&save, nullptr);

    auto* canvas = world.CreateGameObject("UI");
    ui = Add<game::WeaponSelectUI>(canvas);
    openLook = world.CreateGameObject("OpenLook", canvas->transform());
    closeLook = world.CreateGameObject("CloseLook", canvas->transform());
    closeLook->SetActive(false);
    notice = world.CreateGameObject("Notice", canvas->transform());
    notice->SetActive(false);
    auto* buyGo = world.CreateGameObject("Buy", canvas->transform());
    buyGo->AddComponent<engine::Image>();
    buy = buyGo->AddComponent<engine::Button>();
    world.CreateGameObject("Coin", buyGo->transform())->AddComponent<engine::Image>();
    world.CreateGameObject("Price", buyGo->transform())->AddComponent<engine::Text>();
    // The button starts hidden and appears when a weapon that is not bought is centred.
    buyGo->SetActive(false);
    ui->openButtonBackground = openLook;
    ui->closeButtonBackground = closeLook;
    ui->purchaseButton = buy;
    ui->newWeaponNotice = notice;

    auto* root = world.CreateGameObject("WeaponSelect");
    select = Add<WeaponSelect>(root);
    rackCamera = world.CreateGameObject("Camera Controller", root->transform())->AddComponent<game::CameraControllerBase>();
    // Zero is the resting priority; opening raises it to 100 and closing brings it back.
    rackCamera->priority = 0;
    auto* rack = world.CreateGameObject("Rack", root->transform());
    rack->transform()->SetLocalPosition({0, -0.1f, 0.8f});
    // Only one slot is placed by hand. After ManualStart the rack has six, one for each reward.
    world.CreateGameObject("Slot", rack->transform());
    enemy = Add<RackEnemy>(world.CreateGameObject("Enemy", root->transform()));
    auto* wall = world.CreateGameObject("Wall", root->transform());
    wall->transform()->SetPosition({0, 0, 8});
    // The wall is 0.2 thick around z = 8, so its near face is at 7.9. That is the point the
    // weapons are expected to aim at.
    wall->AddComponent<engine::BoxCollider>()->SetSize({20, 20, 0.2f});
    auto* confettiGo = world.CreateGameObject("Confetti", root->transform());
    confetti = confettiGo->AddComponent<game::Spawner024>();
    confetti->isParentLevel = false;
    auto* piece = world.CreateGameObject("Piece");
    piece->SetActive(false);
    confetti->prefab = piece;
    select->cameraController = rackCamera;
    select->weaponRack = rack->transform();
    select->confettiSpawners.emplace_back(confetti);

    game::WeaponSelectData data;
    data.WeaponList = &list;
    data.RewardDataBase = &rewards;
    data.MainCamera = levelCamera;
    data.Input = input;
    data.SaveData = &save;
    data.WeaponSelectUI = ui;
    data.MoneySystem = money;
    // The selection is started first, because the UI is handed a pointer to it; Init then gives
    // the UI the level.
    select->ManualStart(data);
    ui->ManualStart(select, true);
    ui->Init(level);
  }
  ~Rack() { engine::Resources::SetRoot(savedRoot); }

  // The cast is to a reference, so a main pointer of another type throws std::bad_cast instead of
  // giving null.
  Zorvane::FullScreenInputHandler::Pointer& Pointer() {
    return dynamic_cast<Zorvane::FullScreenInputHandler::Pointer&>(input->MainPointer());
  }
  // Updates the selection before the world in each step. The frame number carries on between
  // calls, as the pointer events are stamped with it.
  void Frames(int n) {
    for (int i = 0; i < n; ++i, ++frame) {
      select->ManualUpdate(kFrame);
      world.Frame(kFrame);
    }
  }
  // Runs one frame with the pointer down, so the selection sees the press before a drag or release
  // follows.
  void Press(Vector2 at) {
    Pointer().OnDown(at, frame);
    Frames(1);
  }
  // The offset is applied once per frame, so the total is by * frames: {-30, 0} over 6 frames
  // moves 180 pixels left.
  void Drag(Vector2 by, int frames) {
    for (int i = 0; i < frames; ++i) {
      Pointer().Update(Pointer().ScreenPosition() + by, frame);
      Frames(1);
    }
  }
  void Release() {
    Pointer().OnUp();
    Frames(1);
  }
  // Projects the centre of the weapon's collider to the screen. The result holds only for the
  // present camera and rack position, so take it right before the press; tests run a frame after
  // opening first.
  Vector2 ScreenOf(int slot) {
    auto* box = select->Weapons()[static_cast<std::size_t>(slot)]->gameObject()->GetComponentInChildren<engine::BoxCollider>();
    Vector3 s = camera->WorldToScreenPoint(box->transform()->TransformPoint(box->center()));
    return {s.x, s.y};
  }
  // The red channel is enough here, as the tests expect only 1 for a lit weapon and 0 for a dark
  // one.
  float Brightness(int slot) {
    auto* r = select->Weapons()[static_cast<std::size_t>(slot)]->gameObject()->GetComponentInChildren<engine::MeshRenderer>();
    return r->color.r;
  }
  // Sums over all slots, so comparing the total with one weapon's count shows whether any other
  // weapon fired.
  int Launches() const {
    int n = 0;
    for (const auto& w : select->Weapons()) n += w ? w->LaunchCount() : 0;
    return n;
  }
};

// A press here can drag the rack; one at y = 1500 counts as the upper half and cannot.
const Vector2 kLowerMiddle{540, 500};

}  // namespace

TEST(WeaponSelectTest, EveryRewardHasASlotAndOnlyTheUnlockedOnesAreLit) {
  // All six weapons count as bought by default, so the dark ones below depend on being locked and
  // not on being unpaid.
  Rack rack(3);
  const auto& slots = rack.select->Slots();
  ASSERT_EQ(slots.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(slots[static_cast<std::size_t>(i)]->localPosition().x, kSpace * static_cast<float>(i), 1e-5f) << i;
    auto* w = rack.select->Weapons()[static_cast<std::size_t>(i)].get();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->transform()->parent(), slots[static_cast<std::size_t>(i)].get());
    EXPECT_TRUE(w->gameObject()->GetComponentInChildren<engine::BoxCollider>()) << "its tap collider is on";
  }
  EXPECT_EQ(rack.enemy->starts, 1);
  // The enemy is given the rack's own camera controller, not the level's.
  EXPECT_EQ(rack.enemy->camera, rack.rackCamera);
  rack.ui->Open();
  rack.Frames(2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rack.Brightness(i), i < 3 ? 1.0f : 0.0f) << i;
  // One enemy update for each of the two frames; opening by itself adds none.
  EXPECT_EQ(rack.enemy->updates, 2);
}

TEST(WeaponSelectTest, ASwipeMovesTheRackAndItSettlesOnTheNearestUnlockedSlot) {
  struct Case {
    const char* name;
    int start;
    float dx;  // pixels per frame
    int frames;
    int settled;
  };
  // The total drags are 180 pixels left, 2400 left and 2400 right. The long ones go well past the
  // ends, to show that the rack stops at slot 2, the last unlocked, and at slot 0.
  const Case cases[] = {
      {"a short swipe left moves one slot on", 0, -30, 6, 1},
      {"a long swipe left stops at the last unlocked", 0, -120, 20, 2},
      {"a long swipe right stops at the first", 2, 120, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rack rack(3, {0, 1, 2}, c.start);
    rack.ui->Open();
    rack.Press(kLowerMiddle);
    rack.Drag({c.dx, 0}, c.frames);
    rack.Release();
    // Two seconds, enough for the rack to come to rest before its position is compared.
    rack.Frames(120);
    EXPECT_EQ(rack.select->CurrentWeaponIndex(), c.settled);
    EXPECT_NEAR(rack.select->RackX(), -kSpace * static_cast<float>(c.settled), 1e-3f);
    // The three unlocked weapons are also bought, so settling on one chooses it in the list and in
    // the save.
    EXPECT_EQ(rack.list.Index(), c.settled);
    EXPECT_EQ(rack.save.selectedWeaponIndex, c.settled);
    EXPECT_TRUE(rack.select->IsActive()) << "a swipe does not close";
  }
}

TEST(WeaponSelectTest, APressInTheUpperHalfLeavesTheRackAlone) {
  Rack rack(3);
  rack.ui->Open();
  // The same kind of drag as the long swipe above, started in the upper half.
  rack.Press({540, 1500});
  rack.Drag({-120, 0}, 20);
  rack.Release();
  rack.Frames(30);
  EXPECT_EQ(rack.select->CurrentWeaponIndex(), 0);
  EXPECT_NEAR(rack.select->RackX(), 0, 1e-4f);
}

TEST(WeaponSelectTest, TappingALockedWeaponSendsTheRackToTheFirstLockedSlotThenBackToTheLastUnlocked) {
  Rack rack(3, {0, 1, 2}, 2);
  rack.ui->Open();
  // A frame passes before the tap position is worked out, so it is taken from the opened view.
  rack.Frames(1);
  rack.Press(rack.ScreenOf(5));
  rack.Release();
  float furthest = 0;
  for (int i = 0; i < 180; ++i) {
    rack.Frames(1);
    // The rack moves towards negative x, so the smallest value is the furthest point it reached.
    furthest = std::min(furthest, rack.select->RackX());
  }
  // It reaches slot 3 (a spring overshoots a little) and not the tapped slot 5.
  EXPECT_LT(furthest, -3 * kSpace + 0.005f);
  // Together the bounds put the turning point between -0.445 and -0.60. Slot 3 is centred at
  // -0.45, and the tapped slot 5 would need -0.75.
  EXPECT_GT(furthest, -4 * kSpace);
  EXPECT_EQ(rack.select->CurrentWeaponIndex(), 2);
  EXPECT_NEAR(rack.select->RackX(), -2 * kSpace, 1e-3f);
}

TEST(WeaponSelectTest, TappingAnUnlockedWeaponCentresAndChoosesIt) {
  Rack rack(3);
  rack.ui->Open();
  rack.Frames(1);
  rack.Press(rack.ScreenOf(1));
  rack.Release();
  rack.Frames(120);
  EXPECT_EQ(rack.select->CurrentWeaponIndex(), 1);
  EXPECT_EQ(rack.list.Index(), 1);
  EXPECT_EQ(rack.save.selectedWeaponIndex, 1);
  EXPECT_TRUE(rack.select->IsActive());
}

TEST(WeaponSelectTest, OnlyAStillReleaseOnTheCentredBoughtWeaponCloses) {
  struct Case {
    float dx;
    bool closes;
  };
  // A shift of 4 pixels still counts as a tap and 12 does not. The start index is 1 and that slot
  // is the one pressed, so the tap falls on the centred weapon.
  for (const Case& c : {Case{0, true}, Case{4, true}, Case{12, false}}) {
    SCOPED_TRACE(c.dx);
    Rack rack(3, {0, 1, 2}, 1);
    rack.ui->Open();
    rack.Frames(1);
    EXPECT_FALSE(rack.player->CanShoot());
    rack.Press(rack.ScreenOf(1));
    rack.Drag({c.dx, 0}, 1);
    rack.Release();
    // Closing takes effect within the frame run by Release, so there is no wait before these
    // checks.
    EXPECT_EQ(rack.select->IsActive(), !c.closes);
    EXPECT_EQ(rack.player->CanShoot(), c.closes);
    EXPECT_EQ(rack.openLook->activeSelf(), c.closes);
    EXPECT_EQ(rack.closeLook->activeSelf(), !c.closes);
    if (c.closes) {
      EXPECT_FALSE(rack.Pointer().Down());
      EXPECT_EQ(rack.rackCamera->priority, 0);
    }
  }
}

TEST(WeaponSelectTest, OpeningHandsTheCameraToTheRackAndTheCentredWeaponFiresUntilClosed) {
  Rack rack(3, {0, 1, 2}, 1);
  EXPECT_EQ(rack.Launches(), 0);
  rack.ui->Open();
  EXPECT_EQ(rack.rackCamera->priority, 100);
  EXPECT_FALSE(rack.player->CanShoot());
  EXPECT_TRUE(rack.closeLook->activeSelf());
  rack.Frames(120);
  auto* selected = rack.select->SelectedWeapon();
  ASSERT_EQ(selected, rack.select->Weapons()[1].get());
  EXPECT_GT(selected->LaunchCount(), 0);
  // The total equals the selected weapon's own count only if the other five never launched.
  EXPECT_EQ(rack.Launches(), selected->LaunchCount()) << "only the centred weapon fires";
  // Expects 7.9, the near face of the wall. The tolerance of 0.05 is tight enough to rule out the
  // wall's centre at 8.
  EXPECT_NEAR(rack.select->ShootPoint().z, 8 - 0.1f, 0.05f) << "it aims at what the camera sees";

  rack.ui->Close();
  EXPECT_EQ(rack.rackCamera->priority, 0);
  EXPECT_TRUE(rack.player->CanShoot());
  const int shots = rack.Launches();
  // The selection is still updated for two seconds here, so the count stays the same because it is
  // closed and not because it stopped running.
  rack.Frames(120);
  EXPECT_EQ(rack.Launches(), shots);
}

TEST(WeaponSelectTest, CentringAnotherWeaponMovesTheDemonstrationToIt) {
  Rack rack(3, {0, 1, 2}, 0);
  rack.ui->Open();
  // Gives weapon 0 a second at the centre before the swipe.
  rack.Frames(60);
  rack.Press(kLowerMiddle);
  rack.Drag({-30, 0}, 6);
  rack.Release();
  rack.Frames(30);
  ASSERT_EQ(rack.select->CurrentWeaponIndex(), 1);
  // Both counts are taken after the rack has settled, so shots fired before or during the swipe do
  // not matter: from here weapon 0 must stay at its count while weapon 1 rises.
  const int first = rack.select->Weapons()[0]->LaunchCount();
  const int second = rack.select->Weapons()[1]->LaunchCount();
  rack.Frames(120);
  EXPECT_EQ(rack.select->Weapons()[0]->LaunchCount(), first);
  EXPECT_GT(rack.select->Weapons()[1]->LaunchCount(), second);
}

TEST(WeaponSelectTest, AWeaponNotBoughtOffersItsPriceAndBuyingItMakesItTheChoice) {
  struct Case {
    int coins;
    bool canBuy;
  };
  for (const Case& c : {Case{150, false}, Case{500, true}}) {
    SCOPED_TRACE(c.coins);
    // Only the Pistol is bought. The UZI is unlocked at a price of 200, so 150 coins fall short
    // and 500 are enough.
    Rack rack(3, {0}, 0, c.coins);
    rack.ui->Open();
    rack.Press(kLowerMiddle);
    rack.Drag({-30, 0}, 6);
    rack.Release();
    rack.Frames(60);
    ASSERT_EQ(rack.select->CurrentWeaponIndex(), 1);
    // Centring and choosing part ways here: the rack rests on slot 1, while the list keeps the
    // last bought choice.
    EXPECT_EQ(rack.list.Index(), 0) << "not chosen before it is bought";
    ASSERT_TRUE(rack.buy->gameObject()->activeSelf());
    EXPECT_EQ(rack.buy->gameObject()->GetComponentInChildren<engine::Text>()->text, "200");
    EXPECT_EQ(rack.buy->interactable, c.canBuy);
    // When the coins fall short, both the coin image and the price text are dimmed to half.
    const float grey = c.canBuy ? 1.0f : 0.5f;
    EXPECT_EQ(rack.buy->gameObject()->transform()->Find("Coin")->gameObject()->GetComponent<engine::Image>()->color.r, grey);
    EXPECT_EQ(rack.buy->gameObject()->GetComponentInChildren<engine::Text>()->color.r, grey);
    if (!c.canBuy) continue;

    // Fires the button's listeners directly, without pointer input. The checks that follow run no
    // frame in between, so the purchase has to be complete when this returns.
    rack.buy->onClick.Invoke();
    // 500 coins less the price of 200.
    EXPECT_EQ(rack.money->MoneyAmount, 300);
    EXPECT_TRUE(rack.select->SelectedWeapon()->hasPurchased);
    EXPECT_TRUE(rack.save.LoadHasPurchased("UZI"));
    EXPECT_EQ(rack.list.Index(), 1);
    EXPECT_EQ(rack.save.selectedWeaponIndex, 1);
    EXPECT_FALSE(rack.buy->gameObject()->activeSelf());
    EXPECT_TRUE(rack.confetti->IsTryingToSpawn());
    // Bought, a still tap on it now closes.
    rack.Press(rack.ScreenOf(1));
    rack.Release();
    EXPECT_FALSE(rack.select->IsActive());
  }
}

TEST(WeaponSelectTest, TheNewWeaponNoticeGoesOnceItsSlotIsCentred) {
  Rack rack(3);
  // The slot of the new weapon, the saved flag and the visible notice are set one by one here;
  // centring slot 2 has to clear all three.
  rack.select->OnGetNewWeapon(2);
  rack.save.hasNewWeapon = true;
  rack.ui->ShowNewWeaponNotice();
  rack.ui->Open();
  rack.Frames(5);
  EXPECT_TRUE(rack.notice->activeSelf()) << "slot 0 is centred";
  // Opens again with a slot given, which centres slot 2 without a swipe.
  rack.ui->Open(2);
  rack.Frames(2);
  EXPECT_FALSE(rack.notice->activeSelf());
  EXPECT_FALSE(rack.save.hasNewWeapon);
  EXPECT_FALSE(rack.select->HasNewWeapon());
}

TEST(WeaponSelectTest, OpeningWithAnotherListChoiceCentresThatWeapon) {
  Rack rack(3);
  // The choice changes after ManualStart, so opening has to read the list again instead of keeping
  // the slot it started with.
  rack.list.SetIndex(2);
  rack.ui->Open();
  EXPECT_EQ(rack.select->CurrentWeaponIndex(), 2);
  // No frame has run since opening, so the rack must jump straight to the slot and not slide
  // there.
  EXPECT_NEAR(rack.select->RackX(), -2 * kSpace, 1e-5f);
  rack.Frames(60);
  EXPECT_GT(rack.select->Weapons()[2]->LaunchCount(), 0);
}
