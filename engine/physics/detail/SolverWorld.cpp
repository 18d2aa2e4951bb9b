#include "engine/physics/detail/SolverWorld.h"

#include <LinearMath/btQuickprof.h>

#include "engine/core/Assert.h"

namespace engine::physics_detail {

namespace {

int IslandOf(const btTypedConstraint& c) {
  const int a = c.getRigidBodyA().getIslandTag();
  return a >= 0 ? a : c.getRigidBodyB().getIslandTag();
}

void NoZone(const char*) {}
void NoZoneEnd() {}

// Bodies per chunk of the per-body passes: each body costs well under a microsecond.
constexpr int kBodiesPerChunk = 256;

}  // namespace

void SolverWorld::SetSolverMaker(std::function<std::unique_ptr<btConstraintSolver>()> make) {
  m_makeSolver = std::move(make);
  m_extraSolvers.clear();
  SetThreadCount(m_threads.count());
}

void SolverWorld::SetThreadCount(int threads) {
  m_threads.SetCount(m_makeSolver ? threads : 1);
  // Bullet's profiler numbers the threads it meets without a lock and grows one tree per number;
  // nothing here reads it, so it is switched off before anything of Bullet's runs on two threads.
  if (m_threads.count() > 1) {
    btSetCustomEnterProfileZoneFunc(NoZone);
    btSetCustomLeaveProfileZoneFunc(NoZoneEnd);
  }
  while (static_cast<int>(m_extraSolvers.size()) + 1 < m_threads.count()) m_extraSolvers.push_back(m_makeSolver());
}

void SolverWorld::solveConstraints(btContactSolverInfo& info) {
  m_batches.world = this;
  m_batches.info = &info;
  m_batches.Begin(getNumCollisionObjects(), getDispatcher()->getNumManifolds(), m_constraints.size());
  for (int slot = 0; slot < m_threads.count(); ++slot) {
    SolverFor(slot).prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
  }
  const std::function<void(int, int)> solve = [this](int batch, int slot) {
    m_batches.SolveBatch(SolverFor(slot), batch);
  };
  const std::function<void(int, int)> solveTask = [this](int task, int slot) {
    btConstraintSolver& solver = SolverFor(slot);
    for (int k = m_batches.taskStart[task]; k < m_batches.taskStart[task + 1]; ++k) {
      m_batches.SolveBatch(solver, m_batches.taskBatches[k]);
    }
  };
  m_threads.Tasks([&](StepThreads::Spawner& spawner) {
    m_batches.spawner = &spawner;
    m_batches.solve = &solve;
    m_islandManager->buildAndProcessIslands(getDispatcher(), this, &m_batches);
    m_batches.Close();
    m_batches.FormTasks();
    for (int t = 0; t + 1 < m_batches.taskStart.size(); ++t) spawner.Run(solveTask, t);
  });
  m_batches.spawner = nullptr;
  m_batches.solve = nullptr;
  for (int slot = 0; slot < m_threads.count(); ++slot) SolverFor(slot).allSolved(info, m_debugDrawer);
}

void SolverWorld::performDiscreteCollisionDetection() {
  updateAabbs();
  computeOverlappingPairs();
  const std::function<void(int, int)> islands = [this](int, int) {
    btDiscreteDynamicsWorld::calculateSimulationIslands();
  };
  m_threads.Tasks([&](StepThreads::Spawner& spawner) {
    spawner.Run(islands, 0);
    m_dispatcher1->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(), getDispatchInfo(),
                                            m_dispatcher1);
  });
  m_islandsFound = true;
}

