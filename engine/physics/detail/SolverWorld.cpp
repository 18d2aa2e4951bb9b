#include "engine/physics/detail/SolverWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <LinearMath/btQuickprof.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "engine/core/Assert.h"
#include "engine/physics/detail/PairDispatcher.h"
#include "engine/physics/detail/Prefetch.h"

namespace engine::physics_detail {

int SolverWorld::IslandOf(const btTypedConstraint& c) {
  const int a = c.getRigidBodyA().getIslandTag();
  return a >= 0 ? a : c.getRigidBodyB().getIslandTag();
}

namespace {

void NoZone(const char*) {}
void NoZoneEnd() {}

// With several threads: solver batches aimed at per thread, and the smallest worth a task.
constexpr int kBatchesPerThread = 4;
constexpr int kMinThreadBatch = 16;

}  // namespace

void SolverWorld::SetSolverMaker(std::function<std::unique_ptr<btConstraintSolver>()> make) {
  m_makeSolver = std::move(make);
  m_extraSolvers.clear();
  SetThreadCount(m_threads.count());
}

void SolverWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
  ++m_objectChanges;
  btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
}
void SolverWorld::removeCollisionObject(btCollisionObject* object) {
  ++m_objectChanges;
  btDiscreteDynamicsWorld::removeCollisionObject(object);
}
void SolverWorld::addRigidBody(btRigidBody* body) {
  ++m_objectChanges;
  btDiscreteDynamicsWorld::addRigidBody(body);
}
void SolverWorld::addRigidBody(btRigidBody* body, int group, int mask) {
  ++m_objectChanges;
  btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}
void SolverWorld::removeRigidBody(btRigidBody* body) {
  ++m_objectChanges;
  btDiscreteDynamicsWorld::removeRigidBody(body);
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
  // Batching changes nothing in the result (islands in one solve take turns, each in its own
  // order), only the cost: one thread takes Bullet's size, which keeps the solves few; more
  // threads take batches small enough that each thread gets several, so none waits long on the last.
  m_batches.batchSize = info.m_minimumSolverBatchSize;
  if (m_threads.count() > 1) {
    const int rows = getDispatcher()->getNumManifolds() + m_constraints.size();
    m_batches.batchSize = btMin(m_batches.batchSize, btMax(kMinThreadBatch, rows / (m_threads.count() * kBatchesPerThread)));
  }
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
  if (m_islandManager->getSplitIslands()) {
    // All batches are collected first, then solved as a pass: each thread starts on its own block
    // of them, which holds the bodies it has just worked on in the other passes. Batches touching
    // a kinematic body come last, in their groups.
    {
      m_batches.kinematicFree = !m_manifoldsOneByOne && !m_jointsTouchKinematic.load(std::memory_order_relaxed);
      ProcessIslands(m_batches);
      m_batches.Close();
      m_batches.FormTasks();
    }
    const int ready = m_batches.ready.size(), tasks = m_batches.taskStart.size() - 1;
    // Each thread starts on the batches whose first bodies lie in its block of the object list, the
    // block the per-body passes give it: batches come in island order, which is object order.
    const int blocks = m_threads.count(), objects = btMax(1, getNumCollisionObjects());
    int starts[StepThreads::kMaxThreads + 1];
    int item = 0;
    for (int b = 0; b < blocks; ++b) {
      while (item < ready) {
        const int first = (*m_batches.Bodies(m_batches.begins[m_batches.ready[item]].bodies))->getWorldArrayIndex();
        if (static_cast<long long>(first) * blocks >= static_cast<long long>(objects) * b) break;
        ++item;
      }
      starts[b] = item;
    }
    starts[blocks] = ready + tasks;  // those touching a kinematic body go last
    m_threads.ForBlocks(ready + tasks, starts, 1, [&](int begin, int end, int slot) {
      for (int i = begin; i < end; ++i) {
        if (i < ready) {
          solve(m_batches.ready[i], slot);
        } else {
          solveTask(i - ready, slot);
        }
      }
    });
  } else {
    m_threads.Tasks([&](StepThreads::Spawner& spawner) {
      m_batches.spawner = &spawner;
      m_batches.solve = &solve;
      m_islandManager->buildAndProcessIslands(getDispatcher(), this, &m_batches);
      m_batches.Close();
      m_batches.FormTasks();
      for (int t = 0; t + 1 < m_batches.taskStart.size(); ++t) spawner.Run(solveTask, t);
    });
  }
  m_batches.spawner = nullptr;
  m_batches.solve = nullptr;
  m_batches.kinematicFree = false;
  for (int slot = 0; slot < m_threads.count(); ++slot) SolverFor(slot).allSolved(info, m_debugDrawer);
}

void SolverWorld::performDiscreteCollisionDetection() {
  // With split islands the bounds pass also starts each object's island, so that the joints and
  // pairs can join islands as soon as they are read.
  m_linkObjects = m_islandManager->getSplitIslands();
  if (m_linkObjects) SizeObjectLinks();
  updateAabbs();
  computeOverlappingPairs();
  btOverlappingPairCache* pairs = m_broadphasePairCache->getOverlappingPairCache();
  if (!m_islandManager->getSplitIslands()) {
    const std::function<void(int, int)> islands = [this](int, int) {
      btDiscreteDynamicsWorld::calculateSimulationIslands();
    };
    m_threads.Tasks([&](StepThreads::Spawner& spawner) {
      spawner.Run(islands, 0);
      m_dispatcher1->dispatchAllCollisionPairs(pairs, getDispatchInfo(), m_dispatcher1);
    });
    m_islandsFound = true;
    return;
  }
  // What joins islands is read where its objects were just fetched: the objects and joints with the
  // bounds, each pair right after its near callback.
  SizeLinks(pairs->getNumOverlappingPairs());
  auto* pairDispatcher = dynamic_cast<PairDispatcher*>(m_dispatcher1);
  if (pairDispatcher) {
    pairDispatcher->SetPairVisitor(
        [](void* ctx, const btBroadphasePair* p, const int* order, int begin, int end) {
          static_cast<SolverWorld*>(ctx)->LinkPairs(p, order, begin, end);
        },
        this);
    if (m_threads.count() > 1) pairDispatcher->SetPairOrder(OrderPairs(pairs->getNumOverlappingPairs()), m_pairStarts);
  }
  m_dispatcher1->dispatchAllCollisionPairs(pairs, getDispatchInfo(), m_dispatcher1);
  const bool pairsLinked = pairDispatcher && pairDispatcher->visitedPairs();
  if (pairDispatcher) pairDispatcher->SetPairVisitor(nullptr, nullptr);
  if (!pairsLinked) {
    const int numPairs = pairs->getNumOverlappingPairs();
    ZV_ASSERT(numPairs == m_pairHome.size(), "the narrowphase keeps the pairs it was given");
    if (numPairs) LinkPairs(pairs->getOverlappingPairArrayPtr(), nullptr, 0, numPairs);
  }
  JoinAndMark();
  m_islandsFound = true;
}

