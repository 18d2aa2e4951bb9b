#pragma once
// Which mesh renderers the 3D scene pass draws: those of the world that the UI
// does not show itself (models under overlay canvases are drawn in the UI pass).
#include <vector>

namespace engine {

class MeshRenderer;
class UiDrawList;
class World;

// The enabled renderers of `world`, in the order they were enabled, without the
// ones `ui` draws. The shadow pass and the decal receivers use the same list.
void CollectSceneRenderers(const World& world, const UiDrawList& ui, std::vector<MeshRenderer*>& out);

}  // namespace engine
