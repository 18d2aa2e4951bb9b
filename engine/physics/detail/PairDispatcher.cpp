/*
 * Runs Bullet's near callback over the broadphase pairs, in chunks shared between threads when
 * there is more than one, then puts the manifold list into an order that does not depend on thread
 * timing. A visit order set beforehand serves a single pass. While the pass is shared, the
 * overrides that take or give back manifolds and algorithms hold one mutex. The manifold ones also
 * record that the list changed, which decides whether it is reordered at the end.
 */
#include "engine/physics/detail/PairDispatcher.h"

#include "engine/core/Assert.h"
#include "engine/physics/detail/StepThreads.h"

namespace engine::physics_detail {

namespace {

// Pairs per chunk: a contact costs a few microseconds, a chunk should cost far more than handing it over.
constexpr int kPairsPerChunk = 32;

// Holds the mutex for its scope when `on`; otherwise it keeps a null pointer and neither locks nor
// unlocks. Copying is barred because two copies would unlock the same mutex twice.
class MaybeLock {
 public:
  MaybeLock(std::mutex& m, bool on) : m_(on ? &m : nullptr) {
    if (m_) m_->lock();
  }
  ~MaybeLock() {
    if (m_) m_->unlock();
  }
  MaybeLock(const MaybeLock&) = delete;
  MaybeLock& operator=(const MaybeLock&) = delete;

 private:
  std::mutex* m_;
};

}  // namespace

void PairDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                               btDispatcher* dispatcher) {
  visited_ = false;
  // Taken and cleared ahead of the early return below, so that an old permutation cannot index a
  // later pass's pairs.
  const int* order = order_;  // for this pass only
  const int* starts = order ? starts_ : nullptr;
  order_ = nullptr;
  starts_ = nullptr;
  // Sorted or swept passes stay Bullet's own, on this thread.
  if (info.m_deterministicOverlappingPairs || info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE) {
    btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
    return;
  }
  btBroadphasePairArray& pairs = pairCache->getOverlappingPairArray();
  btNearCallback nearCallback = getNearCallback();
  changed_ = false;
  shared_ = threads_ && threads_->count() > 1;
  auto run = [&](int begin, int end, int) {
    if (order) {
      for (int i = begin; i < end; ++i) nearCallback(pairs[order[i]], *this, info);
    } else {
      for (int i = begin; i < end; ++i) nearCallback(pairs[i], *this, info);
    }
    if (visit_ && end > begin) visit_(visitCtx_, &pairs[0], order, begin, end);
  };
  if (shared_ && starts) {
    threads_->ForBlocks(pairs.size(), starts, kPairsPerChunk, run);
  } else if (shared_) {
    threads_->For(pairs.size(), kPairsPerChunk, run);
  } else {
    run(0, pairs.size(), 0);
  }
  shared_ = false;
  visited_ = visit_ != nullptr;
  if (changed_) PutInPairOrder(*pairCache);
}

void PairDispatcher::PutInPairOrder(btOverlappingPairCache& pairCache) {
  ++manifoldChanges_;
  const int n = m_manifoldsPtr.size();
  before_.resize(0);
  for (int i = 0; i < n; ++i) {
    before_.push_back(m_manifoldsPtr[i]);
    // -1 marks a manifold as not yet placed. Bullet finds a manifold's list entry through this
    // index when releasing it, so `place` must keep index and position equal.
    m_manifoldsPtr[i]->m_index1a = -1;
  }
  m_manifoldsPtr.resize(0);
  auto place = [this](btPersistentManifold* m) {
    if (m->m_index1a >= 0) return;  // listed by an earlier pair already
    m->m_index1a = m_manifoldsPtr.size();
    m_manifoldsPtr.push_back(m);
  };
  btBroadphasePairArray& pairs = pairCache.getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    if (!pairs[i].m_algorithm) continue;
    owned_.resize(0);
    pairs[i].m_algorithm->getAllContactManifolds(owned_);
    for (int k = 0; k < owned_.size(); ++k) place(owned_[k]);
  }
  // With M0, M1, M2 before and pairs owning M2 then M0, the loop above lists M2, M0 and this one
  // adds M1.
  for (int i = 0; i < n; ++i) place(before_[i]);
  ZV_ASSERT(m_manifoldsPtr.size() == n, "a pair listed a manifold this dispatcher does not hold");
}

btPersistentManifold* PairDispatcher::getNewManifold(const btCollisionObject* a, const btCollisionObject* b) {
  MaybeLock lock(pools_, shared_);
  changed_ = true;
  ++manifoldChanges_;
  return btCollisionDispatcher::getNewManifold(a, b);
}

void PairDispatcher::releaseManifold(btPersistentManifold* manifold) {
  MaybeLock lock(pools_, shared_);
  changed_ = true;
  ++manifoldChanges_;
  btCollisionDispatcher::releaseManifold(manifold);
}

void* PairDispatcher::allocateCollisionAlgorithm(int size) {
  MaybeLock lock(pools_, shared_);
  return btCollisionDispatcher::allocateCollisionAlgorithm(size);
}

void PairDispatcher::freeCollisionAlgorithm(void* ptr) {
  MaybeLock lock(pools_, shared_);
  btCollisionDispatcher::freeCollisionAlgorithm(ptr);
}

}  // namespace engine::physics_detail
