// The step's bounds pass leaves Bullet's tree broadphase exactly as Bullet's own pass does: the same
// leaves, stage lists, stored bounds, counters and pairs, whether objects stay inside their leaves,
// leave them, jump, rest out of the update, join or leave the world, on one thread or several.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/detail/Access.h"

using engine::physics_detail::SolverWorld;

namespace {

btVector3 V(float x, float y, float z) { return {x, y, z}; }

// What a tree broadphase holds, in a form two of them can be compared by.
struct TreeState {
  std::vector<std::vector<int>> stages;  // per stage list: the proxies' ids from its head
  std::vector<std::string> proxies;      // per object: stage, stored bounds and leaf bounds, exactly
  std::vector<std::pair<int, int>> pairs;
  int dynamicLeaves = 0, fixedLeaves = 0, stage = 0;
  unsigned updatesCalled = 0, updatesDone = 0;
  bool linksAgree = true;  // each list's back links mirror its forward links

  bool operator==(const TreeState&) const = default;
};

std::string Bits(const btVector3& v) {
  std::string s;
  for (int i = 0; i < 3; ++i) s += std::to_string(v[i]) + ",";
  return s;
}

TreeState StateOf(btDbvtBroadphase& tree, const btCollisionObjectArray& objects) {
  TreeState s;
  for (int k = 0; k <= btDbvtBroadphase::STAGECOUNT; ++k) {
    s.stages.emplace_back();
    const btDbvtProxy* before = nullptr;
    for (const btDbvtProxy* p = tree.m_stageRoots[k]; p; p = p->links[1]) {
      if (p->links[0] != before) s.linksAgree = false;
      s.stages.back().push_back(p->m_uniqueId);
      before = p;
    }
  }
  for (int i = 0; i < objects.size(); ++i) {
    const auto* p = static_cast<const btDbvtProxy*>(objects[i]->getBroadphaseHandle());
    s.proxies.push_back(std::to_string(p->stage) + " " + Bits(p->m_aabbMin) + Bits(p->m_aabbMax) + " " +
                        Bits(p->leaf->volume.Mins()) + Bits(p->leaf->volume.Maxs()));
  }
  const btBroadphasePairArray& pairs = tree.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) s.pairs.emplace_back(pairs[i].m_pProxy0->m_uniqueId, pairs[i].m_pProxy1->m_uniqueId);
  s.dynamicLeaves = tree.m_sets[0].m_leaves;
  s.fixedLeaves = tree.m_sets[1].m_leaves;
  s.stage = tree.m_stageCurrent;
  s.updatesCalled = tree.m_updates_call;
  s.updatesDone = tree.m_updates_done;
  return s;
}

// Boxes that are moved by hand, in our world or in Bullet's collision world.
class Boxes {
 public:
  Boxes(bool ours, int threads) {
    if (ours) {
      auto world = std::make_unique<SolverWorld>(&dispatcher_, &tree_, &solver_, &config_);
      world->SetSolverMaker([] { return std::make_unique<btSequentialImpulseConstraintSolver>(); });
      world->SetThreadCount(threads);
      world_ = std::move(world);
    } else {
      world_ = std::make_unique<btCollisionWorld>(&dispatcher_, &tree_, &config_);
    }
  }
  ~Boxes() {
    for (auto& o : objects_) {
      if (o) world_->removeCollisionObject(o.get());
    }
  }
  void Add(const btVector3& at) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(&shape_);
    o->setCollisionFlags(0);  // moving, so its pairs count
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world_->addCollisionObject(o.get());
    objects_.push_back(std::move(o));
  }
  void Remove(int k) {
    world_->removeCollisionObject(objects_[static_cast<std::size_t>(k)].get());
    objects_[static_cast<std::size_t>(k)].reset();
  }
  btCollisionObject* At(int k) { return objects_[static_cast<std::size_t>(k)].get(); }
  int size() const { return static_cast<int>(objects_.size()); }
  void Detect() { world_->performDiscreteCollisionDetection(); }
  void UpdateOnlyActive() { world_->setForceUpdateAllAabbs(false); }
  TreeState State() { return StateOf(tree_, world_->getCollisionObjectArray()); }

 private:
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase tree_;
  btSequentialImpulseConstraintSolver solver_;
  btBoxShape shape_{V(0.2f, 0.2f, 0.2f)};
  std::unique_ptr<btCollisionWorld> world_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
};

