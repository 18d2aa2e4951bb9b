// Models under overlay canvases: drawn by the UI among its graphics, left out
// of the 3D scene pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ScenePass.h"
#include "engine/render/UiDrawList.h"
#include "engine/ui/Graphic.h"
#include "tests/engine/ui/UiScene.h"

using namespace engine;

namespace {

// Supplies images and box models for one canvas, and runs the scene pass against a given draw
// list. The tests compare where a renderer ends up: in list.meshes, in the scene pass, or in
// neither.
class UiMeshTest : public uitest::CanvasTest {
 protected:
  Image* MakeImage(GameObject* parent, const char* name, Color c) {
    auto* img = uitest::MakeRect(world, name, parent, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 300}})
                    ->AddComponent<Image>();
    img->color = c;
    return img;
  }
  // A null parent puts the model at the root of the world, outside every canvas.
  MeshRenderer* MakeModel(GameObject* parent, const char* name) {
    GameObject* go = world.CreateGameObject(name, parent ? parent->transform() : nullptr);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = "Primitive/Box";
    return r;
  }
  // The scene pass takes the UI list as input, so the list has to be built after the latest change
  // to the hierarchy and before this call.
  std::vector<MeshRenderer*> ScenePass(const UiDrawList& list) {
    std::vector<MeshRenderer*> out;
    CollectSceneRenderers(world, list, out);
    return out;
  }
  static bool Has(const std::vector<MeshRenderer*>& v, const MeshRenderer* r) {
    return std::find(v.begin(), v.end(), r) != v.end();
  }
};

}  // namespace

TEST_F(UiMeshTest, ModelDrawsBetweenThePanelBeforeAndTheImageAfter) {
  // Creation order is sibling order and therefore draw order: the panel, then the turntable with
  // its model, then the second image.
  MakeImage(canvas, "Panel", Color::blue());
  GameObject* turntable =
      uitest::MakeRect(world, "Turntable", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {10, 10}});
  turntable->transform()->SetLocalScale({220, 220, 220});
  MeshRenderer* model = MakeModel(turntable, "Box");
  model->transform()->SetLocalPosition({0.5f, 0, 0});
  model->color = {1, 0.5f, 0, 1};
  MakeImage(canvas, "After", Color::red());

  UiDrawList list = Build();
  // Same texture and space before and after, yet the model keeps them apart.
  ASSERT_EQ(list.commands.size(), 3u);
  // A mesh index of -1 marks an ordinary command that draws a range of indices, here the six of
  // one quad.
  EXPECT_EQ(list.commands[0].mesh, -1);
  EXPECT_EQ(list.commands[0].indexCount, 6u);
  // A model command refers to an entry in list.meshes and uses no indices. The index range of the
  // next command therefore continues at 6, right after the panel's quad.
  ASSERT_EQ(list.commands[1].mesh, 0);
  EXPECT_EQ(list.commands[1].indexCount, 0u);
  EXPECT_EQ(list.commands[2].mesh, -1);
  EXPECT_EQ(list.commands[2].firstIndex, 6u);
  // Follows the index to its vertex. Red proves that this command draws the second image, since
  // the panel is blue.
  EXPECT_EQ(list.vertices[list.indices[list.commands[2].firstIndex]].color.r, 1.0f);

  ASSERT_EQ(list.meshes.size(), 1u);
  const UiMesh& m = list.meshes[0];
  EXPECT_EQ(m.renderer, model);
  EXPECT_EQ(m.mesh, model->sharedMesh());
  EXPECT_FLOAT_EQ(m.color.g, 0.5f);
  // The canvas centre is pixel (500, 1000); the turntable stands 120 above it
  // and one of its units is 220 pixels.
  Vector3 centre = m.model.MultiplyPoint3x4({0, 0, 0});
  // The model's local offset of 0.5 is scaled by the turntable's 220, which puts it 110 pixels to
  // the right of the canvas centre.
  EXPECT_NEAR(centre.x, 500 + 110, 1e-2f);
  // Canvas centre at 1000 plus the turntable's offset of 120.
  EXPECT_NEAR(centre.y, 1120, 1e-2f);
  Vector3 corner = m.model.MultiplyPoint3x4({0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(corner.x - centre.x, 110, 1e-2f);
  // Depth is scaled by the same 220 as x, so the model keeps its proportions and is not flattened
  // onto the canvas.
  EXPECT_NEAR(corner.z - centre.z, 110, 1e-2f);

  // A model outside any canvas must stay in the scene pass, which rules out a pass that simply
  // drops everything.
  MeshRenderer* inWorld = MakeModel(nullptr, "Ground");
  std::vector<MeshRenderer*> scene = ScenePass(list);
  EXPECT_FALSE(Has(scene, model));
  EXPECT_TRUE(Has(scene, inWorld));
}

TEST_F(UiMeshTest, OnlyOverlayCanvasesTakeTheirModelsOutOfTheScene) {
  GameObject* camObject = world.CreateGameObject("Camera");
  auto* cam = camObject->AddComponent<Camera>();
  struct Case {
    const char* name;
    RenderMode mode;
    bool withCamera;
    bool nested;  // under a second canvas inside the first
    // Whether the UI draws the model. The scene pass must then do the opposite.
    bool inUi;
  };
  const Case cases[] = {
      {"overlay", RenderMode::ScreenSpaceOverlay, false, false, true},
      {"camera canvas without a camera works as an overlay", RenderMode::ScreenSpaceCamera, false, false, true},
      {"camera canvas", RenderMode::ScreenSpaceCamera, true, false, false},
      {"world canvas", RenderMode::WorldSpace, false, false, false},
      {"nested canvas of an overlay", RenderMode::ScreenSpaceOverlay, false, true, true},
      {"nested canvas of a world canvas", RenderMode::WorldSpace, false, true, false},
  };
  // Switches off the fixture's own canvas, so the one made for each case is the only canvas in
  // play.
  canvas->GetComponent<Canvas>()->SetEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* root = uitest::MakeCanvas(world, c.name);
    auto* cv = root->GetComponent<Canvas>();
    cv->renderMode = c.mode;
    if (c.withCamera) cv->worldCamera = cam;
    GameObject* parent = root;
    if (c.nested) {
      // An empty placement means the defaults, a centred 100 x 100 rect.
      parent = uitest::MakeRect(world, "Inner", root, {});
      parent->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;  // a nested canvas follows its root
    }
    MeshRenderer* model = MakeModel(uitest::MakeRect(world, "Holder", parent, {}), "Model");
    UiDrawList list = Build();
    const bool drawnByUi = std::any_of(list.meshes.begin(), list.meshes.end(),
                                       [&](const UiMesh& m) { return m.renderer == model; });
    EXPECT_EQ(drawnByUi, c.inUi);
    // Each model is drawn by exactly one of the two passes, neither twice nor not at all.
    EXPECT_EQ(Has(ScenePass(list), model), !c.inUi);
    // Keeps this case's canvas and model out of the lists built for later cases.
    root->SetActive(false);
  }
}

