#include "engine/physics/detail/SolverWorld.h"

namespace engine::physics_detail {

namespace {

int IslandOf(const btTypedConstraint& c) {
  const int a = c.getRigidBodyA().getIslandTag();
  return a >= 0 ? a : c.getRigidBodyB().getIslandTag();
}

}  // namespace

void SolverWorld::solveConstraints(btContactSolverInfo& info) {
  m_batches.world = this;
  m_batches.info = &info;
  m_batches.grouped = false;
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
  m_islandManager->buildAndProcessIslands(getDispatcher(), this, &m_batches);
  m_batches.Flush();
  m_constraintSolver->allSolved(info, m_debugDrawer);
}

void SolverWorld::createPredictiveContacts(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() > 0) {
      btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
      return;
    }
  }
  releasePredictiveContacts();
}

// Island tags are known only once the island manager has built the islands, so this runs at the
// first island it hands over.
void SolverWorld::Batches::GroupJoints() {
  grouped = true;
  const btAlignedObjectArray<btTypedConstraint*>& all = world->m_constraints;
  const int islands = world->getNumCollisionObjects();
  first.resize(islands + 1, 0);
  for (int i = 0; i <= islands; ++i) first[i] = 0;
  for (int i = 0; i < all.size(); ++i) {
    const int island = IslandOf(*all[i]);
    if (island >= 0 && island < islands) ++first[island + 1];
  }
  for (int i = 0; i < islands; ++i) first[i + 1] += first[i];
  byIsland.resizeNoInitialize(first[islands]);
  // Filled in the order the joints were added; `first` ends up one island along, which is undone below.
  for (int i = 0; i < all.size(); ++i) {
    const int island = IslandOf(*all[i]);
    if (island >= 0 && island < islands) byIsland[first[island]++] = all[i];
  }
  for (int i = islands; i > 0; --i) first[i] = first[i - 1];
  first[0] = 0;
}

void SolverWorld::Batches::Solve(btCollisionObject** b, int nb, btPersistentManifold** m, int nm,
                                 btTypedConstraint** j, int nj) {
  world->m_constraintSolver->solveGroup(b, nb, m, nm, j, nj, *info, world->m_debugDrawer, world->getDispatcher());
}

void SolverWorld::Batches::processIsland(btCollisionObject** islandBodies, int numBodies,
                                         btPersistentManifold** islandManifolds, int numManifolds, int islandId) {
  btAlignedObjectArray<btTypedConstraint*>& all = world->m_constraints;
  if (islandId < 0) {  // islands not split: everything at once
    Solve(islandBodies, numBodies, islandManifolds, numManifolds, all.size() ? &all[0] : nullptr, all.size());
    return;
  }
  if (!grouped) GroupJoints();
  const bool known = islandId + 1 < first.size();
  btTypedConstraint** islandJoints = known && first[islandId + 1] > first[islandId] ? &byIsland[first[islandId]] : nullptr;
  const int numJoints = known ? first[islandId + 1] - first[islandId] : 0;
  if (info->m_minimumSolverBatchSize <= 1) {
    Solve(islandBodies, numBodies, islandManifolds, numManifolds, islandJoints, numJoints);
    return;
  }
  for (int i = 0; i < numBodies; ++i) bodies.push_back(islandBodies[i]);
  for (int i = 0; i < numManifolds; ++i) manifolds.push_back(islandManifolds[i]);
  for (int i = 0; i < numJoints; ++i) joints.push_back(islandJoints[i]);
  if (joints.size() + manifolds.size() > info->m_minimumSolverBatchSize) Flush();
}

void SolverWorld::Batches::Flush() {
  if (bodies.size()) {
    Solve(&bodies[0], bodies.size(), manifolds.size() ? &manifolds[0] : nullptr, manifolds.size(),
          joints.size() ? &joints[0] : nullptr, joints.size());
  }
  bodies.resize(0);
  manifolds.resize(0);
  joints.resize(0);
}

}  // namespace engine::physics_detail