void SolverWorld::calculateSimulationIslands() {
  if (m_islandsFound) {
    m_islandsFound = false;
    return;
  }
  if (m_islandManager->getSplitIslands()) {
    FindIslands();
  } else {
    btDiscreteDynamicsWorld::calculateSimulationIslands();
  }
}

int SolverWorld::IslandRoot(int object) {
  while (m_islandOf[object] != object) object = m_islandOf[object] = m_islandOf[m_islandOf[object]];
  return object;
}

void SolverWorld::Join(int i, int j) {
  const int ri = IslandRoot(i), rj = IslandRoot(j);
  if (ri != rj) m_islandOf[btMax(ri, rj)] = btMin(ri, rj);
}

// The same union-find while other threads join too. An object's link only ever moves to an object of
// its island with a lower index, and only a root is ever linked, under a lower root, so every root is
// its island's lowest index whatever order the joins come in: the islands and their roots are those
// the serial joins give.
namespace {
// Atomic access to plain ints: the browser build's C++ library has no std::atomic_ref.
int LoadRelaxed(const int& x) { return __atomic_load_n(&x, __ATOMIC_RELAXED); }
void StoreRelaxed(int& x, int value) { __atomic_store_n(&x, value, __ATOMIC_RELAXED); }
bool ExchangeRelaxed(int& x, int expected, int desired) {
  return __atomic_compare_exchange_n(&x, &expected, desired, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}
}  // namespace

int SolverWorld::SharedRoot(int object) {
  for (;;) {
    const int up = LoadRelaxed(m_islandOf[object]);
    if (up == object) return object;
    const int upper = LoadRelaxed(m_islandOf[up]);
    // Halving the path: `object` is no root, so nothing else links it, and any lower link is as good.
    if (upper != up) StoreRelaxed(m_islandOf[object], upper);
    object = upper;
  }
}

void SolverWorld::SharedJoin(int i, int j) {
  for (;;) {
    int ri = SharedRoot(i), rj = SharedRoot(j);
    if (ri == rj) return;
    if (ri < rj) std::swap(ri, rj);  // the higher root goes under the lower
    if (ExchangeRelaxed(m_islandOf[ri], ri, rj)) return;
    i = ri;  // someone linked it first: again from where it went
    j = rj;
  }
}

int SolverWorld::IndexOf(const btCollisionObject* o) const {
  const int i = o ? o->getWorldArrayIndex() : -1;
  return i >= 0 && i < m_collisionObjects.size() && m_collisionObjects[i] == o ? i : -1;
}

void SolverWorld::SizeObjectLinks() {
  m_jointsTouchKinematic = false;
  m_islandOf.resizeNoInitialize(m_collisionObjects.size());
  m_jointLinks.resizeNoInitialize(m_constraints.size());
}

void SolverWorld::SizeLinks(int numPairs) {
  m_pairHome.resize(numPairs, -1);  // what the last step found stays, for OrderPairs
}

void SolverWorld::LinkObjects(int begin, int end) {
  for (int i = begin; i < end; ++i) m_islandOf[i] = m_collisionObjects[i]->isStaticOrKinematicObject() ? -1 : i;
}

void SolverWorld::LinkJoints(int begin, int end, bool join) {
  for (int k = begin; k < end; ++k) {
    const btTypedConstraint& c = *m_constraints[k];
    const btRigidBody& a = c.getRigidBodyA();
    const btRigidBody& b = c.getRigidBodyB();
    const int ia = IndexOf(&a), ib = IndexOf(&b);
    JointLink& link = m_jointLinks[k];
    link.a = ia >= 0 && !a.isStaticOrKinematicObject() ? ia : -1;
    link.b = ib >= 0 && !b.isStaticOrKinematicObject() ? ib : -1;
    link.enabled = c.isEnabled();
    link.foreign = ia < 0 || ib < 0;
    if (a.isKinematicObject() || b.isKinematicObject()) m_jointsTouchKinematic.store(true, std::memory_order_relaxed);
    if (join) JoinJoint(k);
  }
}

void SolverWorld::JoinJoint(int k) {
  const JointLink& link = m_jointLinks[k];
  if (link.enabled && link.a >= 0 && link.b >= 0) SharedJoin(link.a, link.b);
}

void SolverWorld::LinkPairs(const btBroadphasePair* pairs, const int* order, int begin, int end) {
  // Overlapping bounds join islands, as in Bullet, so a body about to touch another is solved with it.
  for (int i = begin; i < end; ++i) {
    const int k = order ? order[i] : i;
    const auto* a = static_cast<const btCollisionObject*>(pairs[k].m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pairs[k].m_pProxy1->m_clientObject);
    const int ia = IndexOf(a), ib = IndexOf(b);
    // Threads visit pairs by their moving body, not by their place, so neighbouring homes belong to
    // different threads: a home is written only when it changed, or every write would take the line
    // from the other threads' caches.
    const int home = ia >= 0 && !a->isStaticOrKinematicObject() ? ia : ib;
    if (m_pairHome[k] != home) m_pairHome[k] = home;
    if (!a || !b || !a->mergesSimulationIslands() || !b->mergesSimulationIslands()) continue;
    if (ia >= 0 && ib >= 0) SharedJoin(ia, ib);
  }
}

const int* SolverWorld::OrderPairs(int numPairs) {
  // Pairs by the thread whose block of bodies holds their moving body at the last step (a pair added
  // since goes by its place), as the per-body passes give each thread the same block every time.
  const int n = m_collisionObjects.size(), blocks = m_threads.count();
  ZV_ASSERT(m_pairHome.size() == numPairs, "homes are sized with the links");
  m_pairBlock.resizeNoInitialize(numPairs);
  int start[StepThreads::kMaxThreads + 1] = {};
  for (int k = 0; k < numPairs; ++k) {
    const int home = m_pairHome[k];
    const int block = home >= 0 && home < n ? static_cast<int>(static_cast<long long>(home) * blocks / n)
                                            : static_cast<int>(static_cast<long long>(k) * blocks / numPairs);
    m_pairBlock[k] = static_cast<char>(block);
    ++start[block + 1];
  }
  for (int b = 0; b < blocks; ++b) start[b + 1] += start[b];
  for (int b = 0; b <= blocks; ++b) m_pairStarts[b] = start[b];
  m_pairOrder.resizeNoInitialize(numPairs);
  for (int k = 0; k < numPairs; ++k) m_pairOrder[start[static_cast<int>(m_pairBlock[k])]++] = k;
  return numPairs ? &m_pairOrder[0] : nullptr;
}

int SolverWorld::JointIsland(int k) const {
  const JointLink& link = m_jointLinks[k];
  if (link.foreign) return IslandOf(*m_constraints[k]);  // a body of no world, or of another: its own tag
  return link.a >= 0 ? m_islandOf[link.a] : link.b >= 0 ? m_islandOf[link.b] : -1;
}

void SolverWorld::FindIslands() {
  const int n = m_collisionObjects.size();
  btOverlappingPairCache* pairs = getPairCache();
  const int numPairs = pairs->getNumOverlappingPairs();
  SizeObjectLinks();
  SizeLinks(numPairs);
  LinkObjects(0, n);
  LinkJoints(0, m_constraints.size(), true);
  if (numPairs) LinkPairs(pairs->getOverlappingPairArrayPtr(), nullptr, 0, numPairs);
  JoinAndMark();
}

void SolverWorld::JoinAndMark() {
  const int n = m_collisionObjects.size();
  ZV_ASSERT(m_islandOf.size() == n && m_jointLinks.size() == m_constraints.size(), "links for every object and joint");
  // The joints and pairs have joined their islands as they were read; predictive contacts are rare.
  for (int k = 0; k < m_predictiveManifolds.size(); ++k) {
    const btCollisionObject* a = m_predictiveManifolds[k]->getBody0();
    const btCollisionObject* b = m_predictiveManifolds[k]->getBody1();
    const int ia = IndexOf(a), ib = IndexOf(b);
    if (ia >= 0 && ib >= 0 && m_islandOf[ia] >= 0 && m_islandOf[ib] >= 0) Join(ia, ib);
  }
  for (int i = 0; i < n; ++i) {
    if (m_islandOf[i] >= 0) m_islandOf[i] = IslandRoot(i);
  }
  // Bullet's marks on the objects (the island's id on each moving object; -2 tells the solver an
  // object never moves), each written only where it changed, as they rarely do; and what the island
  // pass needs of each object and manifold, read here across the threads so that it reads arrays.
  btDispatcher* dispatcher = getDispatcher();
  const int numManifolds = dispatcher->getNumManifolds();
  m_state.resizeNoInitialize(n);
  // Bodies are set when a manifold is made, their places in the object list when objects come or go,
  // and their flags only while out of the world.
  const auto* pairDispatcher = dynamic_cast<const PairDispatcher*>(dispatcher);
  const bool linksKnown = pairDispatcher && m_manifoldLinks.size() == numManifolds && m_linksObjects == m_objectChanges &&
                          m_linksManifolds == pairDispatcher->manifoldChanges();
  m_linksKnown = linksKnown;
  const bool readEmpty = getDispatchInfo().m_deterministicOverlappingPairs;  // only the island pass's skipping reads it
  m_linksObjects = m_objectChanges;
  m_linksManifolds = pairDispatcher ? pairDispatcher->manifoldChanges() : ~0ull;
  m_manifoldLinks.resizeNoInitialize(numManifolds);
  std::atomic<bool> serial{false};
  const int numJoints = m_constraints.size();
  m_jointIsland.resizeNoInitialize(numJoints);
  // Each chunk takes the same share of the objects, the manifolds and the joints, so that each thread
  // meets the objects of its own block of the per-body passes, which are in its cache.
  const int chunks = btMax(1, (n + numManifolds + numJoints + kBodiesPerChunk - 1) / kBodiesPerChunk);
  auto share = [chunks](int count, int chunk) {
    return static_cast<int>(static_cast<long long>(count) * chunk / chunks);
  };
  m_chunkJoints.resizeNoInitialize(chunks);
  m_rootAwake.resizeNoInitialize(n);
  if (n > 0) std::memset(&m_rootAwake[0], 0, static_cast<std::size_t>(n));
  std::atomic<bool> anySleeping{false};
  m_threads.For(chunks, 1, [&](int first, int last, int) {
    bool sleeping = false;
    for (int chunk = first; chunk < last; ++chunk) {
      for (int i = share(n, chunk); i < share(n, chunk + 1); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        const int tag = m_islandOf[i], companion = tag >= 0 ? -1 : -2;
        if (o->getIslandTag() != tag) o->setIslandTag(tag);
        if (o->getCompanionId() != companion) o->setCompanionId(companion);
        if (o->getHitFraction() != 1) o->setHitFraction(1);
        const int state = o->getActivationState();
        m_state[i] = static_cast<char>(state);
        if (tag < 0) continue;
        // An island sleeps once none of its bodies wants to stay awake; one that does wakes the rest.
        if (state == ACTIVE_TAG || state == DISABLE_DEACTIVATION) __atomic_store_n(&m_rootAwake[tag], char{1}, __ATOMIC_RELAXED);
        if (state == ISLAND_SLEEPING) sleeping = true;
      }
      bool alone = false;
      for (int k = share(numManifolds, chunk); k < share(numManifolds, chunk + 1); ++k) {
        ManifoldLink& link = m_manifoldLinks[k];
        if (!linksKnown) {
          const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(k);
          const btCollisionObject* a = m->getBody0();
          const btCollisionObject* b = m->getBody1();
          link.a = IndexOf(a);
          link.b = IndexOf(b);
          link.empty = m->getNumContacts() == 0;
          link.response = dispatcher->needsResponse(a, b);
          // A kinematic body wakes what it touches, which later manifolds see: those go one by one.
          link.alone = link.a < 0 || link.b < 0 || a->isKinematicObject() || b->isKinematicObject();
        } else if (readEmpty) {
          link.empty = dispatcher->getManifoldByIndexInternal(k)->getNumContacts() == 0;
        }
        if (link.alone) {
          alone = true;
          continue;
        }
        link.island = m_islandOf[link.a] >= 0 ? m_islandOf[link.a] : m_islandOf[link.b];
      }
      if (alone) serial.store(true, std::memory_order_relaxed);
      // A joint with a body of no world reads that body's tag, which may be being written: later.
      // Whether this chunk's joints are in island order, all in islands, and which they begin and end with.
      ChunkJoints& order = m_chunkJoints[chunk];
      order = {-1, -1, true};
      for (int k = share(numJoints, chunk); k < share(numJoints, chunk + 1); ++k) {
        const int island = m_jointIsland[k] = m_jointLinks[k].foreign ? kIslandUnknown : JointIsland(k);
        if (island < 0 || island < order.last) order.sorted = false;
        if (order.first < 0) order.first = island;
        order.last = island;
      }
    }
    if (sleeping) anySleeping.store(true, std::memory_order_relaxed);
  });
  m_anySleeping = anySleeping.load(std::memory_order_relaxed);
  m_manifoldsOneByOne = serial.load(std::memory_order_relaxed);
  m_jointsInIslandOrder = true;
  int lastIsland = -1;
  for (int c = 0; c < chunks && m_jointsInIslandOrder; ++c) {
    const ChunkJoints& order = m_chunkJoints[c];
    if (!order.sorted || (order.first >= 0 && order.first < lastIsland)) m_jointsInIslandOrder = false;
    if (order.last >= 0) lastIsland = order.last;
  }
}

void SolverWorld::ProcessIslands(btSimulationIslandManager::IslandCallback& callback) {
  const int n = m_collisionObjects.size();
  ZV_ASSERT(m_islandOf.size() == n && m_state.size() == n, "islands are found before they are solved");
  // Islands in the order of their roots, each body after the ones before it. A root is its island's
  // lowest index, so it is met before the rest of its island: one pass numbers the islands and counts
  // their bodies, one places them. While no object came or went and every object is in the island it
  // was in, last step's islands hold.
  const bool kept = m_islandsObjects == m_objectChanges && m_keptIslandOf.size() == n &&
                    (n == 0 || std::memcmp(&m_keptIslandOf[0], &m_islandOf[0], sizeof(int) * static_cast<std::size_t>(n)) == 0);
  if (!kept) {
    m_islandIndex.resizeNoInitialize(n);
    m_islandStart.resize(0);
    m_islandStart.push_back(0);
    int numbered = 0;
    for (int i = 0; i < n; ++i) {
      const int root = m_islandOf[i];
      m_islandIndex[i] = -1;
      if (root < 0) continue;
      if (root == i) {
        m_islandIndex[i] = numbered++;
        m_islandStart.push_back(0);
      }
      ++m_islandStart[m_islandIndex[root] + 1];
    }
    for (int k = 0; k < numbered; ++k) m_islandStart[k + 1] += m_islandStart[k];
    m_islandBodies.resizeNoInitialize(m_islandStart[numbered]);
    m_islandRoot.resizeNoInitialize(numbered);
    for (int i = 0; i < n; ++i) {
      if (m_islandOf[i] < 0) continue;
      const int k = m_islandIndex[m_islandOf[i]];
      if (m_islandOf[i] == i) m_islandRoot[k] = i;
      m_islandBodies[m_islandStart[k]++] = m_collisionObjects[i];
    }
    for (int k = numbered; k > 0; --k) m_islandStart[k] = m_islandStart[k - 1];
    m_islandStart[0] = 0;
    m_keptIslandOf.resizeNoInitialize(n);
    if (n > 0) std::memcpy(&m_keptIslandOf[0], &m_islandOf[0], sizeof(int) * static_cast<std::size_t>(n));
    m_islandsObjects = m_objectChanges;
  }
  const int islands = m_islandRoot.size();
  const bool anySleeping = m_anySleeping;
  ZV_ASSERT(m_rootAwake.size() == n, "the marking pass finds the awake islands");
  m_islandAwake.resizeNoInitialize(islands);
  bool allAwake = true;
  for (int k = 0; k < islands; ++k) {
    m_islandAwake[k] = m_rootAwake[m_islandRoot[k]];
    allAwake = allAwake && m_islandAwake[k];
  }

  // Every island awake with none of its bodies asleep changes no state.
  for (int i = 0; i < n && !(allAwake && !anySleeping); ++i) {
    if (m_islandOf[i] < 0) continue;
    const int state = m_state[i];
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_islandAwake[m_islandIndex[m_islandOf[i]]]) {
      // Setting these three is a no-op (the last two never change), so only the rest are touched.
      if (state == ISLAND_SLEEPING || state == DISABLE_DEACTIVATION || state == DISABLE_SIMULATION) continue;
      o->setActivationState(ISLAND_SLEEPING);
    } else if (state == ISLAND_SLEEPING) {
      o->setActivationState(WANTS_DEACTIVATION);
      o->setDeactivationTime(0);
    } else {
      continue;
    }
    m_state[i] = static_cast<char>(o->getActivationState());
  }

