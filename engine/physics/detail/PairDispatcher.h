#pragma once
// Narrowphase over the step's threads.
#include <btBulletCollisionCommon.h>

#include <mutex>

namespace engine::physics_detail {

class StepThreads;

// Bullet's dispatcher with its pairs processed across threads. Bullet's pools
// of manifolds and algorithms are not safe to share, so taking from them is
// serialised; when the pass made or freed a manifold, the manifolds are put
// back into the order of the pairs that own them, so that the solver meets
// them in the same order however many threads ran the pass.
class PairDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // None, or one thread: the pass runs on the calling thread, in the same order.
  void SetThreads(StepThreads* threads) { threads_ = threads; }
  // Called on each chunk of pairs once its near callbacks have run, on the thread that ran them, so
  // that a per-pair pass finds the pair's objects in its cache. Only the pass below calls it.
  // `order`, when given, is what the pass went through: pairs[order[begin]] to pairs[order[end - 1]].
  using PairVisitor = void (*)(void* ctx, const btBroadphasePair* pairs, const int* order, int begin, int end);
  void SetPairVisitor(PairVisitor visit, void* ctx) {
    visit_ = visit;
    visitCtx_ = ctx;
  }
  // The order to take the next pass's pairs in (a permutation of them, or none), so that each thread
  // meets the bodies it has just worked on; the order of the near callbacks changes nothing else.
  // With `starts`, thread k's pairs are order[starts[k]] to order[starts[k + 1] - 1].
  void SetPairOrder(const int* order, const int* starts = nullptr) {
    order_ = order;
    starts_ = starts;
  }
  // Whether the last dispatchAllCollisionPairs called the visitor over every pair.
  bool visitedPairs() const { return visited_; }
  // Counts every manifold made or freed and every reordering: while it stays, each manifold keeps its
  // place and its bodies.
  unsigned long long manifoldChanges() const { return manifoldChanges_; }

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;
  btPersistentManifold* getNewManifold(const btCollisionObject* a, const btCollisionObject* b) override;
  void releaseManifold(btPersistentManifold* manifold) override;
  void* allocateCollisionAlgorithm(int size) override;
  void freeCollisionAlgorithm(void* ptr) override;

 private:
  // Manifolds in pair order, then any no pair owns in the order they had.
  void PutInPairOrder(btOverlappingPairCache& pairs);

  StepThreads* threads_ = nullptr;
  PairVisitor visit_ = nullptr;
  const int* order_ = nullptr;
  const int* starts_ = nullptr;
  void* visitCtx_ = nullptr;
  bool visited_ = false;
  bool shared_ = false;   // inside the pair pass: the pools take the lock
  bool changed_ = false;  // the pass made or freed a manifold
  unsigned long long manifoldChanges_ = 0;
  std::mutex pools_;
  btAlignedObjectArray<btPersistentManifold*> before_;
  btManifoldArray owned_;
};

}  // namespace engine::physics_detail
