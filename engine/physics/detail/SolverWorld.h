#pragma once
// The dynamics world every physics scene steps.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/detail/StepThreads.h"

namespace engine::physics_detail {

// Bullet's world with its island hand-over done in one pass: Bullet looks up
// each island's joints by scanning every joint, which costs islands x joints
// per step; here they are grouped by island once. Islands are still batched
// into solves as Bullet does (see m_minimumSolverBatchSize), joints in the
// order they were added.
//
// With more than one thread the batches are solved side by side, one solver
// per thread, and the per-body passes (motion prediction, integration, bounds)
// are split across the threads. Batches never share a moving body; batches
// that touch the same kinematic body go to one thread, one after the other,
// since Bullet's solver marks such a body while it works. The batches are the
// same whatever the thread count, so the result is too.
class SolverWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  // Makes a solver like the world's own, one for each thread after the first. Without it the
  // world steps on one thread whatever the count says.
  void SetSolverMaker(std::function<std::unique_ptr<btConstraintSolver>()> make);
  StepThreads& threads() { return m_threads; }
  void SetThreadCount(int threads);
  // Counted, as adding or removing an object moves others in the object list.
  void addCollisionObject(btCollisionObject* object, int group = btBroadphaseProxy::DefaultFilter,
                          int mask = btBroadphaseProxy::AllFilter) override;
  void removeCollisionObject(btCollisionObject* object) override;
  void addRigidBody(btRigidBody* body) override;
  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;
  // Notes whether this call takes one step of its own, which lets that step fold passes together.
  int stepSimulation(btScalar timeStep, int maxSubSteps = 1, btScalar fixedTimeStep = btScalar(1.) / btScalar(60.)) override;
  // Only marks gravity as due: it is added with the bounds, before the solver (see updateAabbs).
  void applyGravity() override;
  // Per body, across the threads (a body with a motion state is left to Bullet, on this thread).
  void synchronizeMotionStates() override;
  void clearForces() override;

 protected:
  void solveConstraints(btContactSolverInfo& info) override;
  // Predictive contacts come only from bodies swept for fast motion; Bullet still integrates every
  // body ahead to look for them, so without such bodies that pass is skipped.
  void createPredictiveContacts(btScalar timeStep) override;
  void predictUnconstraintMotion(btScalar timeStep) override;
  void saveKinematicState(btScalar timeStep) override;
  // With the integration when nothing acts between the two (no actions, no swept bodies).
  void updateActivationState(btScalar timeStep) override;
  void integrateTransforms(btScalar timeStep) override;
  void updateAabbs() override;
  // Islands follow from the broadphase pairs and the joints, not from contacts, so they are
  // found while the narrowphase runs.
  void performDiscreteCollisionDetection() override;
  void calculateSimulationIslands() override;

 private:
  // The islands of a step in solver batches, collected first and solved after.
  struct Batches : btSimulationIslandManager::IslandCallback {
    SolverWorld* world = nullptr;
    btContactSolverInfo* info = nullptr;
    int batchSize = 0;  // a batch closes once its joints and manifolds pass this
    bool kinematicFree = false;  // known: no batch touches a kinematic body
    bool grouped = false;
    btAlignedObjectArray<int> first;  // per island: its first joint in `byIsland`
    btAlignedObjectArray<btTypedConstraint*> byIsland;
    // Every batch's bodies, manifolds and joints, one batch after another.
    btAlignedObjectArray<btCollisionObject*> bodies;
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    btAlignedObjectArray<btTypedConstraint*> joints;
    struct End {
      int bodies, manifolds, joints;
    };
    btAlignedObjectArray<End> begins, ends;  // per batch: where it begins and ends in the arrays above
    End open{0, 0, 0};                       // where the batch being filled begins
    // Or the batches are ranges of the world's own island arrays, which hold each island's bodies,
    // manifolds and joints one island after another; `at` is where the open batch ends so far.
    bool ranges = false;
    btCollisionObject** bodyBase = nullptr;
    btPersistentManifold** manifoldBase = nullptr;
    btTypedConstraint** jointBase = nullptr;
    End at{0, 0, 0};
    btCollisionObject** Bodies(int i) { return ranges ? bodyBase + i : &bodies[i]; }
    btPersistentManifold** Manifolds(int i) { return ranges ? manifoldBase + i : &manifolds[i]; }
    btTypedConstraint** Joints(int i) { return ranges ? jointBase + i : &joints[i]; }
    // With a spawner, batches are solved as they close, while the rest are still being collected,
    // unless they touch a kinematic body: those wait for the end and are grouped first.
    StepThreads::Spawner* spawner = nullptr;
    const std::function<void(int, int)>* solve = nullptr;  // (batch, slot)
    btAlignedObjectArray<int> waiting;  // batches touching a kinematic body
    btAlignedObjectArray<int> ready;    // the others, when no spawner solves them as they close
    // Batches by the thread task that solves them: those touching one kinematic body share one.
    btAlignedObjectArray<int> parent;     // per batch: union-find over shared kinematic bodies
    btAlignedObjectArray<int> taskOf;     // per batch
    btAlignedObjectArray<int> taskStart;  // per task: its first entry in `taskBatches`
    btAlignedObjectArray<int> taskBatches;
    std::unordered_map<const btCollisionObject*, int> kinematicBatch;

