/*
 * Drives the scene graph through gtest and checks what its objects do over time. The fixture gives
 * each test a new World, and Recorder components write strings such as "a.Start" to an event log
 * that lives outside the fixture. A test builds a small hierarchy, changes it, steps time with
 * World::Frame, then compares the log, the handles or the poses with what it expects. Activation
 * calls reach the log at once, while Start and destruction wait for a frame, so the place of each
 * Frame call is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/Recorder.h"

using namespace engine;
using zvtest::Events;
using zvtest::EventsWith;
using zvtest::Linker;
using zvtest::Recorder;

namespace {

// Records in Awake whether its reference was already set.
class AwakeChecker : public Behaviour {
  ZV_TYPE(AwakeChecker, Behaviour)

 public:
  // The one field passed to Describe below. The copy test relies on it being carried over and
  // pointed at the copied peer.
  Handle<Recorder> other;
  bool sawOther = false;

 protected:
  // The handle is tested before it is read, so an unset reference gives false and not a crash.
  // Comparing the tag as well means that a Recorder still holding its default tag "r" counts as
  // not ready.
  void Awake() override { sawOther = other && other->tag == "peer"; }
};

ZV_DEFINE_TYPE(AwakeChecker)
void AwakeChecker::Describe(Fields<AwakeChecker>& f) { f.Field("other", &AwakeChecker::other); }

class SceneTest : public ::testing::Test {
 protected:
  // The log is shared between tests, so events left by an earlier one would otherwise show up in
  // comparisons of the whole list.
  void SetUp() override { zvtest::ClearEvents(); }
  World world;
};

// The tag is set only after AddComponent returns. On an active object Awake and OnEnable have run
// by then and were logged as "r."; on an inactive one no call has been made yet, so all later
// events carry the given tag.
Recorder* AddRecorder(GameObject* go, const std::string& tag) {
  auto* r = go->AddComponent<Recorder>();
  r->tag = tag;
  return r;
}

}  // namespace

// Follows one component from creation to destruction and checks both the order of its calls and
// that Start is not repeated.
TEST_F(SceneTest, LifeCycleRunsAwakeEnableStartOnceThenDisableDestroy) {
  GameObject* go = world.CreateGameObject("a");
  auto* r = go->AddComponent<Recorder>();
  // The tag is set after Awake and OnEnable ran with the default.
  EXPECT_EQ(Events(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  r->tag = "a";
  zvtest::ClearEvents();
  world.Frame(0.02f);
  // A second frame would expose a Start that runs once per frame instead of once per component.
  world.Frame(0.02f);
  EXPECT_EQ(EventsWith("a."), (std::vector<std::string>{"a.Start"}));
  // Switching off and on again calls OnDisable and OnEnable but neither a second Awake nor a
  // second Start.
  go->SetActive(false);
  go->SetActive(true);
  // Only marks the object; the frame that follows adds OnDisable and then OnDestroy.
  Destroy(go);
  world.Frame(0.02f);
  EXPECT_EQ(EventsWith("a."), (std::vector<std::string>{"a.Start", "a.OnDisable", "a.OnEnable", "a.OnDisable",
                                                          "a.OnDestroy"}));
}

TEST_F(SceneTest, InactiveObjectAwakesOnlyWhenFirstActivated) {
  GameObject* parent = world.CreateGameObject("p");
  parent->SetActive(false);
  // The child's own flag stays on, yet it is inactive in the hierarchy because its parent is off.
  // Adding a component here therefore wakes nothing.
  GameObject* child = world.CreateGameObject("c", parent->transform());
  AddRecorder(child, "c");
  auto* r = child->GetComponent<Recorder>();
  r->tag = "c";
  world.Frame(0.02f);
  EXPECT_TRUE(EventsWith("c.").empty());
  EXPECT_FALSE(child->activeInHierarchy());
  // Activating the parent is what wakes the child for the first time. Awake and OnEnable come
  // before Start, and all three carry "c" because the tag was set while the child slept.
  parent->SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(EventsWith("c."), (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start"}));
  // Destroying an object that never woke calls no OnDestroy.
  zvtest::ClearEvents();
  GameObject* sleeper = world.CreateGameObject("s");
  // Must come before AddComponent: on an active object the component would wake inside that call,
  // and OnDestroy would then be due.
  sleeper->SetActive(false);
  Recorder* sr = sleeper->AddComponent<Recorder>();
  sr->tag = "s";
  Destroy(sleeper);
  world.Frame(0.02f);
  EXPECT_TRUE(EventsWith("s.").empty());
}

// Awake depends on the object being active, while OnEnable, Start and the frame calls also need
// the behaviour to be enabled.
TEST_F(SceneTest, DisabledBehaviourGetsNoCallsButStillAwakes) {
  GameObject* go = world.CreateGameObject("a");
  go->SetActive(false);
  auto* r = go->AddComponent<Recorder>();
  r->tag = "d";
  r->logFrames = true;
  // Disabled while the object is still inactive, so that the activation below meets a behaviour
  // that is already off.
  r->SetEnabled(false);
  go->SetActive(true);
  world.Frame(0.02f);
  EXPECT_EQ(EventsWith("d."), (std::vector<std::string>{"d.Awake"}));
  r->SetEnabled(true);
  world.Frame(0.02f);
  // The list is cumulative: Awake is left from the activation, the rest comes from enabling and
  // the single frame after it. Start runs ahead of the first FixedUpdate.
  EXPECT_EQ(EventsWith("d."), (std::vector<std::string>{"d.Awake", "d.OnEnable", "d.Start", "d.FixedUpdate",
                                                          "d.Update", "d.LateUpdate"}));
}

TEST_F(SceneTest, LookupsSearchSelfThenChildrenDepthFirstAndParentsUpward) {
  // root
  //  ├─ a (inactive)
  //  │   └─ a1
  //  └─ b
  //      └─ b1
  GameObject* root = world.CreateGameObject("root");
  GameObject* a = world.CreateGameObject("a", root->transform());
  GameObject* a1 = world.CreateGameObject("a1", a->transform());
  GameObject* b = world.CreateGameObject("b", root->transform());
  GameObject* b1 = world.CreateGameObject("b1", b->transform());
  // Only a is switched off. a1 keeps its own flag but is inactive through its parent, so searches
  // that skip inactive objects miss the whole branch.
  a->SetActive(false);
  Recorder* ra1 = AddRecorder(a1, "a1");
  Recorder* rb = AddRecorder(b, "b");
  Recorder* rb1 = AddRecorder(b1, "b1");

  // The root has no Recorder yet; it would otherwise be the first match, since the search begins
  // with the object itself.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), rb);
  // With inactive objects included, depth-first order reaches a1 through a before it gets to b.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), ra1);
  std::vector<Recorder*> active, all;
  root->GetComponentsInChildren(active);
  root->GetComponentsInChildren(all, true);
  EXPECT_EQ(active, (std::vector<Recorder*>{rb, rb1}));
  EXPECT_EQ(all, (std::vector<Recorder*>{ra1, rb, rb1}));

  EXPECT_EQ(b1->GetComponentInParent<Recorder>(), rb1);
  // Added only now, so that it could not answer the downward searches above.
  Recorder* rroot = AddRecorder(root, "root");
  EXPECT_EQ(a1->GetComponentInParent<Recorder>(true), ra1);
  // Without inactive ones, the inactive a1 and a are passed over.
  EXPECT_EQ(a1->GetComponentInParent<Recorder>(), rroot);
  // The path is relative to the transform it is called on and names one child per segment. A
  // segment without a match gives null.
  EXPECT_EQ(root->transform()->Find("b/b1"), b1->transform());
  EXPECT_EQ(root->transform()->Find("b/missing"), nullptr);
}

TEST_F(SceneTest, DestroyIsDeferredToTheEndOfTheFrameThenHandlesReadNone) {
  GameObject* parent = world.CreateGameObject("p");
  GameObject* child = world.CreateGameObject("c", parent->transform());
  Recorder* r = AddRecorder(child, "c");
  // Handles to the parent, the child and the child's component show that destroying the parent
  // takes the whole subtree with it.
  Handle<GameObject> hp(parent), hc(child);
  Handle<Recorder> hr(r);

  Destroy(parent);
  Destroy(parent);  // twice is harmless
  // Both calls have returned, but nothing is gone before the frame ends, so the handles still
  // resolve.
  EXPECT_TRUE(hp);
  EXPECT_EQ(hc->name(), "c");  // still answers this frame
  world.Frame(0.02f);
  EXPECT_FALSE(hp);
  EXPECT_FALSE(hc);
  EXPECT_FALSE(hr);
  EXPECT_EQ(hr.get(), nullptr);
  EXPECT_TRUE(world.activeScene()->roots().empty());
}

TEST_F(SceneTest, DestroyingOneComponentKeepsItsObject) {
  GameObject* go = world.CreateGameObject("a");
  Recorder* r = AddRecorder(go, "x");
  Handle<Recorder> hr(r);
  Destroy(r);
  // Until the frame ends the component is still attached and lookups still find it.
  EXPECT_EQ(go->GetComponent<Recorder>(), r);
  world.Frame(0.02f);
  EXPECT_FALSE(hr);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(EventsWith("x.").back(), "x.OnDestroy");
}

TEST_F(SceneTest, DestroyingATransformIsRefused) {
  GameObject* go = world.CreateGameObject("a");
  // Created before the call under test so that the error it logs is counted.
  LogCounter log;
  Destroy(go->transform());
  world.Frame(0.02f);
  EXPECT_EQ(log.Count(LogType::Error), 1);
  // The transform is still there after a full frame, so the request was dropped and not merely
  // postponed.
  EXPECT_EQ(go->transform()->gameObject(), go);
}

TEST_F(SceneTest, SetParentKeepsTheWorldPoseUnlessAskedNot) {
  GameObject* p = world.CreateGameObject("p");
  p->transform()->SetPosition({1, 2, 3});
  p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  p->transform()->SetLocalScale({2, 2, 2});
  GameObject* c = world.CreateGameObject("c");
  c->transform()->SetPosition({5, 0, 0});

  // Keeping the world pose means solving for local values. The offset (4,-2,-3) from the parent,
  // turned back by 90° and halved, gives local (1.5,-1,2), and a local scale of 0.5 keeps the
  // world scale at 1.
  c->transform()->SetParent(p->transform());
  Vector3 w = c->transform()->position();
  EXPECT_NEAR(w.x, 5, 1e-4);
  EXPECT_NEAR(w.y, 0, 1e-4);
  EXPECT_NEAR(w.z, 0, 1e-4);
  EXPECT_NEAR(c->transform()->lossyScale().x, 1, 1e-5);

  GameObject* d = world.CreateGameObject("d");
  d->transform()->SetLocalPosition({0, 0, 1});
  d->transform()->SetParent(p->transform(), false);
  // Local (0,0,1) scaled by 2 and turned 90° about Y is +2 X from the parent.
  Vector3 dw = d->transform()->position();
  // The parent sits at (1,2,3), so 2 more along X gives (3,2,3).
  EXPECT_NEAR(dw.x, 3, 1e-4);
  EXPECT_NEAR(dw.z, 3, 1e-4);
  EXPECT_EQ(p->transform()->childCount(), 2);
  // Children keep the order in which they were attached: c has index 0 and d index 1.
  EXPECT_EQ(p->transform()->GetChild(1), d->transform());
}

TEST_F(SceneTest, ParentingUnderADescendantIsRefused) {
  GameObject* a = world.CreateGameObject("a");
  GameObject* b = world.CreateGameObject("b", a->transform());
  LogCounter log;
  // Accepting this would make a and b each other's parent, a loop that no walk up to the root
  // could leave. The call logs one error and a stays a root.
  a->transform()->SetParent(b->transform());
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(a->transform()->parent(), nullptr);
}

TEST_F(SceneTest, DeactivatingAParentDisablesOnlyChildrenThatWereActive) {
  GameObject* p = world.CreateGameObject("p");
  GameObject* on = world.CreateGameObject("on", p->transform());
  GameObject* off = world.CreateGameObject("off", p->transform());
  off->SetActive(false);
  AddRecorder(on, "on")->tag = "on";
  AddRecorder(off, "off")->tag = "off";
  // Drops the "r.Awake" and "r.OnEnable" that the active child logged before it had its tag. The
  // whole log can then be compared, which would also reveal an event from the other child.
  zvtest::ClearEvents();
  p->SetActive(false);
  p->SetActive(true);
  EXPECT_EQ(Events(), (std::vector<std::string>{"on.OnDisable", "on.OnEnable"}));
}

TEST_F(SceneTest, CopyingATemplateRemapsInnerReferencesAndKeepsOuterOnes) {
  GameObject* outside = world.CreateGameObject("outside");
  // Templates are built by hand and owned by a unique_ptr, not created through the world.
  auto tpl = std::make_unique<GameObject>("Enemy");
  auto body = std::make_unique<GameObject>("Body");
  GameObject* bodyRaw = body.get();
  // AddComponentUnstarted attaches the component without running its life cycle.
  Recorder* rec = bodyRaw->AddComponentUnstarted(std::make_unique<Recorder>()) ? bodyRaw->GetComponent<Recorder>()
                                                                                : nullptr;
  rec->tag = "tpl";
  // Ownership of the body moves into the template's tree, so from here on it is reached through
  // bodyRaw.
  tpl->transform()->AdoptChild(std::move(body));
  auto* link = static_cast<Linker*>(tpl->AddComponentUnstarted(std::make_unique<Linker>()));
  link->target = bodyRaw;
  link->recorder = rec;
  // One handle points inside the template and one outside it, so a single copy covers both rules:
  // the first must move to the copied body, the second must stay as it is.
  link->transforms = {Handle<Transform>(bodyRaw->transform()), Handle<Transform>(outside->transform())};
  link->value = 7;
  // Differs from the position passed to Instantiate, which has to win: the copy ends at (1,0,0),
  // not at z = 5.
  tpl->transform()->SetLocalPosition({0, 0, 5});

  zvtest::ClearEvents();
  GameObject* copy = Instantiate(tpl.get(), Vector3{1, 0, 0}, Quaternion::identity());
  ASSERT_NE(copy, nullptr);
  auto* cl = copy->GetComponent<Linker>();
  GameObject* copyBody = copy->transform()->Find("Body")->gameObject();
  EXPECT_NE(copyBody, bodyRaw);
  EXPECT_EQ(cl->target.get(), copyBody);
  EXPECT_EQ(cl->recorder.get(), copyBody->GetComponent<Recorder>());
  EXPECT_EQ(cl->recorder->tag, "tpl");
  ASSERT_EQ(cl->transforms.size(), 2u);
  EXPECT_EQ(cl->transforms[0].get(), copyBody->transform());
  EXPECT_EQ(cl->transforms[1].get(), outside->transform());
  EXPECT_EQ(cl->value, 7);
  EXPECT_EQ(copy->transform()->position(), Vector3(1, 0, 0));
  // The template itself is untouched and never woke.
  EXPECT_EQ(link->target.get(), bodyRaw);
  // The prefix "tpl." shows that the copied tag was in place before the copy's Awake; otherwise
  // the event would read "r.Awake".
  EXPECT_EQ(EventsWith("tpl."), (std::vector<std::string>{"tpl.Awake", "tpl.OnEnable"}));
}

TEST_F(SceneTest, CopiesSetEveryFieldBeforeTheFirstAwake) {
  GameObject* src = world.CreateGameObject("src");
  // Keeps the checker and its peer asleep while the reference between them is being set up.
  src->SetActive(false);
  auto* checker = src->AddComponent<AwakeChecker>();
  GameObject* peer = world.CreateGameObject("peer", src->transform());
  checker->other = AddRecorder(peer, "peer");
  peer->GetComponent<Recorder>()->tag = "peer";
  src->SetActive(true);
  EXPECT_TRUE(checker->sawOther);  // set before activation, so trivially seen
  // The copy's checker is the first component to wake, before the child it refers to exists in the world.
  GameObject* copy = Instantiate(src);
  auto* cc = copy->GetComponent<AwakeChecker>();
  // Awake assigns the flag whatever it held before, so a true carried over from the source could
  // not hide a missing reference.
  EXPECT_TRUE(cc->sawOther);
  EXPECT_EQ(cc->other.get(), copy->transform()->GetChild(0)->gameObject()->GetComponent<Recorder>());
}

TEST_F(SceneTest, CopyUnderAParentUsesTheTemplatePoseAsLocalValues) {
  GameObject* parent = world.CreateGameObject("parent");
  parent->transform()->SetPosition({10, 0, 0});
  auto tpl = std::make_unique<GameObject>("T");
  tpl->transform()->SetLocalPosition({0, 1, 0});
  // The template's (0,1,0) is taken as local, so under a parent at (10,0,0) the world position is
  // (10,1,0).
  GameObject* copy = Instantiate(tpl.get(), parent->transform());
  EXPECT_EQ(copy->transform()->localPosition(), Vector3(0, 1, 0));
  EXPECT_EQ(copy->transform()->position(), Vector3(10, 1, 0));
  // With true the same pose is read as a world pose, and the parent's offset does not show in the
  // result.
  GameObject* kept = Instantiate(tpl.get(), parent->transform(), true);
  EXPECT_EQ(kept->transform()->position(), Vector3(0, 1, 0));
}

TEST_F(SceneTest, DestroyingATemplateIsRefused) {
  auto tpl = std::make_unique<GameObject>("T");
  LogCounter log;
  // The unique_ptr still owns the template and frees it at the end of the test, so the world must
  // not delete it too.
  Destroy(tpl.get());
  world.Frame(0.02f);
  EXPECT_EQ(log.Count(LogType::Error), 1);
}

// The answer is kept between changes; every kind of change must reach it.
TEST_F(SceneTest, ActiveInHierarchyFollowsEveryActivationAndParentChange) {
  GameObject* a = world.CreateGameObject("a");
  GameObject* b = world.CreateGameObject("b", a->transform());
  GameObject* c = world.CreateGameObject("c", b->transform());
  GameObject* off = world.CreateGameObject("off");
  off->SetActive(false);
  // One change with the activity expected of b and c after it. The steps build on each other, so
  // their order matters: "that object switched on" affects c only because the step before moved it
  // there.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool b, c;
  };
  const Step steps[] = {
      {"all on", [] {}, true, true},
      {"grandparent off", [&] { a->SetActive(false); }, false, false},
      {"grandparent on", [&] { a->SetActive(true); }, true, true},
      {"middle off", [&] { b->SetActive(false); }, false, false},
      {"leaf moved out to the root", [&] { c->transform()->SetParent(nullptr); }, false, true},
      {"leaf moved under an inactive object", [&] { c->transform()->SetParent(off->transform()); }, false, false},
      {"that object switched on", [&] { off->SetActive(true); }, false, true},
      {"middle on, leaf back under it", [&] { b->SetActive(true); c->transform()->SetParent(b->transform()); }, true, true},
      {"middle moved under an inactive object", [&] { off->SetActive(false); b->transform()->SetParent(off->transform()); }, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // Checked before any frame runs, because a change must update the kept answer at once. The
    // check after the frame makes sure that the frame does not disturb it.
    EXPECT_EQ(b->activeInHierarchy(), s.b);
    EXPECT_EQ(c->activeInHierarchy(), s.c);
    world.Frame(0.02f);
    EXPECT_EQ(c->activeInHierarchy(), s.c);
  }
}
