/*
 * Builds a rack with one slot per reward entry, scrolls it by swipe or tap, and lets the centred
 * weapon fire at a practice enemy. ManualStart must come first: it stores the shared data and
 * fills _elements and _weapons, which match the reward list index for index. Enable and Disable
 * switch the rack on and off; while it is on, ManualUpdate reads the pointer, finds the centred
 * slot, changes the selection, moves the rack and aims. Choices and purchases are written to the
 * save data. WeaponSelectUI turns button clicks into these calls and shows the price.
 */
#include "game/economy/WeaponSelect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Ray.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "framework/input/FullScreenInputHandler.h"
#include "framework/service/SystemService.h"
#include "framework/sound/SoundPlayer.h"
#include "game/camera/CameraController.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/MoneySystem.h"
#include "game/economy/RewardDataBase.h"
#include "game/economy/WeaponList.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/Spawner.h"
#include "game/flow/Level.h"
#include "game/flow/SaveData.h"

namespace game {

using engine::Vector2;
using engine::Vector3;

namespace {

// Serves both as the reach of the tap and aim rays and as the distance of the aim point when
// nothing is hit.
constexpr float kRayLength = 100;
constexpr float kStillTap = 10;  // pixels in one frame

void SetShown(engine::GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}

}  // namespace

ZV_DEFINE_TYPE(WeaponSelect)
void WeaponSelect::Describe(engine::Fields<WeaponSelect>& f) {
  f.Field("cameraController", &WeaponSelect::cameraController)
      .Field("weaponRack", &WeaponSelect::weaponRack)
      .Field("weaponRackSpace", &WeaponSelect::weaponRackSpace)
      .Field("confettiSpawners", &WeaponSelect::confettiSpawners)
      .Field("purchaseSound", &WeaponSelect::purchaseSound)
      .Method("Buy", &WeaponSelect::Buy);
}

float WeaponSelect::RackX() const { return weaponRack ? weaponRack->localPosition().x : 0.0f; }

// Three listed weapons on a rack of eight give 3. The smaller count keeps FindCentre inside
// _weapons; without a list or a built rack it is 0.
int WeaponSelect::UnlockedCount() const {
  const int listed = _weaponSelectData.WeaponList ? _weaponSelectData.WeaponList->Length() : 0;
  return std::min(listed, static_cast<int>(_weapons.size()));
}

// `index` must name a built slot. The purchase state is read from the save data on each call, so
// restarting a weapon picks up a purchase made since; without a reward entry the defaults stay.
game::WeaponData WeaponSelect::MakeWeaponData(int index) const {
  game::WeaponData data;
  data.MainCamera = _camera;
  data.WeaponPoint = _elements[static_cast<std::size_t>(index)];
  // The shots live in this scene, so they meet the practice enemy in its
  // physics scene rather than the level's.
  data.BulletOwner = transform();
  data.IsShowHitMaker = false;
  const RewardDataBase* rewards = _weaponSelectData.RewardDataBase;
  if (rewards && index < static_cast<int>(rewards->rewards.size())) {
    const RewardData& entry = rewards->rewards[static_cast<std::size_t>(index)];
    data.HasPurchased = _weaponSelectData.SaveData && _weaponSelectData.SaveData->LoadHasPurchased(entry.weaponName);
    data.Price = entry.price;
  }
  return data;
}

void WeaponSelect::ManualStart(const WeaponSelectData& data) {
  _weaponSelectData = data;
  _camera = data.MainCamera ? data.MainCamera->Camera() : nullptr;
  if (cameraController) cameraController->ManualStart(_camera.get(), transform());

  // Takes the first active direct child that is an enemy; deeper objects are not searched.
  for (int i = 0; i < transform()->childCount(); ++i) {
    engine::GameObject* child = transform()->GetChild(i)->gameObject();
    if (!child->activeSelf()) continue;
    if (auto* enemy = child->GetComponent<EnemyBase>()) {
      _enemy = enemy;
      break;
    }
  }
  if (_enemy) {
    game::EnemyData enemyData;
    // The scene's own controller: the level camera must not gaze at an
    // enemy of another scene.
    enemyData.MainCamera = cameraController ? cameraController.get() : data.MainCamera;
    enemyData.LevelSetting = data.LevelSetting;
    _enemy->ManualStart(enemyData);
  }

  // Both early returns leave _elements empty, which is what ManualUpdate and Enable test before
  // touching the rack. The enemy and camera controller are already started by then and keep
  // running.
  if (!weaponRack || weaponRack->childCount() == 0) {
    engine::Debug::LogError("WeaponSelect: the weapon rack has no slot to copy; the rack stays empty");
    return;
  }
  if (!data.RewardDataBase || data.RewardDataBase->rewards.empty()) {
    engine::Debug::LogError("WeaponSelect: no reward list; the rack stays empty");
    return;
  }
  _weaponRackInitialPosition = weaponRack->localPosition();
  const int n = static_cast<int>(data.RewardDataBase->rewards.size());
  engine::Transform* first = weaponRack->GetChild(0);
  _elements.assign(1, first);
  // All slots are copied before any weapon is put in, since slot 0 is the pattern and its weapon
  // would be copied along. With a spacing of 0.15, slot 3 stands at x 0.45.
  for (int i = 1; i < n; ++i) {
    engine::GameObject* copy = engine::Instantiate(first->gameObject(), weaponRack.get());
    copy->transform()->SetLocalPosition(
        {weaponRackSpace * static_cast<float>(i), first->localPosition().y, first->localPosition().z});
    _elements.emplace_back(copy->transform());
  }

  // Starts with empty handles so that a template that fails to load leaves a gap and later weapons
  // keep their index; code that reads a slot has to allow for none.
  _weapons.assign(static_cast<std::size_t>(n), engine::Handle<WeaponBase019>());
  for (int i = 0; i < n; ++i) {
    const WeaponBase019* tpl = data.RewardDataBase->Load(i);
    if (!tpl) continue;  // Load has said which
    engine::Transform* slot = _elements[static_cast<std::size_t>(i)].get();
    WeaponBase019* weapon = engine::Instantiate(tpl, slot);
    std::vector<engine::Collider*> colliders;
    weapon->gameObject()->GetComponentsInChildren(colliders, true);
    // The tap ray in HandleInput needs a collider to hit, so the first one found is switched on
    // even if the template has it inactive.
    if (!colliders.empty()) colliders.front()->gameObject()->SetActive(true);
    weapon->ManualStart(MakeWeaponData(i));
    weapon->transform()->SetLocalPosition(Vector3::zero());
    weapon->transform()->SetLocalRotation(engine::Quaternion::identity());
    // Starts dark; FindCentre lights the unlocked slots, and the rest stay as they are.
    weapon->SetBrightness(0);
    _weapons[static_cast<std::size_t>(i)] = weapon;
  }

  const int index = data.WeaponList ? data.WeaponList->Index() : 0;
  // With six slots, a saved index of 9 centres slot 5 and -1 centres slot 0. The weapon list keeps
  // its own index unchanged.
  _currentWeaponIndex = std::clamp(index, 0, n - 1);
  if (_currentWeaponIndex != index) {
    engine::Debug::LogWarning("WeaponSelect: the selected weapon " + std::to_string(index) +
                              " is not on the rack; slot " + std::to_string(_currentWeaponIndex) + " is centred");
  }
  _selectedWeapon = _weapons[static_cast<std::size_t>(_currentWeaponIndex)];
  SetRackPosition(_currentWeaponIndex);
  _targetPosition = RackX();

  if (data.SaveData) {
    _hasNewWeapon = data.SaveData->hasNewWeapon;
    _newWeaponIndex = data.SaveData->newWeaponIndex;
  }
  if (_selectedWeapon) _shootPoint = _selectedWeapon->transform()->position() + _selectedWeapon->transform()->forward() * kRayLength;
}

// The enemy and the camera controller run even while the rack is closed. Input comes before the
// rack's movement, so a swipe or tap takes effect in the same frame.
void WeaponSelect::ManualUpdate(float deltaTime) {
  if (_enemy) _enemy->ManualUpdate(deltaTime);
  if (cameraController) cameraController->ManualUpdate(deltaTime);
  if (!_isActive || _elements.empty()) return;

  HandleInput(deltaTime);

  const int centre = FindCentre();
  // The notice ends once the new weapon reaches the centre, and this is saved at once so that a
  // later start does not bring it back.
  if (_hasNewWeapon && centre == _newWeaponIndex) {
    _hasNewWeapon = false;
    if (_weaponSelectData.WeaponSelectUI) _weaponSelectData.WeaponSelectUI->HideNewWeaponNotice();
    if (_weaponSelectData.SaveData) _weaponSelectData.SaveData->hasNewWeapon = false;
    Save();
  }
  if (centre != _currentWeaponIndex) {
    // The old weapon must stop before SelectSlot replaces _selectedWeapon, or it would fire on
    // with nothing here to stop it.
    if (_selectedWeapon) _selectedWeapon->EndAutoFire();
    SelectSlot(centre, true);
    if (_selectedWeapon) _selectedWeapon->BeginAutoFire();
  }

  // Without a tap the rack is pulled to the nearest slot: centre 2 at spacing 0.15 gives -0.3. A
  // tapped target is held until the rack is within 0.01 of it.
  if (!_tapWeapon) _targetPosition = static_cast<float>(centre) * -weaponRackSpace;
  float c = _targetPosition - RackX();
  if (_tapWeapon && std::abs(c) < 0.01f) _tapWeapon = false;
  // A damped spring. From rest with the target 0.3 to the left, the pull is -0.06 and the step
  // -0.042; in the next frame the pull of -0.0516 plus the old speed would give about -0.066,
  // which the clamp cuts to -0.05.
  c *= 0.2f;
  // Per frame on purpose: the rack's feel is tuned in frames.
  const float v = std::clamp((c + _velocity) * 0.7f, -0.05f, 0.05f);
  _velocity = v;
  _acc = c;
  Vector3 p = weaponRack->localPosition();
  p.x += v;
  weaponRack->SetLocalPosition(p);

  Aim();
  if (_selectedWeapon) _selectedWeapon->ManualUpdate(deltaTime, _shootPoint);
}

// Follows one press at a time: it begins in the lower half of the screen, swipes the rack while
// held, and on release may close the rack if it began on the selected weapon.
void WeaponSelect::HandleInput(float deltaTime) {
  if (!_weaponSelectData.Input) return;
  Zorvane::IPointer& p = _weaponSelectData.Input->MainPointer();
  const Vector2 position = p.ScreenPosition();
  const bool lowerHalf = position.y < static_cast<float>(engine::Screen::height()) * 0.5f;
  if (_wasTouched) {
    const Vector2 delta = position - _oldPointerPosition;
    // Keeps the largest movement within a single frame, not the length of the whole swipe.
    _maxDelta = std::max(_maxDelta, delta.magnitude());
    if (p.Down() && lowerHalf) {
      // Replaces the speed rather than adding to it: 30 pixels in a frame of 0.02 seconds give
      // 0.06, which ManualUpdate damps and clamps before moving the rack.
      _velocity = delta.x * deltaTime * 0.1f;
      _oldPointerPosition = position;
      return;
    }
    // Reached on release, but also when a held pointer leaves the lower half. Down() is tested
    // again below so that only a release can close the rack, and only if the same weapon is still
    // centred.
    _wasTouched = false;
    if (!p.Down() && _tryClose && _tryCloseWeaponIndex == _currentWeaponIndex && _maxDelta < kStillTap) {
      p.ResetDownPointer();
      if (_weaponSelectData.WeaponSelectUI) _weaponSelectData.WeaponSelectUI->Close();
    }
    _tryClose = false;
    return;
  }
  if (!p.Down() || !lowerHalf) return;
  _wasTouched = true;
  _maxDelta = 0;
  _oldPointerPosition = position;
  if (!_camera) return;
  const engine::Ray ray = _camera->ScreenPointToRay(position);
  engine::RaycastHit hit;
  engine::PhysicsScene* physics = engine::PhysicsScene::Of(gameObject()->scene());
  // Casts in the physics scene of this object, where the rack's weapons live, and leaves out layer
  // 2.
  if (!physics->Raycast(ray.origin, ray.direction, hit, kRayLength, ~(1 << 2)) || !hit.collider) return;
  WeaponBase019* w = hit.collider->gameObject()->GetComponentInParent<WeaponBase019>();
  if (!w) return;
  auto it = std::find_if(_weapons.begin(), _weapons.end(), [w](const auto& h) { return h.get() == w; });
  if (it == _weapons.end()) return;
  const int h = static_cast<int>(it - _weapons.begin());
  // Only arms the closing; the release decides, so a swipe that starts on the weapon still
  // scrolls.
  if (w == _selectedWeapon.get() && w->hasPurchased) {
    _tryClose = true;
    _tryCloseWeaponIndex = h;
    return;
  }
  const int k = _weaponSelectData.WeaponList ? _weaponSelectData.WeaponList->Length() : 0;
  // Any tap beyond the unlocked weapons leads to the first locked slot. With three unlocked, a tap
  // on slot 5 runs the rack to slot 3 at -0.45; it then springs back to slot 2, the last one
  // FindCentre can return.
  const int target = h <= k - 1 ? h : k;
  _targetPosition = -weaponRackSpace * static_cast<float>(target);
  _tapWeapon = true;
}

int WeaponSelect::FindCentre() {
  int best = _currentWeaponIndex;
  float bestDistance = 0;
  const int unlocked = UnlockedCount();
  for (int i = 0; i < unlocked; ++i) {
    if (WeaponBase019* w = _weapons[static_cast<std::size_t>(i)].get()) w->SetBrightness(1);
    // With the rack at -0.32 and a spacing of 0.15, slot 2 is 0.02 away and slot 3 is 0.13, so
    // slot 2 wins. A tie goes to the lower index, and with nothing unlocked the current index
    // stays.
    const float d = std::abs(RackX() + weaponRackSpace * static_cast<float>(i));
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void WeaponSelect::SelectSlot(int index, bool choose) {
  _oldWeaponIndex = _currentWeaponIndex;
  _currentWeaponIndex = index;
  _selectedWeapon = _weapons[static_cast<std::size_t>(index)];
  WeaponSelectUI* ui = _weaponSelectData.WeaponSelectUI.get();
  // Hidden first on every path; only an unbought weapon brings it back below. An empty slot stops
  // there and changes no stored choice.
  if (ui) ui->HideBuyButton();
  if (!_selectedWeapon) return;
  // The restart has to precede the test of hasPurchased, which decides between storing the choice
  // and offering the purchase.
  _selectedWeapon->ManualStart(MakeWeaponData(index));
  if (_selectedWeapon->hasPurchased) {
    if (!choose) return;
    if (_weaponSelectData.WeaponList) _weaponSelectData.WeaponList->SetIndex(index);
    if (_weaponSelectData.SaveData) _weaponSelectData.SaveData->selectedWeaponIndex = index;
    Save();
  } else if (ui) {
    const int price = _selectedWeapon->Price();
    // Without a money system the player counts as having 0; money equal to the price is enough.
    const int money = _weaponSelectData.MoneySystem ? _weaponSelectData.MoneySystem->MoneyAmount : 0;
    ui->ShowBuyButton(price, money >= price);
  }
}

// Aims at whatever lies behind a point in the middle of the screen, 60% of the way up. On a miss
// the weapon is turned along its own forward direction and _shootPoint keeps its last value.
void WeaponSelect::Aim() {
  if (!_camera || !_selectedWeapon) return;
  const Vector2 screen{static_cast<float>(engine::Screen::width()) * 0.5f,
                       static_cast<float>(engine::Screen::height()) * 0.6f};
  const engine::Ray ray = _camera->ScreenPointToRay(screen);
  int mask = -1;
  // Shots in flight would otherwise catch the ray and become the target. A missing layer gives a
  // negative number, which must not be shifted, so the mask then stays at all layers.
  if (const int layer = engine::LayerMask::NameToLayer("Projectile"); layer >= 0) mask = ~(1 << layer);
  engine::RaycastHit hit;
  if (engine::PhysicsScene::Of(gameObject()->scene())->Raycast(ray.origin, ray.direction, hit, kRayLength, mask)) {
    _shootPoint = hit.point;
    _selectedWeapon->Aim(_shootPoint);
  } else {
    engine::Transform* t = _selectedWeapon->transform();
    _selectedWeapon->Aim(t->position() + t->forward() * kRayLength);
  }
}

void WeaponSelect::ManualFixedUpdate(float deltaTime, bool pointerDown, Vector2 pointer) {
  if (_enemy) _enemy->ManualFixedUpdate(deltaTime, pointerDown, pointer);
}

void WeaponSelect::Enable(PlayerBase* player) {
  _isActive = true;
  if (player) player->Disable();
  _player = player;
  if (cameraController) cameraController->priority = 100;
  // Taps and aiming use _camera, taken from the level's controller, so that controller is moved to
  // the viewpoint of this scene.
  if (_weaponSelectData.MainCamera && cameraController) {
    _weaponSelectData.MainCamera->transform()->SetPositionAndRotation(cameraController->transform()->position(),
                                                                      cameraController->transform()->rotation());
  }
  if (_weaponSelectData.Crosshair) SetShown(_weaponSelectData.Crosshair->gameObject(), false);
  if (_elements.empty()) return;
  const int listed = _weaponSelectData.WeaponList ? _weaponSelectData.WeaponList->Index() : _currentWeaponIndex;
  // The list may have changed while the rack was closed, or an unbought weapon was left in the
  // centre. If slot 4 was centred but the list says 2, the rack jumps to 2, and setting the target
  // to match avoids a scroll on opening.
  if (listed != _currentWeaponIndex && listed >= 0 && listed < static_cast<int>(_weapons.size())) {
    SelectSlot(listed, false);
    SetRackPosition(listed);
    _targetPosition = RackX();
  }
  // Aimed before firing begins, so the weapon already points at its target.
  Aim();
  if (_selectedWeapon) _selectedWeapon->BeginAutoFire();
}

// The rack keeps its position and selection for the next Enable. The player may be null, in which
// case only the rack's side is switched.
void WeaponSelect::Disable(PlayerBase* player) {
  _isActive = false;
  if (player) player->Enable();
  if (cameraController) {
    cameraController->priority = 0;
    cameraController->ResetAll();
  }
  if (_weaponSelectData.Crosshair) SetShown(_weaponSelectData.Crosshair->gameObject(), true);
  if (_selectedWeapon) _selectedWeapon->EndAutoFire();
}

// Jumps without scrolling: index 3 at spacing 0.15 puts the rack at -0.45. The selection is not
// touched; the next active ManualUpdate selects the unlocked slot now nearest the centre.
void WeaponSelect::SetRackPosition(int index) {
  if (!weaponRack) return;
  Vector3 p = weaponRack->localPosition();
  p.x = static_cast<float>(index) * -weaponRackSpace;
  weaponRack->SetLocalPosition(p);
}

// Only notes the slot. ManualUpdate can clear the mark once the weapon is also in the weapon list,
// since FindCentre goes no further than that list.
void WeaponSelect::OnGetNewWeapon(int index) {
  _newWeaponIndex = index;
  _hasNewWeapon = true;
}

// The price is not compared with the money here; ShowBuyButton has already made the button
// unusable when the money is short.
void WeaponSelect::Buy() {
  if (!_selectedWeapon) return;
  const RewardDataBase* rewards = _weaponSelectData.RewardDataBase;
  if (_weaponSelectData.MoneySystem) _weaponSelectData.MoneySystem->Subtract(_selectedWeapon->Price());
  // Marks the live weapon, so a tap on it can close the rack at once; the record in the save data
  // is what MakeWeaponData reads at the next restart.
  _selectedWeapon->hasPurchased = true;
  if (_weaponSelectData.WeaponList) _weaponSelectData.WeaponList->SetIndex(_currentWeaponIndex);
  if (_weaponSelectData.WeaponSelectUI) _weaponSelectData.WeaponSelectUI->HideBuyButton();
  if (_weaponSelectData.SaveData) {
    _weaponSelectData.SaveData->selectedWeaponIndex = _currentWeaponIndex;
    if (rewards && _currentWeaponIndex < static_cast<int>(rewards->rewards.size())) {
      _weaponSelectData.SaveData->SetWeaponPurchased(rewards->rewards[static_cast<std::size_t>(_currentWeaponIndex)]);
    }
  }
  // Comes after both the choice and the purchase are recorded, so one write holds them together.
  Save();
  if (purchaseSound) purchaseSound->Play();
  for (auto& spawner : confettiSpawners) {
    if (spawner) spawner->Spawn(0);
  }
}

void WeaponSelect::Save() {
  if (_weaponSelectData.SystemService && _weaponSelectData.SaveData) {
    _weaponSelectData.SystemService->SaveUserData(*_weaponSelectData.SaveData);
  }
}

// Climbs the parents beginning with `from` itself; a null start gives none.
engine::Transform* WeaponSelect::GetTransform(engine::Transform* from) {
  for (engine::Transform* t = from; t; t = t->parent()) {
    if (t->gameObject()->GetComponent<WeaponSelect>()) return t;
  }
  return nullptr;
}

// --- WeaponSelectUI -----------------------------------------------------------

ZV_DEFINE_TYPE(WeaponSelectUI)
void WeaponSelectUI::Describe(engine::Fields<WeaponSelectUI>& f) {
  f.Field("openButtonBackground", &WeaponSelectUI::openButtonBackground)
      .Field("closeButtonBackground", &WeaponSelectUI::closeButtonBackground)
      .Field("openButton", &WeaponSelectUI::openButton)
      .Field("closeButton", &WeaponSelectUI::closeButton)
      .Field("newWeaponNotice", &WeaponSelectUI::newWeaponNotice)
      .Field("purchaseButton", &WeaponSelectUI::purchaseButton);
}

// Call once: each call adds listeners again, and a doubled one would run Buy twice per click. The
// listeners hold `this`, so the component must live as long as the buttons can be clicked.
void WeaponSelectUI::ManualStart(WeaponSelect* weaponSelect, bool enablePurchaseMode) {
  _weaponSelect = weaponSelect;
  if (openButton) openButton->onClick.AddListener([this] { Open(); });
  if (closeButton) closeButton->onClick.AddListener([this] { Close(); });
  if (enablePurchaseMode && purchaseButton) {
    purchaseButton->onClick.AddListener([this] {
      if (_weaponSelect) _weaponSelect->Buy();
      HideBuyButton();
    });
  }
}

void WeaponSelectUI::Init(Level* level) { _level = level; }

// Does nothing until Init has given a level that has a player, so the two button backgrounds never
// change without the rack opening.
void WeaponSelectUI::Open() {
  if (!_level || !_level->Player || !_weaponSelect) return;
  _weaponSelect->Enable(_level->Player.get());
  SetShown(openButtonBackground.get(), false);
  SetShown(closeButtonBackground.get(), true);
}

void WeaponSelectUI::Open(int index) {
  if (!_level || !_level->Player || !_weaponSelect) return;
  Open();
  // Comes after Open because Enable may itself move the rack to the listed weapon.
  _weaponSelect->SetRackPosition(index);
}

void WeaponSelectUI::Close() {
  // Unlike Open, closing works without a level: Disable is then given no player.
  if (_weaponSelect) _weaponSelect->Disable(_level ? _level->Player.get() : nullptr);
  HideBuyButton();
  SetShown(openButtonBackground.get(), true);
  SetShown(closeButtonBackground.get(), false);
}

void WeaponSelectUI::Show() { gameObject()->SetActive(true); }

void WeaponSelectUI::ShowNewWeaponNotice() { SetShown(newWeaponNotice.get(), true); }
void WeaponSelectUI::HideNewWeaponNotice() { SetShown(newWeaponNotice.get(), false); }

void WeaponSelectUI::ShowBuyButton(int price, bool canBuy) {
  if (!purchaseButton) return;
  engine::GameObject* button = purchaseButton->gameObject();
  button->SetActive(true);
  if (auto* text = button->GetComponentInChildren<engine::Text>(true)) text->text = std::to_string(price);
  // A price out of reach is still shown, but greyed and not clickable.
  purchaseButton->SetInteractable(canBuy);
  const engine::Color tint = canBuy ? engine::Color{1, 1, 1, 1} : engine::Color{0.5f, 0.5f, 0.5f, 1};
  std::vector<engine::Image*> images;
  button->GetComponentsInChildren(images, true);
  // Only the second image found takes the tint, so the first keeps its colour; with fewer than two
  // images none is changed.
  if (images.size() >= 2) images[1]->color = tint;
  std::vector<engine::Text*> texts;
  button->GetComponentsInChildren(texts, true);
  for (engine::Text* t : texts) t->color = tint;
}

void WeaponSelectUI::HideBuyButton() {
  if (purchaseButton) purchaseButton->gameObject()->SetActive(false);
}

}  // namespace game
