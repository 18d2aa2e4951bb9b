/*
 * Lists the enabled mesh renderers of one world that the UI neither draws nor hides. The UI list
 * must be built for the frame first, or models under overlay canvases would show up in the scene
 * as well.
 */
#include "engine/render/ScenePass.h"

#include <algorithm>

#include "engine/render/EnabledList.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiDrawList.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

void CollectSceneRenderers(const World& world, const UiDrawList& ui, std::vector<MeshRenderer*>& out) {
  out.clear();
  // The UI holds a handful of models; a sorted list keeps the check per renderer cheap.
  std::vector<const MeshRenderer*> inUi;
  inUi.reserve(ui.meshes.size() + ui.hiddenModels.size());
  for (const UiMesh& m : ui.meshes) inUi.push_back(m.renderer);
  inUi.insert(inUi.end(), ui.hiddenModels.begin(), ui.hiddenModels.end());
  // binary_search below needs this order.
  std::sort(inUi.begin(), inUi.end());
  for (MeshRenderer* r : EnabledList<MeshRenderer>()) {
    GameObject* go = r->gameObject();
    // Objects without a scene are left out together with those of other worlds.
    if (!go || !go->scene() || go->scene()->world() != &world) continue;
    if (!inUi.empty() && std::binary_search(inUi.begin(), inUi.end(), r)) continue;
    out.push_back(r);
  }
}

}  // namespace engine