  // Each island's manifolds, in the dispatcher's order.
  btDispatcher* dispatcher = getDispatcher();
  const int numManifolds = dispatcher->getNumManifolds();
  const bool skipEmpty = getDispatchInfo().m_deterministicOverlappingPairs;
  // With a kinematic body among them, manifolds go one by one with the objects' own states, as a
  // body woken by one counts as awake for those after it.
  const bool oneByOne = m_manifoldsOneByOne || m_manifoldLinks.size() != numManifolds;
  // With every island awake no manifold is left out for sleeping, so the grouping follows from the
  // links and the islands alone: while neither changed, last step's grouping holds.
  const bool grouping = !oneByOne && !skipEmpty && allAwake;
  const bool regroup = !grouping || !m_linksKnown || !m_manifoldsGrouped || !kept || m_manifoldIsland.size() != numManifolds;
  m_manifoldsGrouped = grouping;
  if (regroup) {
    m_manifoldIsland.resizeNoInitialize(numManifolds);
    m_manifoldStart.resize(islands + 1);
    for (int k = 0; k <= islands; ++k) m_manifoldStart[k] = 0;
    if (!oneByOne) {
      // A counting sort in blocks across the threads: each block counts its manifolds per island, then
      // places them after the earlier blocks' ones of the same island, which is the serial order.
      const int blocks = m_threads.count(), stride = islands + 1;
      m_blockPlace.resizeNoInitialize(blocks * stride);
      auto blockStart = [numManifolds, blocks](int block) {
        return static_cast<int>(static_cast<long long>(numManifolds) * block / blocks);
      };
      m_threads.For(blocks, 1, [&](int begin, int end, int) {
        for (int block = begin; block < end; ++block) {
          int* count = &m_blockPlace[block * stride];
          for (int k = 0; k < islands; ++k) count[k] = 0;
          for (int i = blockStart(block); i < blockStart(block + 1); ++i) {
            m_manifoldIsland[i] = -1;
            const ManifoldLink& link = m_manifoldLinks[i];
            if (skipEmpty && link.empty) continue;
            if (m_state[link.a] == ISLAND_SLEEPING && m_state[link.b] == ISLAND_SLEEPING) continue;
            if (!link.response) continue;
            const int tag = link.island;
            if (tag < 0 || tag >= n || m_islandIndex[tag] < 0) continue;
            m_manifoldIsland[i] = m_islandIndex[tag];
            ++count[m_manifoldIsland[i]];
          }
        }
      });
      int placed = 0;
      for (int k = 0; k < islands; ++k) {
        m_manifoldStart[k] = placed;
        for (int block = 0; block < blocks; ++block) {
          int& place = m_blockPlace[block * stride + k];
          const int count = place;
          place = placed;
          placed += count;
        }
      }
      m_manifoldStart[islands] = placed;
      m_islandManifolds.resizeNoInitialize(placed);
      m_threads.For(blocks, 1, [&](int begin, int end, int) {
        for (int block = begin; block < end; ++block) {
          int* place = &m_blockPlace[block * stride];
          for (int i = blockStart(block); i < blockStart(block + 1); ++i) {
            if (m_manifoldIsland[i] >= 0) m_islandManifolds[place[m_manifoldIsland[i]]++] = dispatcher->getManifoldByIndexInternal(i);
          }
        }
      });
    } else {
      for (int i = 0; i < numManifolds; ++i) {
        m_manifoldIsland[i] = -1;
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (skipEmpty && m->getNumContacts() == 0) continue;
        btCollisionObject* a = const_cast<btCollisionObject*>(m->getBody0());
        btCollisionObject* b = const_cast<btCollisionObject*>(m->getBody1());
        if (a->getActivationState() == ISLAND_SLEEPING && b->getActivationState() == ISLAND_SLEEPING) continue;
        // Kinematic bodies join no island but wake what they touch.
        if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse()) b->activate();
        if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse()) a->activate();
        if (!dispatcher->needsResponse(a, b)) continue;
        const int tag = a->getIslandTag() >= 0 ? a->getIslandTag() : b->getIslandTag();
        if (tag < 0 || tag >= n || m_islandIndex[tag] < 0) continue;
        m_manifoldIsland[i] = m_islandIndex[tag];
        ++m_manifoldStart[m_manifoldIsland[i] + 1];
      }
      for (int k = 0; k < islands; ++k) m_manifoldStart[k + 1] += m_manifoldStart[k];
      m_islandManifolds.resizeNoInitialize(m_manifoldStart[islands]);
      for (int i = 0; i < numManifolds; ++i) {
        if (m_manifoldIsland[i] >= 0) {
          m_islandManifolds[m_manifoldStart[m_manifoldIsland[i]]++] = dispatcher->getManifoldByIndexInternal(i);
        }
      }
      for (int k = islands; k > 0; --k) m_manifoldStart[k] = m_manifoldStart[k - 1];
      m_manifoldStart[0] = 0;
    }
  }

  // Islands with every body asleep are left out. Unless a kinematic body woke something, those are the
  // islands found asleep above: each of their bodies was put to sleep or never simulates, while an
  // awake island has a body that wants to stay awake.
  if (oneByOne) {
    for (int k = 0; k < islands; ++k) m_islandAwake[k] = 0;
    for (int i = 0; i < n; ++i) {
      if (m_islandOf[i] < 0) continue;
      const int state = m_collisionObjects[i]->getActivationState();
      if (state != ISLAND_SLEEPING && state != DISABLE_SIMULATION) m_islandAwake[m_islandIndex[m_islandOf[i]]] = 1;
    }
  }
  if (&callback == &m_batches) {
    // Islands go to the solver in the order of their roots, so a run of awake islands is a run of
    // each of these arrays: the batches are ranges of them, not copies.
    Batches& b = m_batches;
    // Joints already in island order (a figure's joints come together) are their own grouping.
    const bool sorted = m_jointsInIslandOrder && m_jointIsland.size() == m_constraints.size();
    const int numJoints = m_constraints.size();
    if (!sorted) b.GroupJoints();
    b.ranges = true;
    b.bodyBase = m_islandBodies.size() ? &m_islandBodies[0] : nullptr;
    b.manifoldBase = m_islandManifolds.size() ? &m_islandManifolds[0] : nullptr;
    if (sorted) {
      b.jointBase = numJoints ? &m_constraints[0] : nullptr;
    } else {
      b.jointBase = b.byIsland.size() ? &b.byIsland[0] : nullptr;
    }
    int joint = 0;  // with sorted joints: the first joint of no earlier island
    for (int k = 0; k < islands; ++k) {
      if (!m_islandAwake[k]) continue;
      const int root = m_islandRoot[k];
      int jointsBegin, jointsEnd;
      if (sorted) {
        while (joint < numJoints && m_jointIsland[joint] < root) ++joint;
        jointsBegin = joint;
        while (joint < numJoints && m_jointIsland[joint] == root) ++joint;
        jointsEnd = joint;
      } else {
        jointsBegin = b.first[root];
        jointsEnd = b.first[root + 1];
      }
      const Batches::End start{m_islandStart[k], m_manifoldStart[k], jointsBegin};
      if (start.bodies != b.at.bodies || start.manifolds != b.at.manifolds || start.joints != b.at.joints) {
        b.Close();  // a sleeping island lies between
        b.open = b.at = start;
      }
      b.at = {m_islandStart[k + 1], m_manifoldStart[k + 1], jointsEnd};
      const int size = b.at.joints - b.open.joints + b.at.manifolds - b.open.manifolds;
      if (b.batchSize <= 1 || size > b.batchSize) b.Close();
    }
    return;
  }
  for (int k = 0; k < islands; ++k) {
    if (!m_islandAwake[k]) continue;
    const int first = m_islandStart[k], count = m_islandStart[k + 1] - first;
    const int firstManifold = m_manifoldStart[k], manifolds = m_manifoldStart[k + 1] - firstManifold;
    callback.processIsland(&m_islandBodies[first], count, manifolds ? &m_islandManifolds[firstManifold] : nullptr,
                           manifolds, m_islandRoot[k]);
  }
}