    void processIsland(btCollisionObject** islandBodies, int numBodies, btPersistentManifold** islandManifolds,
                       int numManifolds, int islandId) override;
    void Begin(int objects, int manifoldCount, int jointCount);
    bool TouchesKinematic(int batch);
    void GroupJoints();
    void Close();
    void FormTasks();  // over the waiting batches
    int Root(int batch);
    void Touch(const btCollisionObject* object, int batch);
    void SolveBatch(btConstraintSolver& solver, int batch);
  };
  // Islands of our own while Bullet's are split (the usual case): a union-find over the
  // broadphase pairs, predictive manifolds and enabled joints as Bullet's, roots the lowest
  // object index, then the bodies and manifolds of each island gathered in one pass each
  // (manifolds in the dispatcher's order) instead of sorted. Sleeping follows Bullet's rules.
  // What joins islands is read across the threads into the links below (in the narrowphase's
  // pass when it runs here); the union-find and the island pass then work on those arrays.
  struct JointLink {
    int a, b;  // each body's index if it moves in this world, else -1
    bool enabled;
    bool foreign;  // a body not in this world: its island is read from its tag
  };
  struct ManifoldLink {
    int a, b;    // the bodies' indices
    int island;  // root of the island it belongs to, -1 for none
    bool empty, response;
    bool alone;  // a body of no world or a kinematic one: the manifold goes one by one
  };
  void FindIslands();  // serial, when the narrowphase did not find them
  void SizeObjectLinks();
  void SizeLinks(int numPairs);
  void LinkObjects(int begin, int end);
  // With `join`, each joint joins its bodies' islands as it is read.
  void LinkJoints(int begin, int end, bool join);
  void JoinJoint(int joint);
  // The joints that go with items [0, i) of a pass over n items, as a share of the joint list.
  int JointShare(int i, int n) const {
    return static_cast<int>(static_cast<long long>(i) * m_jointLinks.size() / btMax(n, 1));
  }
  void LinkPairs(const btBroadphasePair* pairs, const int* order, int begin, int end);
  const int* OrderPairs(int numPairs);  // for the narrowphase on several threads
  // Joins the linked islands, then marks the objects and reads the manifolds across the threads.
  void JoinAndMark();
  void ProcessIslands(btSimulationIslandManager::IslandCallback& callback);
  int IslandRoot(int object);
  void Join(int i, int j);
  // Both safe while other threads join; each object's island must be started first.
  int SharedRoot(int object);
  void SharedJoin(int i, int j);
  int IndexOf(const btCollisionObject* o) const;  // -1 when not in this world
  static int IslandOf(const btTypedConstraint& c);  // from the bodies' tags
  int JointIsland(int joint) const;                 // as IslandOf, from the links

  btConstraintSolver& SolverFor(int slot) {
    return slot == 0 ? *m_constraintSolver : *m_extraSolvers[static_cast<std::size_t>(slot - 1)];
  }

