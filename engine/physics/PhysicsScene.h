#pragma once
// A physics world that is stepped explicitly. The main scene serves every
// scene without physics of its own; a scene loaded with local physics gets
// its own. Collision and trigger messages of a step are delivered inside
// Simulate, after the bodies moved.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsTypes.h"

namespace engine {

class Collider;
class Joint;
class Rigidbody;
class Scene;
namespace physics_detail {
struct Access;
class SceneImpl;
}

class PhysicsScene {
 public:
  PhysicsScene();
  ~PhysicsScene();
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  // The physics scene that simulates objects of `scene` (created on demand).
  static PhysicsScene* Of(const Scene* scene);
  // The main physics scene of the running world.
  static PhysicsScene* Main();

  // One step of `dt` seconds: forces, the solver, write-back, messages.
  void Simulate(float dt);
  // Lets the step's other threads sleep until the next step. The frame calls it once its steps are
  // done; without it they wait about a millisecond after a step for the next one, so steps taken
  // back to back (a frame that catches up) do not wake them again for each.
  void RestThreads();

  bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
               float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = -1,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every hit along the ray, nearest first; the count stored.
  int RaycastAll(Vector3 origin, Vector3 direction, std::vector<RaycastHit>& hits,
                 float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = -1,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Colliders touching the sphere, at most results.size(); the count stored.
  int OverlapSphere(Vector3 center, float radius, std::span<Collider*> results, int layerMask = -1,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  Vector3 gravity() const;
  void SetGravity(Vector3 g);  // this scene only; Physics::SetGravity sets every scene's
  int solverIterations() const;
  void SetSolverIterations(int n);  // at least 1
  // Threads a step spreads its islands, pairs and bodies over (1 to 8; 1 in the browser).
  // Any count steps to the same poses.
  int threadCount() const;
  void SetThreadCount(int threads);
  long long stepCount() const;  // steps simulated so far
  int bodyCount() const;        // enabled rigid bodies, built or waiting for the next step
  // A hash of every body's pose, for determinism checks.
  std::uint64_t PoseHash() const;

  // Registration by the components.
  void AddBody(Rigidbody* body);
  void RemoveBody(Rigidbody* body);
  void AddCollider(Collider* collider);
  void RemoveCollider(Collider* collider);
  void AddJoint(Joint* joint);
  void RemoveJoint(Joint* joint);
  // Objects with colliders were moved to other parents: every body, static and
  // joint is built again before the next step or query. Settings need not call this.
  void MarkStructureDirty();

 private:
  friend struct physics_detail::Access;
  std::unique_ptr<physics_detail::SceneImpl> impl_;
};

class Physics {
 public:
  static Vector3 gravity();
  static void SetGravity(Vector3 g);  // also for the scenes already made
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool hit);
  // Off in this game: Main steps each scene itself.
  static bool autoSimulation();
  static void SetAutoSimulation(bool on);
  static int defaultSolverIterations();
  static void SetDefaultSolverIterations(int n);
  // Threads of each physics scene's step; by default the machine's, at most 8.
  static int defaultThreadCount();
  static void SetDefaultThreadCount(int n);  // also for the scenes already made

  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  // The layers that layer collides with.
  static std::uint32_t CollisionMask(int layer);
  // Reads the collision matrix of the layer table asset "Settings/Layers".
  static void LoadSettings();

  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit,
                      float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = -1,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static int OverlapSphereNonAlloc(Vector3 center, float radius, std::span<Collider*> results, int layerMask = -1,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

}  // namespace engine
