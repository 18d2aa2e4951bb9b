#pragma once
// The dynamics world every physics scene steps.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

namespace engine::physics_detail {

// Bullet's world with its island hand-over done in one pass: Bullet looks up
// each island's joints by scanning every joint, which costs islands x joints
// per step; here they are grouped by island once. Islands are still batched
// into solves as Bullet does (see m_minimumSolverBatchSize), joints in the
// order they were added.
class SolverWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void solveConstraints(btContactSolverInfo& info) override;
  // Predictive contacts come only from bodies swept for fast motion; Bullet still integrates every
  // body ahead to look for them, so without such bodies that pass is skipped.
  void createPredictiveContacts(btScalar timeStep) override;

 private:
  struct Batches : btSimulationIslandManager::IslandCallback {
    SolverWorld* world = nullptr;
    btContactSolverInfo* info = nullptr;
    bool grouped = false;
    btAlignedObjectArray<int> first;  // per island: its first joint in `byIsland`
    btAlignedObjectArray<btTypedConstraint*> byIsland;
    btAlignedObjectArray<btCollisionObject*> bodies;
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    btAlignedObjectArray<btTypedConstraint*> joints;
    void processIsland(btCollisionObject** islandBodies, int numBodies, btPersistentManifold** islandManifolds,
                       int numManifolds, int islandId) override;
    void GroupJoints();
    void Solve(btCollisionObject** b, int nb, btPersistentManifold** m, int nm, btTypedConstraint** j, int nj);
    void Flush();
  };
  Batches m_batches;
};

}  // namespace engine::physics_detail
