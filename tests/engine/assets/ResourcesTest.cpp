/*
 * Checks how JSON prefabs, data tables and scenes become engine objects, and what is logged when a
 * file is missing or wrong. Tests point the global resources root at a folder, load by a path
 * without extension and compare the resulting objects with what the file holds. Failures are
 * judged by the log lines a LogCounter sees, Awake and Start calls by the shared event list. The
 * last test generates its own files to try the depth limits.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/OverlayAssets.h"
#include "support/Recorder.h"

using namespace engine;
using zvtest::Linker;
using zvtest::Recorder;
using zvtest::TestTable;

namespace {

// The resources root and the event list are global, so SetUp saves the one and clears the other;
// otherwise a test would depend on those run before it. The world is a member, so it exists before
// SetUp and is destroyed after TearDown, when the old root is already back.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot = Resources::Root();
    Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
    zvtest::ClearEvents();
  }
  void TearDown() override { Resources::SetRoot(previousRoot); }
  std::string previousRoot;
  World world;
};

}  // namespace

TEST_F(ResourcesTest, PrefabReferencesInsideTheFileResolveToItsObjects) {
  const GameObject* tpl = Resources::LoadTemplate("Engine/Rigs/Dummy");
  ASSERT_NE(tpl, nullptr);
  auto* link = tpl->GetComponent<Linker>();
  const Transform* head = tpl->transform()->Find("Physics/Head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(link->target.get(), head->gameObject());
  EXPECT_EQ(link->recorder.get(), head->gameObject()->GetComponent<Recorder>());
  ASSERT_EQ(link->transforms.size(), 3u);
  EXPECT_EQ(link->transforms[0].get(), tpl->transform());
  EXPECT_EQ(link->transforms[2].get(), head);
  // Euler degrees in the file, the engine's order.
  EXPECT_NEAR(Quaternion::Angle(head->localRotation(), Quaternion::Euler(0, 90, 0)), 0, 1e-3);
  EXPECT_EQ(head->localScale(), Vector3(2, 2, 2));
  // A template never wakes.
  EXPECT_TRUE(zvtest::Events().empty());
}

TEST_F(ResourcesTest, LoadGivesTheComponentOfTheWantedTypeOrNone) {
  EXPECT_NE(Resources::Load<Linker>("Engine/Rigs/Dummy"), nullptr);
  EXPECT_NE(Resources::Load<GameObject>("Engine/Rigs/Dummy"), nullptr);
  LogCounter log;
  EXPECT_EQ(Resources::Load<Recorder>("Engine/Rigs/Dummy"), nullptr);  // only on a child
  EXPECT_EQ(Resources::Load<TestTable>("Engine/Rigs/Dummy"), nullptr);
  EXPECT_EQ(log.Count(LogType::Error), 2);
  EXPECT_TRUE(log.Saw("is not a TestTable"));
}

TEST_F(ResourcesTest, CopiesOfALoadedTemplatePointAtTheirOwnParts) {
  const GameObject* tpl = Resources::LoadTemplate("Engine/Rigs/Dummy");
  GameObject* a = Instantiate(tpl, Vector3{0, 0, 0}, Quaternion::identity());
  GameObject* b = Instantiate(tpl, Vector3{3, 0, 0}, Quaternion::identity());
  auto* la = a->GetComponent<Linker>();
  auto* lb = b->GetComponent<Linker>();
  EXPECT_EQ(la->target.get(), a->transform()->Find("Physics/Head")->gameObject());
  EXPECT_EQ(lb->target.get(), b->transform()->Find("Physics/Head")->gameObject());
  // Had the references been copied as they stood, both copies would share the template's Head
  // recorder. Instantiate has to map a reference inside the template to the matching part of the
  // copy.
  EXPECT_NE(la->recorder.get(), lb->recorder.get());
  EXPECT_EQ(lb->recorder->tag, "head");
  // One Awake per copy and none for the template, hence two.
  EXPECT_EQ(zvtest::EventsWith("head.Awake").size(), 2u);
  EXPECT_NEAR(b->transform()->Find("Physics/Head")->position().x, 3, 1e-5);
}

TEST_F(ResourcesTest, NestedTemplatesTakeOverridesAddedPartsAndOuterReferences) {
  const GameObject* squad = Resources::LoadTemplate("Engine/Rigs/Squad");
  ASSERT_NE(squad, nullptr);
  // First is the plain instance and Second the one with changes, so First shows that overrides
  // stay with the instance they were written for.
  const Transform* first = squad->transform()->Find("First");
  const Transform* second = squad->transform()->Find("Second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->localPosition(), Vector3(-1, 0, 0));
  auto* firstHead = first->Find("Physics/Head")->gameObject()->GetComponent<Recorder>();
  auto* secondHead = second->Find("Physics/Head")->gameObject()->GetComponent<Recorder>();
  EXPECT_EQ(firstHead->tag, "head");
  EXPECT_EQ(secondHead->tag, "second head");
  EXPECT_EQ(second->gameObject()->GetComponent<Linker>()->value, 2);
  EXPECT_EQ(first->gameObject()->GetComponent<Linker>()->value, 1);
  // Each instance's inner references point into that instance.
  EXPECT_EQ(second->gameObject()->GetComponent<Linker>()->recorder.get(), secondHead);
  EXPECT_EQ(first->gameObject()->GetComponent<Linker>()->recorder.get(), firstHead);
  // The Linker on the outer root refers to a component inside the nested instance, so the nested
  // parts must exist before outer references are resolved.
  EXPECT_EQ(squad->GetComponent<Linker>()->recorder.get(), secondHead);
  EXPECT_NE(second->Find("Hat"), nullptr);
  EXPECT_EQ(second->gameObject()->GetComponent<Recorder>()->tag, "extra");
  // The inner template itself is unchanged.
  EXPECT_EQ(Resources::LoadTemplate("Engine/Rigs/Dummy")->transform()->Find("Physics/Head")->gameObject()
                ->GetComponent<Recorder>()->tag,
            "head");
}

TEST_F(ResourcesTest, BadValuesAreErrorsNamingFileObjectAndKeyAndTheRestLoads) {
  LogCounter log;
  const GameObject* bad = Resources::LoadTemplate("Engine/Rigs/BadKeys");
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(log.Saw("assets/Engine/Rigs/BadKeys.json, object Arm, component Recorder, key tag: expected a text"));
  EXPECT_TRUE(log.Saw("assets/Engine/Rigs/BadKeys.json, object Arm, component Recorder, key colour: unknown key"));
  EXPECT_TRUE(log.Saw("unknown component type \"NoSuchComponent\""));
  EXPECT_TRUE(log.Saw("reference \"Nowhere:Recorder\" names nothing in the file"));
  // The four messages above account for the whole count, so one bad entry gives one error and no
  // follow-up errors.
  EXPECT_EQ(log.Count(LogType::Error), 4);
  const GameObject* arm = bad->transform()->Find("Arm")->gameObject();
  EXPECT_EQ(arm->GetComponent<Recorder>()->tag, "r");  // kept its default
  EXPECT_EQ(arm->GetComponent<Linker>()->value, 9);
  EXPECT_FALSE(arm->GetComponent<Linker>()->recorder);
}

TEST_F(ResourcesTest, MissingBrokenAndUnknownAssetsGiveNoneWithOneLogLine) {
  struct Case {
    const char* path;
    LogType type;
    const char* text;
    int linesWhenAskedTwice;  // failed loads are remembered; a refused path is refused again
  };
  const Case cases[] = {
      {"Engine/Rigs/Nothing", LogType::Warning, "asset not found: Engine/Rigs/Nothing", 1},
      {"Engine/Rigs/Broken", LogType::Error, "is not valid JSON", 1},
      {"Engine/Tables/WrongKind", LogType::Error, "unknown asset kind \"NoSuchAsset\"", 1},
      {"../../CMakeLists", LogType::Error, "not below the resources root", 2},
  };
  // A fresh LogCounter per row makes the counts per path. The second request adds to the same
  // counter: Nothing stays at 1 because the failure is remembered, while the path that climbs out
  // of the root goes from 1 to 2.
  for (const Case& c : cases) {
    LogCounter log;
    EXPECT_EQ(Resources::LoadCandidates(c.path).size(), 0u) << c.path;
    EXPECT_EQ(log.Count(c.type), 1) << c.path;
    EXPECT_TRUE(log.Saw(c.text)) << c.path << ": " << log.Last();
    EXPECT_EQ(Resources::LoadCandidates(c.path).size(), 0u) << c.path;
    EXPECT_EQ(log.Count(c.type), c.linesWhenAskedTwice) << c.path;
  }
  LogCounter log;
  // A prefab that names a missing asset still loads: the reference stays empty, the other field is
  // read, and the log names the asset that was asked for.
  auto* u = Resources::Load<Linker>("Engine/Rigs/UsesMissing");
  ASSERT_NE(u, nullptr);
  EXPECT_FALSE(u->target);
  EXPECT_EQ(u->value, 4);
  EXPECT_TRUE(log.Saw("asset not found: Engine/Rigs/DoesNotExist"));
}

TEST_F(ResourcesTest, DataAssetFieldsReadEveryKindAndMissingKeysKeepDefaults) {
  auto* t = Resources::Load<TestTable>("Engine/Tables/Full");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name(), "Full");
  EXPECT_EQ(t->count, 12);
  EXPECT_FLOAT_EQ(t->rate, 0.25f);
  EXPECT_FALSE(t->flag);
  EXPECT_EQ(t->title, "満員");
  EXPECT_EQ(t->tint, Color(1, 0, 0, 0.5f));
  EXPECT_EQ(t->offset, Vector3(1, 2, 3));
  EXPECT_EQ(t->fruit, zvtest::Fruit::Plum);
  EXPECT_EQ(t->names, (std::vector<std::string>{"a", "b"}));
  // An optional list has two empty states: a key with an empty list gives a value of size 0, an
  // absent key gives no value, which Sparse checks below.
  ASSERT_TRUE(t->excluded.has_value());
  EXPECT_TRUE(t->excluded->empty());
  EXPECT_EQ(t->prefab.get(), Resources::LoadTemplate("Engine/Rigs/Dummy"));
  ASSERT_EQ(t->entries.size(), 2u);
  EXPECT_EQ(t->entries[0].fruit, zvtest::Fruit::Apple);
  EXPECT_EQ(t->entries[0].prefab, nullptr);  // Dummy's root has no Recorder
  EXPECT_EQ(t->entries[1].label, "second");
  EXPECT_EQ(t->entries[1].fruit, zvtest::Fruit::Pear);
  EXPECT_EQ(t->main.fruit, zvtest::Fruit::Pear);

  auto* s = Resources::Load<TestTable>("Engine/Tables/Sparse");
  ASSERT_NE(s, nullptr);
  TestTable fresh;
  EXPECT_EQ(s->count, fresh.count);
  EXPECT_EQ(s->tint, fresh.tint);
  EXPECT_FALSE(s->excluded.has_value());  // absent, not empty
}

TEST_F(ResourcesTest, UnusedAssetsUnloadWhileReferencedOnesStay) {
  // The Handle is what counts as a use; the two loads below drop their results, so nothing holds
  // them.
  Handle<TestTable> keep = Resources::Load<TestTable>("Engine/Tables/Full");  // refers to Dummy
  Resources::Load<TestTable>("Engine/Tables/Sparse");
  Resources::LoadTemplate("Engine/Rigs/Squad");
  ASSERT_GE(Resources::LoadedCount(), 4u);
  Resources::UnloadUnusedAssets();
  EXPECT_TRUE(keep);
  EXPECT_EQ(Resources::LoadedCount(), 2u);  // the table and the template it names
  EXPECT_FALSE(Resources::PathOf(keep->prefab.get()).empty());
  // With the last handle gone the table is unused, and the template it alone referred to must go
  // in the same pass, not one call later.
  keep.reset();
  Resources::UnloadUnusedAssets();
  EXPECT_EQ(Resources::LoadedCount(), 0u);
}

TEST_F(ResourcesTest, ScenesLoadWithReferencesAcrossRootsAndSurviveABrokenPart) {
  LogCounter log;
  Scene* s = SceneManager::LoadScene("Engine/Scenes/Lab");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name(), "Lab");
  EXPECT_EQ(world.activeScene(), s);
  ASSERT_EQ(s->roots().size(), 4u);
  GameObject* hub = s->roots()[1].get();
  GameObject* dummy = s->roots()[2].get();
  EXPECT_TRUE(dummy->IsLive());
  // The target lies under a root that comes later in the list, so the reference cannot be settled
  // while only the hub's own root has been built.
  EXPECT_EQ(hub->GetComponent<Linker>()->target.get(), dummy->transform()->Find("Physics/Head")->gameObject());
  EXPECT_EQ(dummy->transform()->position(), Vector3(0, 0, 5));
  EXPECT_EQ(zvtest::EventsWith("head.Awake").size(), 1u);
  EXPECT_TRUE(log.Saw("nested template \"Engine/Rigs/Broken\" is missing"));
  world.Frame(0.02f);
  EXPECT_EQ(zvtest::EventsWith("head.Start").size(), 1u);

  // Single mode replaces the scene; additive adds one and keeps the active one.
  Scene* again = SceneManager::LoadScene("Engine/Scenes/Lab", LoadSceneMode::Single);
  // The first scene is gone from here on, and with it s, hub and dummy, which the rest of the test
  // leaves alone.
  EXPECT_EQ(world.scenes().size(), 1u);
  Scene* extra = SceneManager::LoadScene("Engine/Scenes/Lab", LoadSceneMode::Additive, true);
  EXPECT_EQ(world.scenes().size(), 2u);
  EXPECT_EQ(world.activeScene(), again);
  EXPECT_TRUE(extra->hasLocalPhysics());
  EXPECT_EQ(SceneManager::LoadScene("Engine/Scenes/None"), nullptr);
}

TEST_F(ResourcesTest, PrintingAnObjectWritesTheAssetFormatWithReferences) {
  const GameObject* tpl = Resources::LoadTemplate("Engine/Rigs/Dummy");
  std::string text = DescribeObject(tpl);
  auto j = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(j["name"], "Dummy");
  auto& link = j["components"][0];
  EXPECT_EQ(link["type"], "Linker");
  // References are written as a path from the printed root, with a dot for the root itself and a
  // colon and type name when a component is meant.
  EXPECT_EQ(link["target"]["ref"], "Physics/Head");
  EXPECT_EQ(link["recorder"]["ref"], "Physics/Head:Recorder");
  EXPECT_EQ(link["transforms"][0]["ref"], ".");
  EXPECT_EQ(j["children"][0]["children"][0]["components"][0]["tag"], "head");
}

namespace {
// A prefab whose root holds a chain of `depth` objects, each the only child of the one above.
std::string ChainPrefab(int depth, const std::string& innermostPrefab = "") {
  // Opening and closing text are collected separately, so a plain loop can build a file 20000
  // deep. Depth 2 gives n0 holding n1 holding the leaf: three objects, one more than depth.
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += R"({"name":"n)" + std::to_string(i) + R"(","children":[)";
    close += "]}";
  }
  std::string inner = innermostPrefab.empty() ? R"({"name":"leaf"})" : R"({"prefab":")" + innermostPrefab + R"("})";
  return R"({"kind":"prefab","root":)" + open + inner + close + "}";
}

// Follows the first child down and counts the root as 1, so a file from ChainPrefab(40) takes 40
// steps and gives 41. Siblings are not looked at, which is enough for a chain.
int Depth(const GameObject* go) {
  int d = 0;
  for (const Transform* t = go->transform(); t->childCount() > 0; t = t->GetChild(0)) ++d;
  return d + 1;
}
}  // namespace

TEST_F(ResourcesTest, ContentCannotNestObjectsDeeperThanTheBuilderAllows) {
  zvtest::OverlayAssets overlay("nesting", std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
  overlay.Write("Deep/Chain.json", ChainPrefab(20000));  // overflowed the stack when built by recursion
  // Braces and brackets nest two levels per link: 120 links make 1 + 240 + 1 = 242, below the 256
  // the parser allows, so the object limit of 100 is what this file runs into.
  overlay.Write("Deep/Tall.json", ChainPrefab(120));
  overlay.Write("Deep/Fits.json", ChainPrefab(40));
  overlay.Write("Deep/Outer.json", ChainPrefab(70, "Deep/Fits"));  // 70 + 41 levels with its nested template
  overlay.Write("Deep/Self.json", ChainPrefab(2, "Deep/Self"));
  Resources::SetRoot(overlay.root());
  struct Case {
    const char* path;
    const char* said;  // empty: loads whole, nothing said
    int depth;         // levels kept; 0 when the file is refused
  };
  // Outer keeps its 70 links plus the object that names the nested template, now childless: 71.
  // Self keeps 2 + 1 = 3 the same way. Tall is cut at the limit, while Chain fails in the parser
  // and yields nothing.
  const Case cases[] = {
      {"Deep/Chain", "is not valid JSON: nests deeper than 256 levels", 0},
      {"Deep/Tall", "objects nest deeper than 100 levels", 100},
      {"Deep/Fits", "", 41},
      {"Deep/Outer", "nested template \"Deep/Fits\" would nest objects deeper than 100 levels", 71},
      {"Deep/Self", "refers to itself", 3},
  };
  for (const Case& c : cases) {
    LogCounter log;
    const GameObject* tpl = Resources::LoadTemplate(c.path);
    if (c.depth == 0) {
      EXPECT_EQ(tpl, nullptr) << c.path;
      EXPECT_TRUE(log.Saw(c.said)) << c.path << ": " << log.Last();
      continue;
    }
    ASSERT_NE(tpl, nullptr) << c.path;
    EXPECT_EQ(Depth(tpl), c.depth) << c.path;
    if (*c.said) {
      EXPECT_TRUE(log.Saw(c.said)) << c.path << ": " << log.Last();
      EXPECT_TRUE(log.Saw(std::string("assets/") + c.path + ".json")) << "the error names the file: " << log.Last();
    } else {
      EXPECT_EQ(log.Errors(), 0) << c.path << ": " << log.Last();
    }
    // A copy of what was kept is as deep, and goes without trouble.
    auto copy = CloneTemplate(tpl);
    EXPECT_EQ(Depth(copy.get()), c.depth);
  }
}