void SolverWorld::calculateSimulationIslands() {
  if (m_islandsFound) {
    m_islandsFound = false;
    return;
  }
  btDiscreteDynamicsWorld::calculateSimulationIslands();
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

void SolverWorld::predictUnconstraintMotion(btScalar timeStep) {
  btRigidBody** bodies = m_nonStaticRigidBodies.size() ? &m_nonStaticRigidBodies[0] : nullptr;
  m_threads.For(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [bodies, timeStep](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      btRigidBody* body = bodies[i];
      if (body->isStaticOrKinematicObject()) continue;
      // Velocities are left to the solver; only damping and the predicted pose here, as Bullet does.
      body->applyDamping(timeStep);
      body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
  });
}

void SolverWorld::integrateTransforms(btScalar timeStep) {
  if (m_applySpeculativeContactRestitution) {  // reads other bodies' manifolds as it goes
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    return;
  }
  // A swept body's sweep looks at where the others are, so swept bodies go one by one, after
  // every other body has moved; the others depend on nothing but themselves.
  m_swept.resize(0);
  m_unswept.resize(0);
  const bool sweeps = getDispatchInfo().m_useContinuous;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    (sweeps && body->getCcdSquareMotionThreshold() > 0 ? m_swept : m_unswept).push_back(body);
  }
  btRigidBody** unswept = m_unswept.size() ? &m_unswept[0] : nullptr;
  m_threads.For(m_unswept.size(), kBodiesPerChunk, [this, unswept, timeStep](int begin, int end, int) {
    integrateTransformsInternal(unswept + begin, end - begin, timeStep);
  });
  if (m_swept.size()) integrateTransformsInternal(&m_swept[0], m_swept.size(), timeStep);
}

void SolverWorld::updateAabbs() {
  // The bounds are worked out across the threads; the broadphase takes them here, in order.
  const int n = m_collisionObjects.size();
  m_boundsLo.resizeNoInitialize(n);
  m_boundsHi.resizeNoInitialize(n);
  const btVector3 pad(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  const bool sweeps = getDispatchInfo().m_useContinuous;
  m_threads.For(n, kBodiesPerChunk, [&](int begin, int end, int) {
    for (int i = begin; i < end; ++i) {
      const btCollisionObject* o = m_collisionObjects[i];
      if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
      btVector3& lo = m_boundsLo[i];
      btVector3& hi = m_boundsHi[i];
      o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
      lo -= pad;
      hi += pad;
      // A moving body's bounds cover where it was too, so sweeps find what lies between.
      if (sweeps && o->getInternalType() == btCollisionObject::CO_RIGID_BODY && !o->isStaticOrKinematicObject()) {
        btVector3 lo2, hi2;
        o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lo2, hi2);
        lo.setMin(lo2 - pad);
        hi.setMax(hi2 + pad);
      }
    }
  });
  for (int i = 0; i < n; ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
    if (o->isStaticObject() || (m_boundsHi[i] - m_boundsLo[i]).length2() < btScalar(1e12)) {
      m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), m_boundsLo[i], m_boundsHi[i], m_dispatcher1);
    } else {
      updateSingleAabb(o);  // a runaway body: Bullet takes it out of the simulation and says so
    }
  }
}