void SolverWorld::createPredictiveContacts(btScalar timeStep) {
  if (m_swept.size()) {
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
  } else {
    releasePredictiveContacts();
  }
}

namespace {

// As Bullet's updateActivationState does for one body.
void UpdateActivation(btRigidBody& body, btScalar timeStep) {
  body.updateDeactivation(timeStep);
  if (body.wantsSleeping()) {
    if (body.isStaticOrKinematicObject()) {
      body.setActivationState(ISLAND_SLEEPING);
    } else {
      if (body.getActivationState() == ACTIVE_TAG) body.setActivationState(WANTS_DEACTIVATION);
      if (body.getActivationState() == ISLAND_SLEEPING) {
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
      }
    }
  } else if (body.getActivationState() != DISABLE_DEACTIVATION) {
    body.setActivationState(ACTIVE_TAG);
  }
}

}  // namespace

void SolverWorld::updateActivationState(btScalar timeStep) {
  if (m_activationDone) {
    m_activationDone = false;
    return;
  }
  btRigidBody** bodies = m_nonStaticRigidBodies.size() ? &m_nonStaticRigidBodies[0] : nullptr;
  m_threads.For(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [bodies, timeStep](int begin, int end, int) {
    for (int i = begin; i < end; ++i) UpdateActivation(*bodies[i], timeStep);
  });
}