struct Case {
  const char* name;
  float speed;         // how far a box moves a step, against its leaf's margin of 0.05
  bool someRest;       // every third box is left out of the update for a stretch, then moves again
  bool jump;           // one box jumps far away and back
  bool joinAndLeave;   // a box joins in the middle, another leaves
};

// Positions are a function of the step and the box, so both worlds see the same motion.
void Move(Boxes& boxes, const Case& k, int step) {
  for (int i = 0; i < boxes.size(); ++i) {
    btCollisionObject* o = boxes.At(i);
    if (!o) continue;
    const float t = static_cast<float>(step) * k.speed + static_cast<float>(i);
    btVector3 at = V(0.5f * static_cast<float>(i % 8) + 0.3f * std::sin(t), 0.3f * std::cos(1.3f * t),
                     0.5f * static_cast<float>(i / 8) + 0.2f * std::sin(0.7f * t));
    if (k.jump && i == 5 && step >= 10 && step < 14) at += V(50, 0, 0);
    const bool resting = k.someRest && i % 3 == 0 && step >= 8 && step < 20;
    if (resting) {
      o->setActivationState(ISLAND_SLEEPING);
      continue;
    }
    if (o->getActivationState() == ISLAND_SLEEPING) o->setActivationState(ACTIVE_TAG);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
  }
}

TEST(BroadphaseBoundsTest, LeavesTheTreeAsBulletsOwnPassDoes) {
  const Case cases[] = {
      {"staying inside their leaves", 0.002f, false, false, false},
      {"leaving their leaves", 0.2f, false, false, false},
      {"some staying, some leaving", 0.03f, false, false, false},
      {"some resting out of the update", 0.03f, true, false, false},
      {"one jumping away and back", 0.01f, false, true, false},
      {"joining and leaving", 0.03f, false, false, true},
      {"all of it at once", 0.05f, true, true, true},
  };
  for (const Case& k : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(threads) + " threads");
      Boxes ours(true, threads), theirs(false, 1);
      for (Boxes* b : {&ours, &theirs}) {
        if (k.someRest) b->UpdateOnlyActive();
        for (int i = 0; i < 40; ++i) b->Add(V(0, 0, 0));
      }
      bool sawFixed = false, sawLeafUpdates = false;
      for (int step = 0; step < 30; ++step) {
        for (Boxes* b : {&ours, &theirs}) {
          if (k.joinAndLeave && step == 12) b->Add(V(1, 0, 1));
          if (k.joinAndLeave && step == 16) b->Remove(7);
          Move(*b, k, step);
          b->Detect();
        }
        const TreeState a = ours.State(), b = theirs.State();
        ASSERT_TRUE(a.linksAgree) << "step " << step;
        ASSERT_TRUE(a == b) << "step " << step << ": dynamic leaves " << a.dynamicLeaves << " vs " << b.dynamicLeaves
                            << ", fixed " << a.fixedLeaves << " vs " << b.fixedLeaves << ", updates "
                            << a.updatesCalled << " vs " << b.updatesCalled << ", pairs " << a.pairs.size() << " vs "
                            << b.pairs.size();
        sawFixed = sawFixed || b.fixedLeaves > 0;
        sawLeafUpdates = sawLeafUpdates || b.updatesDone > 0;
        EXPECT_FALSE(b.pairs.empty()) << "step " << step;
      }
      // The scene did what the case is about.
      EXPECT_EQ(sawFixed, k.someRest);
      if (k.speed >= 0.03f) {
        EXPECT_TRUE(sawLeafUpdates);
      }
    }
  }
}

}  // namespace