  Batches m_batches;
  bool m_islandsFound = false;  // this step's, during the narrowphase
  bool m_linkObjects = false;   // the next bounds pass starts each object's island
  btScalar m_predictStep = 0;   // > 0: bodies still to be predicted, in the bounds pass
  bool m_gravityPending = false;  // gravity still to be added, in the bounds pass
  bool m_activationDone = false;  // this step's, with the integration
  bool m_oneStep = false;          // inside a stepSimulation that takes one step at most
  bool m_sweptKnown = false;       // known in this stepSimulation: no body is swept for fast motion
  bool m_forcesCleared = false;    // by this step's integration
  bool m_motionStatesKnown = false;  // whether any body has one, found by this step's integration
  std::atomic<bool> m_anyMotionState{false};
  btAlignedObjectArray<int> m_islandOf;     // per object: its island's root object, -1 for static or kinematic
  btAlignedObjectArray<int> m_islandIndex;  // per root object: its island's place in the order
  btAlignedObjectArray<int> m_islandStart;  // per island: its first body, then its first manifold
  btAlignedObjectArray<int> m_manifoldStart;
  btAlignedObjectArray<int> m_blockPlace;  // per block of manifolds and island: its count, then its next place
  btAlignedObjectArray<int> m_manifoldIsland;  // per manifold: its island's place, -1 for none
  btAlignedObjectArray<btCollisionObject*> m_islandBodies;
  btAlignedObjectArray<int> m_islandRoot;    // per island: its root object
  btAlignedObjectArray<char> m_islandAwake;  // per island
  btAlignedObjectArray<char> m_state;        // per object: its activation state as the island pass sees it
  btAlignedObjectArray<int> m_pairHome;      // per overlapping pair: its moving body (either), -1 for none
  btAlignedObjectArray<int> m_pairOrder;
  btAlignedObjectArray<char> m_pairBlock;
  int m_pairStarts[StepThreads::kMaxThreads + 1] = {};  // where each thread's pairs begin in m_pairOrder
  btAlignedObjectArray<JointLink> m_jointLinks;  // per joint
  static constexpr int kIslandUnknown = -2;
  btAlignedObjectArray<int> m_jointIsland;  // per joint: JointIsland, as the island pass found it
  btAlignedObjectArray<ManifoldLink> m_manifoldLinks;  // per manifold
  // A manifold's bodies, their places and flags stay while no object comes or goes, no manifold is
  // made or freed and none is moved; then the links' bodies are known without reading them.
  unsigned long long m_objectChanges = 0;
  unsigned long long m_linksObjects = ~0ull, m_linksManifolds = ~0ull;
  bool m_linksKnown = false;  // this step's links were kept from the last
  // Per object: whether an awake body is in the island it roots, found by the marking pass; and
  // whether any body in an island sleeps.
  btAlignedObjectArray<char> m_rootAwake;
  bool m_anySleeping = false;
  // The islands the island pass numbered last, and the count of objects come and gone then.
  btAlignedObjectArray<int> m_keptIslandOf;
  unsigned long long m_islandsObjects = ~0ull;
  // Last step's grouping of manifolds by island holds for its islands (kept when the islands are).
  bool m_manifoldsGrouped = false;
  struct ChunkJoints {
    int first, last;  // islands of its first and last joint, -1 for none
    bool sorted;      // its joints are in islands and in island order
  };
  btAlignedObjectArray<ChunkJoints> m_chunkJoints;  // per chunk of the marking pass
  bool m_jointsInIslandOrder = false;                 // every joint, as the marking pass found them
  std::atomic<bool> m_jointsTouchKinematic{false};
  bool m_manifoldsOneByOne = false;  // a manifold touches a kinematic body or an object of no world
  btAlignedObjectArray<btPersistentManifold*> m_islandManifolds;
  StepThreads m_threads;
  std::function<std::unique_ptr<btConstraintSolver>()> m_makeSolver;
  std::vector<std::unique_ptr<btConstraintSolver>> m_extraSolvers;
  btAlignedObjectArray<btRigidBody*> m_swept;  // this step's bodies swept for fast motion
  btAlignedObjectArray<btVector3> m_boundsLo, m_boundsHi;
  btAlignedObjectArray<btBroadphaseProxy*> m_boundsOf;  // per object: its proxy, none when not updated
  btAlignedObjectArray<char> m_runaway;
  btAlignedObjectArray<char> m_boundsStay;  // per object: its new bounds stay inside its tree leaf
  btAlignedObjectArray<int> m_boundsUpdated;  // the objects whose proxies take new bounds, in order
  btAlignedObjectArray<int> m_boundsMoved;    // those among them that go through the broadphase's update
};

}  // namespace engine::physics_detail