// Moves one renderer through several states. A draw list is a snapshot of the hierarchy, so it is
// built again after each change before either pass is checked.
TEST_F(UiMeshTest, AModelFollowsTheHierarchyFromFrameToFrame) {
  MeshRenderer* model = MakeModel(canvas, "Model");
  UiDrawList list = Build();
  ASSERT_EQ(list.meshes.size(), 1u);
  EXPECT_FALSE(Has(ScenePass(list), model));

  // Taken out of the canvas, it is part of the scene again.
  model->transform()->SetParent(nullptr);
  list = Build();
  EXPECT_TRUE(list.meshes.empty());
  EXPECT_TRUE(Has(ScenePass(list), model));

  // Back under it but disabled: drawn by neither.
  model->transform()->SetParent(canvas->transform());
  model->SetEnabled(false);
  list = Build();
  EXPECT_TRUE(list.meshes.empty());
  EXPECT_FALSE(Has(ScenePass(list), model));

  // Under a switched-off canvas: hidden with it, not handed to the scene.
  model->SetEnabled(true);
  canvas->GetComponent<Canvas>()->SetEnabled(false);
  list = Build();
  EXPECT_TRUE(list.meshes.empty());
  // list.meshes is empty here just as it was for the model outside the canvas, yet the outcome
  // differs. A model's absence from that list is not enough reason to draw it in the scene.
  EXPECT_FALSE(Has(ScenePass(list), model));
  // Switched on again so that the next step depends on the inactive child alone.
  canvas->GetComponent<Canvas>()->SetEnabled(true);

  // Under an inactive child of the canvas: drawn by neither.
  GameObject* hidden = uitest::MakeRect(world, "Hidden", canvas, {});
  // Moved before the parent is deactivated; the model itself stays enabled, so only its inactive
  // ancestor can hide it.
  model->transform()->SetParent(hidden->transform());
  hidden->SetActive(false);
  list = Build();
  EXPECT_TRUE(list.meshes.empty());
  EXPECT_FALSE(Has(ScenePass(list), model));
}