void SolverWorld::Batches::Begin(int objects, int manifoldCount, int jointCount) {
  grouped = false;
  bodies.resize(0);
  manifolds.resize(0);
  joints.resize(0);
  ends.resize(0);
  waiting.resize(0);
  open = {0, 0, 0};
  // Batches being solved read these arrays while later ones are added: room for everything first,
  // so that nothing moves. An island hands over each body, manifold and joint at most once.
  bodies.reserve(objects);
  manifolds.reserve(manifoldCount);
  joints.reserve(jointCount);
  ends.reserve(objects + 1);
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

void SolverWorld::Batches::processIsland(btCollisionObject** islandBodies, int numBodies,
                                         btPersistentManifold** islandManifolds, int numManifolds, int islandId) {
  btAlignedObjectArray<btTypedConstraint*>& all = world->m_constraints;
  btTypedConstraint** islandJoints = nullptr;
  int numJoints = 0;
  if (islandId < 0) {  // islands not split: everything at once
    islandJoints = all.size() ? &all[0] : nullptr;
    numJoints = all.size();
  } else {
    if (!grouped) GroupJoints();
    const bool known = islandId + 1 < first.size();
    numJoints = known ? first[islandId + 1] - first[islandId] : 0;
    islandJoints = numJoints > 0 ? &byIsland[first[islandId]] : nullptr;
  }
  // The island manager reuses its arrays between islands: what a batch needs is copied.
  ZV_ASSERT(bodies.size() + numBodies <= bodies.capacity() && manifolds.size() + numManifolds <= manifolds.capacity() &&
                joints.size() + numJoints <= joints.capacity(),
            "batches being solved would move");
  for (int i = 0; i < numBodies; ++i) bodies.push_back(islandBodies[i]);
  for (int i = 0; i < numManifolds; ++i) manifolds.push_back(islandManifolds[i]);
  for (int i = 0; i < numJoints; ++i) joints.push_back(islandJoints[i]);
  const int size = joints.size() - open.joints + manifolds.size() - open.manifolds;
  if (islandId < 0 || info->m_minimumSolverBatchSize <= 1 || size > info->m_minimumSolverBatchSize) Close();
}

void SolverWorld::Batches::Close() {
  if (bodies.size() > open.bodies) {
    open = {bodies.size(), manifolds.size(), joints.size()};
    ends.push_back(open);
    const int batch = ends.size() - 1;
    if (TouchesKinematic(batch)) {
      waiting.push_back(batch);
    } else if (spawner) {
      spawner->Run(*solve, batch);
    }
  } else {  // nothing to move: dropped, as a solve of it would do nothing
    bodies.resize(open.bodies);
    manifolds.resize(open.manifolds);
    joints.resize(open.joints);
  }
}

int SolverWorld::Batches::Root(int batch) {
  while (parent[batch] != batch) batch = parent[batch] = parent[parent[batch]];
  return batch;
}

void SolverWorld::Batches::Touch(const btCollisionObject* object, int batch) {
  if (!object->isKinematicObject()) return;
  auto [it, added] = kinematicBatch.try_emplace(object, batch);
  if (added) return;
  const int a = Root(it->second), b = Root(batch);
  if (a != b) parent[btMax(a, b)] = btMin(a, b);
}

bool SolverWorld::Batches::TouchesKinematic(int batch) const {
  const End begin = batch ? ends[batch - 1] : End{0, 0, 0};
  for (int i = begin.manifolds; i < ends[batch].manifolds; ++i) {
    if (manifolds[i]->getBody0()->isKinematicObject() || manifolds[i]->getBody1()->isKinematicObject()) return true;
  }
  for (int i = begin.joints; i < ends[batch].joints; ++i) {
    if (joints[i]->getRigidBodyA().isKinematicObject() || joints[i]->getRigidBodyB().isKinematicObject()) return true;
  }
  return false;
}

void SolverWorld::Batches::FormTasks() {
  // Union-find over the waiting batches (by their place in `waiting`), joined by kinematic bodies.
  const int count = waiting.size();
  parent.resizeNoInitialize(count);
  for (int w = 0; w < count; ++w) parent[w] = w;
  kinematicBatch.clear();
  for (int w = 0; w < count; ++w) {
    const int b = waiting[w];
    const End begin = b ? ends[b - 1] : End{0, 0, 0};
    for (int i = begin.manifolds; i < ends[b].manifolds; ++i) {
      Touch(manifolds[i]->getBody0(), w);
      Touch(manifolds[i]->getBody1(), w);
    }
    for (int i = begin.joints; i < ends[b].joints; ++i) {
      Touch(&joints[i]->getRigidBodyA(), w);
      Touch(&joints[i]->getRigidBodyB(), w);
    }
  }
  // A task per root, in the order of its first batch; its batches in their own order.
  taskOf.resizeNoInitialize(count);
  int tasks = 0;
  for (int w = 0; w < count; ++w) {
    const int root = Root(w);  // never above w, so its task is known
    taskOf[w] = root == w ? tasks++ : taskOf[root];
  }
  taskStart.resize(tasks + 1);
  for (int t = 0; t <= tasks; ++t) taskStart[t] = 0;
  for (int w = 0; w < count; ++w) ++taskStart[taskOf[w] + 1];
  for (int t = 0; t < tasks; ++t) taskStart[t + 1] += taskStart[t];
  taskBatches.resizeNoInitialize(count);
  // Filled in batch order; `taskStart` ends up one task along, which is undone below.
  for (int w = 0; w < count; ++w) taskBatches[taskStart[taskOf[w]]++] = waiting[w];
  for (int t = tasks; t > 0; --t) taskStart[t] = taskStart[t - 1];
  taskStart[0] = 0;
}

void SolverWorld::Batches::SolveBatch(btConstraintSolver& solver, int batch) {
  const End begin = batch ? ends[batch - 1] : End{0, 0, 0};
  const End end = ends[batch];
  const int nb = end.bodies - begin.bodies, nm = end.manifolds - begin.manifolds, nj = end.joints - begin.joints;
  ZV_ASSERT(nb > 0, "a batch with no bodies is never kept");
  solver.solveGroup(&bodies[begin.bodies], nb, nm ? &manifolds[begin.manifolds] : nullptr, nm,
                    nj ? &joints[begin.joints] : nullptr, nj, *info, world->m_debugDrawer, world->getDispatcher());
}

}  // namespace engine::physics_detail
