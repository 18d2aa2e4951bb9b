#pragma once
// What the players share: the camera ray through a screen point, the report
// to the ragdoll part under the aim, and making a weapon of the current family.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ray.h"

namespace engine {
class Camera;
class GameObject;
class PhysicsScene;
class Transform;
struct RaycastHit;
}  // namespace engine

namespace game {

class ActiveRagdollPartBase;
class CameraControllerBase;
class CrosshairBase;
class WeaponBase019;
struct PlayerData;

// Every layer but "Ignore Raycast": what a ray test sees when none is named.
constexpr int kDefaultRaycastLayers = ~(1 << 2);
// Every layer but the projectiles' own.
int AllButProjectileLayers();

// A ray from the camera through a screen point (pixels). False without a
// camera or a physics scene, or when the ray meets nothing; ray is set
// whenever there is a camera.
bool CameraRayTest(engine::Camera* camera, engine::PhysicsScene* scene, engine::Vector2 screen,
                   engine::RaycastHit& hit, engine::Ray& ray, float maxDistance, int layerMask);

// On a ragdoll part: remember it and tell it (and the crosshair, when given)
// that it is aimed at, on every call. Off every part: end the last report once.
void ReportAimedPart(engine::Handle<ActiveRagdollPartBase>& aimingPart, CrosshairBase* crosshair,
                     const engine::RaycastHit& hit, engine::Vector3 point);
// Ends the report on the part last aimed at, if there is one.
void EndAimedPart(engine::Handle<ActiveRagdollPartBase>& aimingPart, CrosshairBase* crosshair);

// The start every player of the current weapons makes: the first camera
// controller among the player's children is started with root, then the
// crosshair. Returns the controller, or none.
CameraControllerBase* StartControllerAndCrosshair(engine::GameObject* player, const PlayerData& data,
                                                  engine::Transform* root);

// Copies the selected weapon at the weapon point, starts it and puts it under
// the player's parent (the level). None without a list, a template or a point.
WeaponBase019* MakeCurrentWeapon(const PlayerData& data, engine::Transform* weaponPoint,
                                 engine::Transform* bulletOwner, engine::Transform* level);

}  // namespace game
