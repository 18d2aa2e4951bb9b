#pragma once
// What the UI hands the renderer each frame: textured, coloured triangles,
// drawn in order after the scene. Screen-space commands are in pixels
// (origin bottom-left); world-space ones (world canvases) use the camera.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Camera;
class Texture;

struct UiVertex {
  Vector3 position;
  Vector2 uv;
  Color color;
};

struct UiDrawCommand {
  std::shared_ptr<Texture> texture;  // none draws solid colour
  bool worldSpace = false;
  bool alphaTexture = false;  // a font atlas: the texture's alpha is coverage
  Camera* camera = nullptr;   // world space or camera canvases; none means the main camera
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

class UiDrawList {
 public:
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiDrawCommand> commands;

  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
  // Four corners counter-clockwise from bottom-left; joins the last command
  // when it has the same texture and space.
  void AddQuad(const Vector3 corners[4], const Vector2 uvs[4], Color color, const std::shared_ptr<Texture>& texture,
               bool worldSpace = false, bool alphaTexture = false, Camera* camera = nullptr) {
    if (commands.empty() || commands.back().texture != texture || commands.back().worldSpace != worldSpace ||
        commands.back().alphaTexture != alphaTexture || commands.back().camera != camera) {
      commands.push_back({texture, worldSpace, alphaTexture, camera, static_cast<std::uint32_t>(indices.size()), 0});
    }
    auto base = static_cast<std::uint32_t>(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], color});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
    commands.back().indexCount += 6;
  }

  // The UI registers the builder; the renderer calls it once per frame.
  using Builder = std::function<void(UiDrawList&)>;
  static void SetBuilder(Builder builder) { BuilderSlot() = std::move(builder); }
  static void Build(UiDrawList& out) {
    out.Clear();
    if (BuilderSlot()) BuilderSlot()(out);
  }

 private:
  static Builder& BuilderSlot() {
    static Builder builder;
    return builder;
  }
};

}  // namespace engine