void SolverWorld::saveKinematicState(btScalar timeStep) {
  // A kinematic body with a motion state asks it for its pose: that is game code, run here after.
  // The same pass notes whether any body is swept for fast motion, which the motion prediction asks.
  std::atomic<bool> asks{false}, swept{false};
  m_threads.For(m_collisionObjects.size(), kBodiesPerChunk, [this, timeStep, &asks, &swept](int begin, int end, int) {
    bool sweeps = false;
    for (int i = begin; i < end; ++i) {
      btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
      if (body && body->getCcdSquareMotionThreshold() > 0) sweeps = true;
      if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
      if (body->getMotionState()) {
        asks = true;
      } else {
        body->saveKinematicState(timeStep);
      }
    }
    if (sweeps) swept.store(true, std::memory_order_relaxed);
  });
  m_sweptKnown = !swept.load(std::memory_order_relaxed);  // known to be none, for this stepSimulation
  if (!asks) return;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
    if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject() && body->getMotionState()) {
      body->saveKinematicState(timeStep);
    }
  }
}

int SolverWorld::stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep) {
  m_oneStep = maxSubSteps == 0;  // Bullet then takes at most one step and clears the forces after it
  const int steps = btDiscreteDynamicsWorld::stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
  m_oneStep = false;
  m_sweptKnown = false;
  m_forcesCleared = false;
  m_motionStatesKnown = false;
  return steps;
}

