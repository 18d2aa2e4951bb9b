/*
 * Checks a pool that hands out idle elements last in, first out, creates one when none is idle,
 * and discards those released above its maximum size. Most tests use integer handles from a
 * recorder whose callbacks log each create, take, return and discard, so both the order of the
 * actions and the counts can be compared. The recorder has to outlive its pool, because the pool's
 * destructor still calls the discard action.
 */
#include "engine/scene/ObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Hands out integer handles 1, 2, 3, ... and records every action.
struct PoolRecorder {
  int nextId = 1;
  std::vector<std::string> events;

  // The actions capture this, so the recorder must stay in place while the pool lives. Tests
  // declare it before the pool, which is then destroyed first.
  ObjectPool<int> MakePool(bool collectionCheck = true, int maxSize = 10000) {
    return ObjectPool<int>(
        [this] {
          events.push_back("create " + std::to_string(nextId));
          return nextId++;
        },
        [this](int& h) { events.push_back("take " + std::to_string(h)); },
        [this](int& h) { events.push_back("return " + std::to_string(h)); },
        [this](int& h) { events.push_back("discard " + std::to_string(h)); }, collectionCheck, maxSize);
  }

  // Returns the log and empties it, so each check sees only what happened since the last call.
  // Calls that ignore the result just clear the setup's events.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// Groups the three counts so that one comparison checks them together and a failure prints them
// all.
struct Counts {
  int all, active, inactive;
  bool operator==(const Counts&) const = default;
};

// gtest finds this by argument type, so it has to stay in the namespace of Counts.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{all " << c.all << ", active " << c.active << ", inactive " << c.inactive << "}";
}

Counts CountsOf(const ObjectPool<int>& pool) { return {pool.CountAll(), pool.CountActive(), pool.CountInactive()}; }

TEST(ObjectPoolTest, GetReusesTheMostRecentlyReleasedElement) {
  PoolRecorder rec;
  ObjectPool<int> pool = rec.MakePool();
  // The declarations run in order, so a, b and c are 1, 2 and 3.
  int a = pool.Get(), b = pool.Get(), c = pool.Get();
  pool.Release(a);
  pool.Release(b);
  pool.Release(c);
  EXPECT_EQ(pool.Get(), c);
  EXPECT_EQ(pool.Get(), b);
  EXPECT_EQ(pool.Get(), a);
  EXPECT_EQ(pool.Get(), 4);  // idle stack empty: a new one
  pool.Release(4);
}

TEST(ObjectPoolTest, CountsThroughGetsReleasesAndClears) {
  enum class Op { Get, Release, Clear };
  struct Step {
    Op op;
    Counts after;
  };
  // Release gives back the most recently taken element still out; max size 2.
  const Step steps[] = {
      {Op::Get, {1, 1, 0}},     {Op::Get, {2, 2, 0}},     {Op::Get, {3, 3, 0}},
      {Op::Release, {3, 2, 1}}, {Op::Release, {3, 1, 2}},
      {Op::Release, {2, 0, 2}},  // idle stack full: discarded
      {Op::Get, {2, 1, 1}},     {Op::Get, {2, 2, 0}},     {Op::Get, {3, 3, 0}},
      {Op::Release, {3, 2, 1}}, {Op::Clear, {2, 2, 0}},   {Op::Release, {2, 1, 1}},
      {Op::Release, {2, 0, 2}}, {Op::Clear, {0, 0, 0}},   {Op::Get, {1, 1, 0}},
  };
  PoolRecorder rec;
  ObjectPool<int> pool = rec.MakePool(true, 2);
  std::vector<int> out;
  // The steps share one pool, so each expected count depends on all the steps before it. Clear at
  // {3, 2, 1} drops the idle one and leaves {2, 2, 0}: discarded elements leave the total as well.
  for (size_t i = 0; i < std::size(steps); ++i) {
    switch (steps[i].op) {
      case Op::Get: out.push_back(pool.Get()); break;
      case Op::Release:
        pool.Release(out.back());
        out.pop_back();
        break;
      case Op::Clear: pool.Clear(); break;
    }
    EXPECT_EQ(CountsOf(pool), steps[i].after) << "step " << i;
  }
  for (int h : out) pool.Release(h);
}

TEST(ObjectPoolTest, ActionsRunWhenElementsMove) {
  PoolRecorder rec;
  ObjectPool<int> pool = rec.MakePool();
  int h = pool.Get();
  // A new element passes through create and then take; a reused one, below, only through take.
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"create 1", "take 1"}));
  pool.Release(h);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"return 1"}));
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"take 1"}));
  pool.Release(1);
  pool.Clear();
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"return 1", "discard 1"}));
}

