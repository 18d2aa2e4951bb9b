#pragma once
// The weapon rack of the weapon-select scene: every weapon of the reward
// list in a row, swiped or tapped in the lower half of the screen; the one in
// the centre fires at a practice enemy, and a still tap on it (once bought)
// closes the scene. WeaponSelectUI holds its buttons on the main canvas.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class Camera;
class GameObject;
class Transform;
}  // namespace engine
namespace Zorvane {
class FullScreenInputHandler;
class SoundPlayer;
namespace HyperCasual {
class SystemService;
}
}  // namespace Zorvane

namespace game {

class CameraControllerBase;
class CrosshairBase;
class EnemyBase;
class Level;
class LevelSetting;
class MoneySystem;
class PlayerBase;
class RewardDataBase;
struct SaveData;
class Spawner024;
class WeaponBase019;
class WeaponList;
class WeaponSelectUI;
struct WeaponData;

// What the game driver hands the rack when its scene has loaded.
struct WeaponSelectData {
  const game::LevelSetting* LevelSetting = nullptr;
  engine::Handle<CrosshairBase> Crosshair;
  game::WeaponList* WeaponList = nullptr;
  const game::RewardDataBase* RewardDataBase = nullptr;
  CameraControllerBase* MainCamera = nullptr;  // the level player's controller
  engine::Handle<Zorvane::FullScreenInputHandler> Input;
  game::SaveData* SaveData = nullptr;
  engine::Handle<Zorvane::HyperCasual::SystemService> SystemService;
  engine::Handle<game::WeaponSelectUI> WeaponSelectUI;
  engine::Handle<game::MoneySystem> MoneySystem;
};

class WeaponSelect : public engine::Behaviour {
  ZV_TYPE(WeaponSelect, engine::Behaviour)

 public:
  engine::Handle<CameraControllerBase> cameraController;
  engine::Handle<engine::Transform> weaponRack;
  float weaponRackSpace = 0.15f;
  std::vector<engine::Handle<Spawner024>> confettiSpawners;
  engine::Handle<Zorvane::SoundPlayer> purchaseSound;

  bool IsActive() const { return _isActive; }

  void ManualStart(const WeaponSelectData& weaponSelectData);
  void ManualUpdate(float deltaTime);
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer);
  void Enable(PlayerBase* player);
  void Disable(PlayerBase* player);
  void SetRackPosition(int index);
  void OnGetNewWeapon(int index);
  void Buy();
  // The transform of the WeaponSelect that contains `from`, or none.
  static engine::Transform* GetTransform(engine::Transform* from);

  // Read-outs for the game driver and tests.
  int CurrentWeaponIndex() const { return _currentWeaponIndex; }
  WeaponBase019* SelectedWeapon() const { return _selectedWeapon.get(); }
  const std::vector<engine::Handle<WeaponBase019>>& Weapons() const { return _weapons; }
  const std::vector<engine::Handle<engine::Transform>>& Slots() const { return _elements; }
  EnemyBase* PracticeEnemy() const { return _enemy.get(); }
  bool HasNewWeapon() const { return _hasNewWeapon; }
  engine::Vector3 ShootPoint() const { return _shootPoint; }
  float RackX() const;

 private:
  void HandleInput(float deltaTime);
  // The unlocked slot nearest the rack's centre; lights the unlocked weapons.
  int FindCentre();
  // Makes `index` the centred weapon, restarted with its entry's purchase
  // state and price; a bought one becomes the choice when `choose`, one not
  // bought shows its buy button.
  void SelectSlot(int index, bool choose);
  game::WeaponData MakeWeaponData(int index) const;
  void Aim();
  void Save();
  int UnlockedCount() const;

  bool _isActive = false;
  engine::Handle<EnemyBase> _enemy;
  std::vector<engine::Handle<WeaponBase019>> _weapons;
  engine::Handle<WeaponBase019> _selectedWeapon;
  engine::Vector3 _weaponRackInitialPosition;
  float _targetPosition = 0;
  engine::Handle<PlayerBase> _player;
  bool _wasTouched = false;
  engine::Vector2 _oldPointerPosition;
  float _velocity = 0;
  float _acc = 0;
  int _currentWeaponIndex = 0;
  int _oldWeaponIndex = 0;
  std::vector<engine::Handle<engine::Transform>> _elements;
  engine::Vector3 _shootPoint;
  bool _tapWeapon = false;
  bool _tryClose = false;
  int _tryCloseWeaponIndex = 0;
  float _maxDelta = 0;
  int _newWeaponIndex = 0;
  bool _hasNewWeapon = false;
  WeaponSelectData _weaponSelectData;
  engine::Handle<engine::Camera> _camera;
};

class WeaponSelectUI : public engine::Behaviour {
  ZV_TYPE(WeaponSelectUI, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> openButtonBackground;
  engine::Handle<engine::GameObject> closeButtonBackground;
  engine::Handle<engine::Button> openButton;
  engine::Handle<engine::Button> closeButton;
  engine::Handle<engine::GameObject> newWeaponNotice;
  engine::Handle<engine::Button> purchaseButton;

  engine::Button* OpenButton() const { return openButton.get(); }
  engine::Button* CloseButton() const { return closeButton.get(); }
  engine::Button* PurchaseButton() const { return purchaseButton.get(); }

  void ManualStart(WeaponSelect* weaponSelect, bool enablePurchaseMode);
  void Init(Level* level);
  void Open();
  void Open(int index);
  void Close();
  void ShowNewWeaponNotice();
  void HideNewWeaponNotice();
  void ShowBuyButton(int price, bool canBuy);
  void HideBuyButton();
  void Show();

 private:
  engine::Handle<WeaponSelect> _weaponSelect;
  engine::Handle<Level> _level;
};

}  // namespace game