void SolverWorld::synchronizeMotionStates() {
  // Only bodies with a motion state take part, and theirs is game code: left to Bullet, on this thread.
  bool any = m_anyMotionState.load(std::memory_order_relaxed);
  if (!m_motionStatesKnown) {
    std::atomic<bool> found{false};
    btRigidBody** bodies = m_nonStaticRigidBodies.size() ? &m_nonStaticRigidBodies[0] : nullptr;
    m_threads.For(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [bodies, &found](int begin, int end, int) {
      for (int i = begin; i < end && !found.load(std::memory_order_relaxed); ++i) {
        if (bodies[i]->getMotionState()) found.store(true, std::memory_order_relaxed);
      }
    });
    any = found.load(std::memory_order_relaxed);
  }
  m_motionStatesKnown = false;
  if (any) btDiscreteDynamicsWorld::synchronizeMotionStates();
}

void SolverWorld::clearForces() {
  if (m_forcesCleared) {
    m_forcesCleared = false;
    return;
  }
  btRigidBody** bodies = m_nonStaticRigidBodies.size() ? &m_nonStaticRigidBodies[0] : nullptr;
  m_threads.For(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [bodies](int begin, int end, int) {
    for (int i = begin; i < end; ++i) bodies[i]->clearForces();
  });
}

void SolverWorld::applyGravity() {
  // Gravity goes into the forces only the solver reads, so it is added in the bounds pass, which
  // comes before the solver and visits every body anyway.
  m_gravityPending = true;
}

