/*
 * Checks events whose calls are stored as data: a target object, an operation name and an optional
 * argument. Emitter holds the events and Latch records what reaches it, through the names both
 * register in Describe. Invoking runs the stored calls in order and then the listeners added by
 * code. Calls come either from a template loaded from the test assets or are pushed by hand, and
 * copying an object must point its calls at the copy's own parts.
 */
#include <gtest/gtest.h>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

namespace {

// Receiver for the calls, with one operation per argument kind: none, int, string and object. Each
// leaves its trace in a separate member, so a test can tell which calls arrived.
class Latch : public Behaviour {
  ZV_TYPE(Latch, Behaviour)

 public:
  bool open = false;
  int total = 0;
  std::string label;
  GameObject* pointed = nullptr;
  void Open() { open = true; }
  void Add(int n) { total += n; }
  void Rename(std::string s) { label = std::move(s); }
  void Point(GameObject* go) { pointed = go; }
};
ZV_DEFINE_TYPE(Latch)
void Latch::Describe(Fields<Latch>& f) {
  // Stored calls find their operation by these strings, so renaming one breaks the assets and
  // tests that use it.
  f.Method("Open", &Latch::Open).Method("Add", &Latch::Add).Method("Rename", &Latch::Rename);
  f.Method("Point", &Latch::Point);
}

class Emitter : public Behaviour {
  ZV_TYPE(Emitter, Behaviour)

 public:
  SceneEvent<> onFire;
  SceneEvent<int> onCount;
};
ZV_DEFINE_TYPE(Emitter)
void Emitter::Describe(Fields<Emitter>& f) { f.Field("onFire", &Emitter::onFire).Field("onCount", &Emitter::onCount); }

class SceneEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root is global, so the old one is kept and put back for later tests.
    previous = Resources::Root();
    Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
  }
  void TearDown() override { Resources::SetRoot(previous); }
  std::string previous;
  World world;
};

}  // namespace

TEST_F(SceneEventTest, StoredCallsReachTheCopysOwnTargetsWithTheirArguments) {
  const GameObject* tpl = Resources::LoadTemplate("Engine/Events/Doorway");
  ASSERT_NE(tpl, nullptr);
  GameObject* a = Instantiate(tpl);
  GameObject* b = Instantiate(tpl);
  auto* latchA = a->transform()->Find("Door")->gameObject()->GetComponent<Latch>();
  auto* latchB = b->transform()->Find("Door")->gameObject()->GetComponent<Latch>();
  a->GetComponent<Emitter>()->onFire.Invoke();
  EXPECT_TRUE(latchA->open);
  EXPECT_EQ(latchA->total, 3);
  EXPECT_EQ(latchA->label, "opened");
  EXPECT_EQ(latchA->pointed, a->transform()->Find("Frame")->gameObject());
  EXPECT_FALSE(latchB->open);  // the other copy's door is its own
  // A call without a stored argument takes the event's.
  b->GetComponent<Emitter>()->onCount.Invoke(7);
  // The sum is 7, not 10, so the call of 3 made through the first copy did not touch this one.
  EXPECT_EQ(latchB->total, 7);
}

TEST_F(SceneEventTest, ListenersRunAfterStoredCallsAndCanBeRemoved) {
  GameObject* go = world.CreateGameObject("e");
  auto* e = go->AddComponent<Emitter>();
  auto* latch = go->AddComponent<Latch>();
  // The null argument makes the call take the value the event is invoked with.
  e->onCount.calls.push_back({Handle<Object>(latch), "Add", nullptr, {}});
  std::vector<int> seen;
  int id = e->onCount.AddListener([&](int n) { seen.push_back(n * 10 + latch->total); });
  e->onCount.AddListener([&](int n) { seen.push_back(-n); });
  e->onCount.Invoke(2);
  // The stored call adds 2 before the listeners run, so the first one computes 2 * 10 + 2 = 22;
  // had it run earlier it would give 20.
  EXPECT_EQ(seen, (std::vector<int>{22, -2}));
  e->onCount.RemoveListener(id);
  e->onCount.Invoke(1);
  // After the removal just the second listener adds an entry, while the stored call still runs and
  // brings the total to 3.
  EXPECT_EQ(seen, (std::vector<int>{22, -2, -1}));
  EXPECT_EQ(latch->total, 3);
  // Copies take the stored calls, not code's listeners.
  GameObject* copy = Instantiate(go);
  EXPECT_EQ(copy->GetComponent<Emitter>()->onCount.listenerCount(), 0);
  EXPECT_EQ(copy->GetComponent<Emitter>()->onCount.persistentCallCount(), 1);
  copy->GetComponent<Emitter>()->onCount.Invoke(5);
  // The copy's latch counts from 0 although the source stood at 3, and the source stays at 3, so
  // the copied call targets the copy.
  EXPECT_EQ(copy->GetComponent<Latch>()->total, 5);
  EXPECT_EQ(latch->total, 3);
}

TEST_F(SceneEventTest, BadCallsAreLoggedAndTheRestStillRun) {
  GameObject* go = world.CreateGameObject("e");
  auto* e = go->AddComponent<Emitter>();
  auto* latch = go->AddComponent<Latch>();
  GameObject* gone = world.CreateGameObject("gone");
  auto* goneLatch = gone->AddComponent<Latch>();
  e->onFire.calls = {
      {Handle<Object>(latch), "Explode", nullptr, {}},                                   // no such operation
      {Handle<Object>(latch), "Add", std::make_shared<const Json>("three"), {}},         // wrong kind
      {Handle<Object>(latch), "Add", nullptr, {}},                                       // no argument to give
      {Handle<Object>(goneLatch), "Open", nullptr, {}},                                  // destroyed below
      {Handle<Object>(latch), "Open", nullptr, {}},
  };
  Destroy(gone);
  // Destruction takes effect at the end of a frame, so one has to run before the target is really
  // gone.
  world.Frame(0.02f);
  // Counting starts here, leaving out anything logged during the setup. The four bad calls must
  // give four lines in total, three errors and one warning.
  LogCounter log;
  e->onFire.Invoke();
  EXPECT_TRUE(latch->open);
  EXPECT_EQ(log.Count(LogType::Error), 3);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("Latch has no operation \"Explode\""));
}

TEST_F(SceneEventTest, PrintingWritesTheCallsBack) {
  const GameObject* tpl = Resources::LoadTemplate("Engine/Events/Doorway");
  auto j = nlohmann::ordered_json::parse(DescribeObject(tpl));
  auto& calls = j["components"][0]["onFire"];
  ASSERT_EQ(calls.size(), 4u);
  // A reference to a component is written as the object's path, a colon and the type; one to an
  // object is the path alone.
  EXPECT_EQ(calls[0]["target"]["ref"], "Door:Latch");
  EXPECT_EQ(calls[1]["argument"], 3);
  EXPECT_EQ(calls[3]["argument"]["ref"], "Frame");
}