TEST(ObjectPoolTest, WorksWithOnlyACreateAction) {
  ObjectPool<std::unique_ptr<int>> pool([] { return std::make_unique<int>(7); });
  std::unique_ptr<int> p = pool.Get();
  int* address = p.get();
  // The element type can't be copied, so the pool has to move it in and out. The same address
  // afterwards shows that it was kept, not made anew.
  pool.Release(std::move(p));
  EXPECT_EQ(pool.CountInactive(), 1);
  std::unique_ptr<int> again = pool.Get();
  EXPECT_EQ(again.get(), address);
  EXPECT_EQ(*again, 7);
}

TEST(ObjectPoolTest, DoubleRelease) {
  struct Case {
    bool collectionCheck;
    int errors;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.collectionCheck);
    PoolRecorder rec;
    ObjectPool<int> pool = rec.MakePool(c.collectionCheck);
    int a = pool.Get();
    int b = pool.Get();
    pool.Release(a);
    // Drops the events of the first, valid release, so the check below sees only the second.
    rec.Take();

    LogCounter log;
    pool.Release(a);
    EXPECT_EQ(log.Errors(), c.errors);
    if (!c.collectionCheck) continue;  // unchecked, the pool trusts the caller

    EXPECT_TRUE(log.Saw("already in the pool"));
    EXPECT_TRUE(rec.Take().empty());  // no return action for the rejected release
    EXPECT_EQ(CountsOf(pool), (Counts{2, 1, 1}));
    // Still handed out once only.
    EXPECT_EQ(pool.Get(), a);
    // Had the element been stored twice, this would return 1 again instead of creating 3.
    EXPECT_EQ(pool.Get(), 3);
    pool.Release(a);
    pool.Release(b);
    pool.Release(3);
  }
}

TEST(ObjectPoolTest, ReleaseBeyondMaxSizeDiscards) {
  PoolRecorder rec;
  ObjectPool<int> pool = rec.MakePool(true, 2);
  for (int i = 0; i < 4; ++i) pool.Get();
  rec.Take();
  for (int h = 1; h <= 4; ++h) pool.Release(h);
  // The return action runs for every release, even when the pool is full; the discard follows it.
  // Elements 1 and 2 fill the pool, so 3 and 4 go.
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"return 1", "return 2", "return 3", "discard 3", "return 4",
                                                  "discard 4"}));
  EXPECT_EQ(CountsOf(pool), (Counts{2, 0, 2}));
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 1);
  pool.Release(1);
  pool.Release(2);
}

TEST(ObjectPoolTest, ClearDiscardsIdleElementsOnly) {
  PoolRecorder rec;
  ObjectPool<int> pool = rec.MakePool();
  for (int i = 0; i < 3; ++i) pool.Get();
  pool.Release(1);
  pool.Release(3);
  rec.Take();
  pool.Clear();
  std::vector<std::string> discarded = rec.Take();
  // The order in which Clear discards is not fixed by this test, so the events are sorted first.
  std::sort(discarded.begin(), discarded.end());
  EXPECT_EQ(discarded, (std::vector<std::string>{"discard 1", "discard 3"}));
  EXPECT_EQ(CountsOf(pool), (Counts{1, 1, 0}));
  // The element still out comes back as usual.
  pool.Release(2);
  // The cleared pool holds only the 2 just released; creating instead would give 4.
  EXPECT_EQ(pool.Get(), 2);
  pool.Release(2);
}

TEST(ObjectPoolTest, DestructionDiscardsIdleElementsOnly) {
  PoolRecorder rec;
  {
    ObjectPool<int> pool = rec.MakePool();
    pool.Get();
    pool.Get();
    pool.Release(2);
    rec.Take();
  }
  // Element 1 was still out, so it isn't discarded with the pool.
  EXPECT_EQ(rec.Take(), (std::vector<std::string>{"discard 2"}));
}

TEST(ObjectPoolTest, RejectsBadConstruction) {
  struct Case {
    const char* name;
    bool withCreate;
    int maxSize;
  };
  const Case cases[] = {{"no create action", false, 10}, {"zero max size", true, 0}, {"negative max size", true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty in the first case, which stands for a missing create action.
    ObjectPool<int>::CreateAction create;
    if (c.withCreate) create = [] { return 1; };
    // The other three actions are optional, as a test above shows, so the throw comes from the
    // named fault alone. The maximum size has to be at least 1.
    EXPECT_THROW(ObjectPool<int>(create, {}, {}, {}, true, c.maxSize), std::invalid_argument);
  }
}

}  // namespace
}  // namespace engine