void SolverWorld::predictUnconstraintMotion(btScalar timeStep) {
  // The bodies swept for fast motion, found once a step for the passes that treat them apart.
  m_swept.resize(0);
  for (int i = 0; i < m_nonStaticRigidBodies.size() && !m_sweptKnown; ++i) {
    if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() > 0) m_swept.push_back(m_nonStaticRigidBodies[i]);
  }
  // Without them nothing reads the predicted poses before the bounds do, so each body is
  // predicted in the bounds pass, one pass over the bodies fewer.
  if (!m_swept.size()) {
    m_predictStep = timeStep;
    return;
  }
  m_predictStep = 0;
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
  const bool sweeps = getDispatchInfo().m_useContinuous && m_swept.size();
  // Nothing between integration and the sleep update reads a body's motion unless there are
  // actions or sweeps; without them each body's sleep state is updated as it is integrated.
  m_activationDone = !sweeps && m_actions.size() == 0;
  const bool activation = m_activationDone;
  // In a step of its own the integration is the last to read the forces, and the motion states that
  // follow can only be read, not changed: the same pass clears the one and looks for the other.
  const bool last = m_oneStep && activation;
  m_forcesCleared = last;
  m_motionStatesKnown = last;
  m_anyMotionState.store(false, std::memory_order_relaxed);
  btRigidBody** bodies = m_nonStaticRigidBodies.size() ? &m_nonStaticRigidBodies[0] : nullptr;
  m_threads.For(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [&](int begin, int end, int) {
    if (!sweeps) {
      integrateTransformsInternal(bodies + begin, end - begin, timeStep);
      if (activation) {
        for (int i = begin; i < end; ++i) UpdateActivation(*bodies[i], timeStep);
      }
      if (last) {
        bool any = false;
        for (int i = begin; i < end; ++i) {
          bodies[i]->clearForces();
          any = any || bodies[i]->getMotionState();
        }
        if (any) m_anyMotionState.store(true, std::memory_order_relaxed);
      }
      return;
    }
    for (int i = begin; i < end; ++i) {
      if (bodies[i]->getCcdSquareMotionThreshold() <= 0) integrateTransformsInternal(bodies + i, 1, timeStep);
    }
  });
  if (sweeps) integrateTransformsInternal(&m_swept[0], m_swept.size(), timeStep);
}

