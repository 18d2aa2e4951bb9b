/*
 * Places UI hierarchies and turns them into a draw list once the renderer asks for one. Canvases
 * enter a shared list when enabled; the enabled root canvases are sorted from it, and each is
 * placed, has its rectangles laid out from the top down, and then has its graphics and models
 * walked in hierarchy order. A second list also holds disabled canvases, so that models under a
 * switched-off overlay can be reported as hidden. The scaler supplies the pixels per canvas unit
 * that both the canvas rectangle and its world scale depend on, so the two must use the same
 * value.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Matrix4x4.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/detail/UiFrame.h"

namespace engine {

ZV_DEFINE_TYPE(Canvas)
void Canvas::Describe(Fields<Canvas>& f) {
  f.Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("sortingOrder", &Canvas::sortingOrder);
}

ZV_DEFINE_TYPE(CanvasScaler)
void CanvasScaler::Describe(Fields<CanvasScaler>& f) {
  f.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("scaleFactor", &CanvasScaler::scaleFactor);
}

namespace {

// A function-local static is built on first use, so canvases can register whatever the order of
// static initialisation.
std::vector<Canvas*>& Enabled() {
  static std::vector<Canvas*> list;
  return list;
}
// Every canvas, enabled or not, for the models of switched-off ones.
std::vector<Canvas*>& All() {
  static std::vector<Canvas*> list;
  return list;
}

Vector2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

// Sibling indices from the scene root down, for ordering by hierarchy.
std::vector<int> HierarchyKey(const GameObject* go) {
  // Collected from the object upwards and then reversed, giving scene index, root index, child
  // index and so on. Compared as vectors, {0, 1, 3} comes before {0, 2}: the earliest differing
  // level decides.
  std::vector<int> key;
  for (const Transform* t = go->transform(); t; t = t->parent()) key.push_back(t->GetSiblingIndex());
  if (Scene* s = go->scene(); s && s->world()) {
    const auto& scenes = s->world()->scenes();
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      if (scenes[i].get() == s) key.push_back(static_cast<int>(i));
    }
  }
  std::reverse(key.begin(), key.end());
  return key;
}

void SetWorldScale(Transform* t, float s) {
  Vector3 parent = t->parent() ? t->parent()->lossyScale() : Vector3::one();
  // The local scale is the wanted world scale divided by the parent's: for s = 2 under a parent of
  // 0.5 it is 4. A parent scale near zero would divide to infinity, so s is used as it is.
  auto div = [s](float p) { return std::fabs(p) > 1e-12f ? s / p : s; };
  t->SetLocalScale({div(parent.x), div(parent.y), div(parent.z)});
}

// Active, enabled components of type T below `root` in draw order: parents
// before children, children in order.
template <class T, class Fn>
void WalkEnabled(GameObject* go, Fn&& fn) {
  // An inactive object ends the walk for its whole subtree, while a disabled component is only
  // skipped itself and the children are still visited.
  if (!go->activeInHierarchy()) return;
  for (auto& c : go->components()) {
    if (auto* g = dynamic_cast<T*>(c.get()); g && g->isActiveAndEnabled()) fn(g);
  }
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) WalkEnabled<T>(t->GetChild(i)->gameObject(), fn);
}

// The root canvas an object's nearest canvas belongs to.
Canvas* OwningCanvas(const GameObject* go) {
  auto* c = go->GetComponentInParent<Canvas>(true);
  return c ? c->rootCanvas() : nullptr;
}

UiMesh MeshDrawOf(MeshRenderer* r) {
  UiMesh m;
  m.renderer = r;
  m.mesh = r->sharedMesh();
  const Transform* t = r->transform();
  m.model = Matrix4x4::TRS(t->position(), t->rotation(), t->lossyScale());
  const Material* mat = r->material.get();
  // A placeholder mesh is drawn in plain magenta, and its material's emission, texture and unlit
  // flag are left out so that nothing hides the colour.
  const bool placeholder = m.mesh && m.mesh->isPlaceholder;
  m.color = placeholder ? Color(1, 0, 1, 1) : r->finalColor();
  if (mat && !placeholder) {
    m.emission = mat->emission;
    m.texture = mat->textureImage();
    m.unlit = mat->unlit;
  }
  return m;
}

void WalkRects(GameObject* go) {
  // The parent is placed before its children, so a child's placement can build on its parent's
  // current one.
  if (auto* rt = go->GetComponent<RectTransform>()) rt->ApplyPlacement();
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) WalkRects(t->GetChild(i)->gameObject());
}

}  // namespace

namespace ui_detail {
// The graphics a root canvas draws, in draw order.
void CollectGraphics(Canvas* canvas, std::vector<Graphic*>& out) {
  WalkEnabled<Graphic>(canvas->gameObject(), [&](Graphic* g) {
    if (g->canvas() == canvas) out.push_back(g);
  });
}
}  // namespace ui_detail

Canvas::Canvas() { All().push_back(this); }
Canvas::~Canvas() {
  // Erased from both lists here, so neither keeps a pointer to a dead canvas even if OnDisable did
  // not run.
  std::erase(Enabled(), this);
  std::erase(All(), this);
}

void Canvas::OnEnable() {
  // A second entry for the same canvas would have it drawn twice.
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end()) Enabled().push_back(this);
}
void Canvas::OnDisable() { std::erase(Enabled(), this); }

bool Canvas::isOverlay() const {
  return renderMode == RenderMode::ScreenSpaceOverlay || (renderMode == RenderMode::ScreenSpaceCamera && !worldCamera);
}

Camera* Canvas::eventCamera() const {
  switch (renderMode) {
    case RenderMode::ScreenSpaceOverlay:
      return nullptr;
    case RenderMode::ScreenSpaceCamera:
      return worldCamera.get();
    case RenderMode::WorldSpace:
      // Only world space falls back to the main camera. A camera canvas without a camera returns
      // null, in line with isOverlay treating it as an overlay.
      return worldCamera ? worldCamera.get() : Camera::main();
  }
  return nullptr;
}

float Canvas::scaleFactor() const {
  if (!isScreenSpace()) return 1.0f;
  auto* scaler = GetComponent<CanvasScaler>();
  // Worked out from the current screen size on each call, so a resize shows up at the next layout
  // without any cache to clear.
  return scaler ? scaler->ComputeScale(ScreenSize()) : 1.0f;
}

Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  // Climbs to the top without stopping at the first canvas found, so the last one seen, the
  // outermost, wins.
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    if (auto* c = t->gameObject()->GetComponent<Canvas>()) root = c;
  }
  return root;
}

Rect Canvas::rect() const {
  auto* rt = GetComponent<RectTransform>();
  if (!isScreenSpace() || !isRootCanvas()) return rt ? rt->rect() : Rect{};
  // With a 1080x1920 screen, a scale of 2 and a centred pivot, the size is 540x960 and the
  // rectangle starts at (-270, -480), which puts the pivot at the origin.
  const Vector2 size = ScreenSize() / scaleFactor();
  const Vector2 pivot = rt ? rt->pivot : Vector2{0.5f, 0.5f};
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Values beyond the range become equal: 40000 and 50000 both give 32767, and hierarchy order then
// decides between them.
int Canvas::effectiveSortingOrder() const { return std::clamp(sortingOrder, -32768, 32767); }

void Canvas::PlaceCanvas() const {
  if (!isScreenSpace() || !isRootCanvas()) return;
  Transform* t = transform();
  auto* rt = GetComponent<RectTransform>();
  const Vector2 pivot = rt ? rt->pivot : Vector2{0.5f, 0.5f};
  const Vector2 screen = ScreenSize();
  const float s = scaleFactor();
  Camera* cam = isOverlay() ? nullptr : worldCamera.get();
  if (!cam) {
    // For an overlay one world unit is one pixel, with the origin in a screen corner: a centred
    // pivot on 1080x1920 lands at (540, 960).
    t->SetPositionAndRotation({pivot.x * screen.x, pivot.y * screen.y, 0.0f}, Quaternion::identity());
    SetWorldScale(t, s);
    return;
  }
  // On the plane at planeDistance a pixel covers this many metres.
  const float d = std::max(planeDistance, 1e-3f);
  // The visible height at distance d is 2 * d * tan(fov / 2). With a 60 degree field of view, d =
  // 100 and 1080 pixels, that is about 115.5 / 1080, or 0.107 metres per pixel.
  const float metresPerPixel = 2.0f * d * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad) / screen.y;
  t->SetPositionAndRotation(cam->ScreenToWorldPoint({pivot.x * screen.x, pivot.y * screen.y, d}),
                            cam->transform()->rotation());
  SetWorldScale(t, metresPerPixel * s);
}

void Canvas::UpdateLayout() {
  // Recorded before the root test, so EnsureLayout on a nested canvas also counts as done for the
  // frame; the nested rectangles are placed by the root's walk.
  layoutFrame_ = Time::frameCount();
  if (!isRootCanvas()) return;
  PlaceCanvas();
  WalkRects(gameObject());
}

void Canvas::EnsureLayout() {
  // A change made after this frame's layout waits for the next frame, unless UpdateLayout is
  // called directly.
  if (layoutFrame_ != Time::frameCount()) UpdateLayout();
}

void Canvas::ForceUpdateCanvases() {
  for (Canvas* c : RootCanvasesInDrawOrder()) c->UpdateLayout();
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  struct Entry {
    Canvas* canvas;
    int order;
    std::vector<int> key;
  };
  std::vector<Entry> entries;
  for (Canvas* c : Enabled()) {
    if (c->isActiveAndEnabled() && c->isRootCanvas()) {
      entries.push_back({c, c->effectiveSortingOrder(), HierarchyKey(c->gameObject())});
    }
  }
  // Lower orders come first and are therefore drawn beneath later ones; the hierarchy key is
  // compared only when the orders are equal.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.key < b.key;
  });
  std::vector<Canvas*> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(e.canvas);
  return out;
}

void Canvas::BuildDrawList(UiDrawList& out) {
  // A text that grows a font atlas makes the uvs of texts before it stale;
  // the second pass finds every glyph baked.
  for (int pass = 0; pass < 3; ++pass) {
    // An unchanged count after the pass means the atlas did not grow while the uvs were read, so
    // the list is consistent. The limit of three passes ends the loop even if growth continues.
    const std::uint64_t growths = Font::atlasGrowths();
    out.Clear();
    BuildOnce(out);
    if (Font::atlasGrowths() == growths) break;
  }
}

void Canvas::BuildOnce(UiDrawList& out) {
  UiGeometry geometry;
  for (Canvas* canvas : RootCanvasesInDrawOrder()) {
    // Lays out again even if EnsureLayout ran earlier this frame, so that later changes still
    // reach the draw list.
    canvas->UpdateLayout();
    const bool world = !canvas->isOverlay();
    Camera* camera = world ? canvas->eventCamera() : nullptr;
    auto addGraphic = [&](Graphic* g) {
      // The geometry is reused to save allocations, so each graphic must start without the
      // texture, alpha flag and quads of the one before.
      geometry.texture.reset();
      geometry.alphaTexture = false;
      geometry.quads.clear();
      g->Populate(geometry);
      if (geometry.quads.empty()) return;
      const ui_detail::UiFrame frame = ui_detail::UiFrame::Of(g->transform());
      for (const UiQuad& q : geometry.quads) {
        Vector3 corners[4];
        for (int i = 0; i < 4; ++i) {
          corners[i] = frame.Map(q.position[i]);
          // Overlay quads are flattened onto the screen plane, so a rotated or offset element
          // keeps only its x and y.
          if (!world) corners[i].z = 0.0f;
        }
        out.AddQuad(corners, q.uv, q.color, geometry.texture, world, geometry.alphaTexture, camera);
      }
    };
    // Models keep their place among the graphics; under camera and world
    // canvases they stay in the 3D scene.
    WalkEnabled<Behaviour>(canvas->gameObject(), [&](Behaviour* b) {
      if (auto* g = dynamic_cast<Graphic*>(b)) {
        if (g->canvas() == canvas) addGraphic(g);
      } else if (auto* r = dynamic_cast<MeshRenderer*>(b); r && !world && OwningCanvas(r->gameObject()) == canvas) {
        out.AddMesh(MeshDrawOf(r));
      }
    });
  }
  for (Canvas* canvas : All()) {
    GameObject* go = canvas->gameObject();
    // Picks root overlays whose component is disabled while their object is still active. Their
    // models would otherwise go unmentioned, since the loop above sees only enabled canvases.
    if (canvas->enabled() || !go || !go->activeInHierarchy() || !canvas->isRootCanvas() || !canvas->isOverlay()) {
      continue;
    }
    WalkEnabled<MeshRenderer>(go, [&](MeshRenderer* r) {
      if (OwningCanvas(r->gameObject()) == canvas) out.hiddenModels.push_back(r);
    });
  }
}

float CanvasScaler::ComputeScale(Vector2 screen) const {
  float s = 1.0f;
  if (uiScaleMode == ScaleMode::ConstantPixelSize) {
    s = scaleFactor;
  } else if (!(referenceResolution.x > 0 && referenceResolution.y > 0)) {
    // The negated test also catches NaN. Zero fails the range check below, which leads to the
    // warning and a scale of 1.
    s = 0.0f;
  } else if (screen.x > 0 && screen.y > 0) {
    // Matched on a log scale, so halving one side and doubling the other
    // balances out at 0.5.
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    // For a 1080x1920 reference on a 2160x1920 screen the logs are 1 and 0: a match of 0 gives 2,
    // 1 gives 1, and 0.5 gives about 1.41.
    s = std::exp2(Mathf::LerpUnclamped(logW, logH, Mathf::Clamp01(matchWidthOrHeight)));
  }
  // Rejects infinite, NaN, negative and nearly zero scales, because Canvas::rect divides by the
  // result. A screen with no size keeps the initial 1 and passes without a warning.
  if (std::isfinite(s) && s > 1e-4f) return s;
  if (!warned_) {
    warned_ = true;
    Debug::LogWarning("the canvas scaler on \"" + gameObject()->name() +
                      "\" has no usable scale factor or reference resolution; it uses 1");
  }
  return 1.0f;
}

namespace {
// The renderer asks for the UI once per frame.
[[maybe_unused]] const bool zv_ui_builder = (UiDrawList::SetBuilder([](UiDrawList& out) { Canvas::BuildDrawList(out); }),
                                             true);
}  // namespace

}  // namespace engine