void SolverWorld::updateAabbs() {
  // The bounds are worked out across the threads; the broadphase takes them here, in order.
  const int n = m_collisionObjects.size();
  m_boundsLo.resizeNoInitialize(n);
  m_boundsHi.resizeNoInitialize(n);
  m_boundsOf.resizeNoInitialize(n);
  m_runaway.resizeNoInitialize(n);
  const btVector3 pad(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  const bool sweeps = getDispatchInfo().m_useContinuous;
  const btScalar predictStep = m_predictStep;
  const bool gravity = m_gravityPending;
  m_predictStep = 0;
  m_gravityPending = false;
  const bool linkObjects = m_linkObjects;
  m_linkObjects = false;
  ZV_ASSERT(!linkObjects || m_islandOf.size() == n, "objects' islands are sized first");
  // A bounds change that stays inside the tree's fattened leaf leaves the tree as it is: Bullet then
  // only moves the proxy to the current stage's list and stores the bounds. When every proxy of the
  // dynamic tree is updated this step, those lists end up as the updated proxies in reverse order
  // whatever order they had, so the proxies that stay are found and relinked across the threads, and
  // only those that leave their leaf go through the tree, one by one.
  auto* tree = dynamic_cast<btDbvtBroadphase*>(m_broadphasePairCache);
  const bool inPlace = tree && !tree->m_deferedcollide;
  m_boundsStay.resizeNoInitialize(n);
  std::atomic<int> dynamicUpdated{0};
  std::atomic<bool> anyRunaway{false};
  m_threads.For(n, kBodiesPerChunk, [&](int begin, int end, int) {
    int dynamic = 0;
    bool runaway = false;
    for (int i = begin; i < end; ++i) {
      const btCollisionObject* o = m_collisionObjects[i];
      if (linkObjects) m_islandOf[i] = o->isStaticOrKinematicObject() ? -1 : i;
      if ((predictStep > 0 || gravity) && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
          !o->isStaticOrKinematicObject()) {
        btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
        if (gravity && body->isActive()) body->applyGravity();
        // As predictUnconstraintMotion would have: damping and the predicted pose.
        if (predictStep > 0) {
          body->applyDamping(predictStep);
          body->predictIntegratedTransform(predictStep, body->getInterpolationWorldTransform());
        }
      }
      m_boundsOf[i] = nullptr;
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
      // Moving objects should be of moderate size; one that is not has run away.
      m_runaway[i] = !o->isStaticObject() && (hi - lo).length2() >= btScalar(1e12);
      btBroadphaseProxy* handle = m_collisionObjects[i]->getBroadphaseHandle();
      m_boundsOf[i] = handle;
      m_boundsStay[i] = 0;
      if (m_runaway[i]) {
        runaway = true;
      } else if (inPlace && handle) {
        const auto* proxy = static_cast<const btDbvtProxy*>(handle);
        if (proxy->stage != btDbvtBroadphase::STAGECOUNT) {
          ++dynamic;
          const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
          m_boundsStay[i] = Intersect(proxy->leaf->volume, bounds) && proxy->leaf->volume.Contain(bounds);
        }
      }
    }
    if (dynamic) dynamicUpdated.fetch_add(dynamic, std::memory_order_relaxed);
    if (runaway) anyRunaway.store(true, std::memory_order_relaxed);
    // The joints in the same share of their list: a figure's joints come with its bodies. Joined in
    // the next pass, once every object's island is started.
    if (linkObjects) LinkJoints(JointShare(begin, n), JointShare(end, n), false);
  });
  // The tree update is the serial part: it waits on memory, so the proxies and their leaves are
  // fetched a few objects ahead.
  constexpr int kAhead = 8;
  auto update = [&](const int* order, int count) {
    for (int k = 0; k < count; ++k) {
      if (tree && k + kAhead < count) Prefetch(m_boundsOf[order[k + kAhead]]);
      if (tree && k + kAhead / 2 < count) Prefetch(static_cast<const btDbvtProxy*>(m_boundsOf[order[k + kAhead / 2]])->leaf);
      const int i = order[k];
      if (m_runaway[i]) {
        updateSingleAabb(m_collisionObjects[i]);  // Bullet takes it out of the simulation and says so
      } else {
        m_broadphasePairCache->setAabb(m_boundsOf[i], m_boundsLo[i], m_boundsHi[i], m_dispatcher1);
      }
    }
  };
  m_boundsMoved.resize(0);
  m_boundsUpdated.resize(0);
  const bool relink = inPlace && !anyRunaway.load(std::memory_order_relaxed) &&
                      dynamicUpdated.load(std::memory_order_relaxed) == tree->m_sets[0].m_leaves;
  for (int i = 0; i < n; ++i) {
    if (!m_boundsOf[i]) continue;
    m_boundsUpdated.push_back(i);
    if (!relink || !m_boundsStay[i]) m_boundsMoved.push_back(i);
  }
  if (m_boundsMoved.size()) update(&m_boundsMoved[0], m_boundsMoved.size());
  // The joints join islands in the relinking pass below when there is one, else here.
  const bool joinJoints = linkObjects && relink && m_boundsUpdated.size() > 0;
  if (linkObjects && !joinJoints) {
    if (n == 0) LinkJoints(0, m_jointLinks.size(), false);  // no bounds pass read them
    for (int k = 0; k < m_jointLinks.size(); ++k) JoinJoint(k);
  }
  if (!relink) return;
  // What Bullet's update would have done to the proxies that stay, and the lists of every stage but
  // the fixed one: each updated proxy was put at the head of the current stage's list in turn.
  const int updated = m_boundsUpdated.size();
  const int stage = tree->m_stageCurrent;
  tree->m_updates_call += static_cast<unsigned>(updated - m_boundsMoved.size());
  auto proxyAt = [this](int k) { return static_cast<btDbvtProxy*>(m_boundsOf[m_boundsUpdated[k]]); };
  m_threads.For(updated, kBodiesPerChunk, [&](int begin, int end, int) {
    if (joinJoints) {
      for (int k = JointShare(begin, updated); k < JointShare(end, updated); ++k) JoinJoint(k);
    }
    for (int k = begin; k < end; ++k) {
      const int i = m_boundsUpdated[k];
      btDbvtProxy* proxy = proxyAt(k);
      proxy->links[0] = k + 1 < updated ? proxyAt(k + 1) : nullptr;
      proxy->links[1] = k > 0 ? proxyAt(k - 1) : nullptr;
      if (!m_boundsStay[i]) continue;
      proxy->m_aabbMin = m_boundsLo[i];
      proxy->m_aabbMax = m_boundsHi[i];
      proxy->stage = stage;
    }
  });
  for (int s = 0; s < btDbvtBroadphase::STAGECOUNT; ++s) tree->m_stageRoots[s] = nullptr;
  tree->m_stageRoots[stage] = updated ? proxyAt(updated - 1) : nullptr;
}

void SolverWorld::Batches::Begin(int objects, int manifoldCount, int jointCount) {
  grouped = false;
  bodies.resize(0);
  manifolds.resize(0);
  joints.resize(0);
  ends.resize(0);
  begins.resize(0);
  waiting.resize(0);
  ready.resize(0);
  open = {0, 0, 0};
  at = {0, 0, 0};
  ranges = false;
  // Batches being solved read these arrays while later ones are added: room for everything first,
  // so that nothing moves. An island hands over each body, manifold and joint at most once.
  bodies.reserve(objects);
  manifolds.reserve(manifoldCount);
  joints.reserve(jointCount);
  ends.reserve(objects + 1);
  begins.reserve(objects + 1);
}

// Island tags are known only once the island manager has built the islands, so this runs at the
// first island it hands over.
void SolverWorld::Batches::GroupJoints() {
  grouped = true;
  const btAlignedObjectArray<btTypedConstraint*>& all = world->m_constraints;
  const int islands = world->getNumCollisionObjects();
  first.resize(islands + 1, 0);
  for (int i = 0; i <= islands; ++i) first[i] = 0;
  btAlignedObjectArray<int>& of = world->m_jointIsland;
  const bool linked = of.size() == all.size() && world->m_jointLinks.size() == all.size();
  ZV_ASSERT(linked, "the island pass looks the joints' islands up first");
  if (!linked) {
    of.resizeNoInitialize(all.size());
    for (int i = 0; i < all.size(); ++i) of[i] = IslandOf(*all[i]);
  }
  for (int i = 0; i < all.size(); ++i) {
    if (of[i] == kIslandUnknown) of[i] = world->JointIsland(i);
    const int island = of[i];
    if (island >= 0 && island < islands) ++first[island + 1];
  }
  for (int i = 0; i < islands; ++i) first[i + 1] += first[i];
  byIsland.resizeNoInitialize(first[islands]);
  // Filled in the order the joints were added; `first` ends up one island along, which is undone below.
  for (int i = 0; i < all.size(); ++i) {
    const int island = of[i];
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
  if (islandId < 0 || batchSize <= 1 || size > batchSize) Close();
}

void SolverWorld::Batches::Close() {
  const End now = ranges ? at : End{bodies.size(), manifolds.size(), joints.size()};
  if (now.bodies > open.bodies) {
    begins.push_back(open);
    ends.push_back(now);
    open = now;
    const int batch = ends.size() - 1;
    if (TouchesKinematic(batch)) {
      waiting.push_back(batch);
    } else if (spawner) {
      spawner->Run(*solve, batch);
    } else {
      ready.push_back(batch);
    }
  } else if (ranges) {  // nothing to move: dropped, as a solve of it would do nothing
    open = now;
  } else {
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

bool SolverWorld::Batches::TouchesKinematic(int batch) {
  // Our islands know whether any manifold or joint touches a kinematic body at all (seldom).
  if (kinematicFree) return false;
  const End begin = begins[batch];
  for (int i = begin.manifolds; i < ends[batch].manifolds; ++i) {
    const btPersistentManifold* m = Manifolds(i)[0];
    if (m->getBody0()->isKinematicObject() || m->getBody1()->isKinematicObject()) return true;
  }
  for (int i = begin.joints; i < ends[batch].joints; ++i) {
    const btTypedConstraint* j = Joints(i)[0];
    if (j->getRigidBodyA().isKinematicObject() || j->getRigidBodyB().isKinematicObject()) return true;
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
    const End begin = begins[b];
    for (int i = begin.manifolds; i < ends[b].manifolds; ++i) {
      Touch(Manifolds(i)[0]->getBody0(), w);
      Touch(Manifolds(i)[0]->getBody1(), w);
    }
    for (int i = begin.joints; i < ends[b].joints; ++i) {
      Touch(&Joints(i)[0]->getRigidBodyA(), w);
      Touch(&Joints(i)[0]->getRigidBodyB(), w);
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
  const End begin = begins[batch];
  const End end = ends[batch];
  const int nb = end.bodies - begin.bodies, nm = end.manifolds - begin.manifolds, nj = end.joints - begin.joints;
  ZV_ASSERT(nb > 0, "a batch with no bodies is never kept");
  solver.solveGroup(Bodies(begin.bodies), nb, nm ? Manifolds(begin.manifolds) : nullptr, nm,
                    nj ? Joints(begin.joints) : nullptr, nj, *info, world->m_debugDrawer, world->getDispatcher());
}

}  // namespace engine::physics_detail
