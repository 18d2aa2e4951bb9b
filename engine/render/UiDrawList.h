#pragma once
// What the UI hands the renderer each frame: textured, coloured triangles and
// 3D models under overlay canvases, drawn in order after the scene.
// Screen-space commands are in pixels (origin bottom-left); world-space ones
// (world canvases) use the camera.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Matrix4x4.h"

namespace engine {

class Camera;
class Mesh;
class MeshRenderer;
class Texture;

struct UiVertex {
  Vector3 position;
  Vector2 uv;
  Color color;
};

// A model shown inside an overlay canvas: lit by a fixed light, depth-tested
// against its own faces only.
struct UiMesh {
  const MeshRenderer* renderer = nullptr;  // the source; the scene and shadow passes leave it out
  std::shared_ptr<const Mesh> mesh;
  Matrix4x4 model;  // mesh space to screen pixels; z grows away from the viewer
  Color color = Color::white();
  Color emission = Color::black();
  std::shared_ptr<Texture> texture;
  bool unlit = false;
};

struct UiDrawCommand {
  std::shared_ptr<Texture> texture;  // none draws solid colour
  bool worldSpace = false;
  bool alphaTexture = false;  // a font atlas: the texture's alpha is coverage
  Camera* camera = nullptr;   // world space or camera canvases; none means the main camera
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  int mesh = -1;  // an index into `meshes`: this command draws that model instead of triangles
};

class UiDrawList {
 public:
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiDrawCommand> commands;
  std::vector<UiMesh> meshes;
  // Models under a switched-off overlay canvas: hidden with it, not handed back to the scene.
  std::vector<const MeshRenderer*> hiddenModels;

  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
    meshes.clear();
    hiddenModels.clear();
  }
  // Four corners counter-clockwise from bottom-left; joins the last command
  // when it has the same texture and space and is not a model.
  void AddQuad(const Vector3 corners[4], const Vector2 uvs[4], Color color, const std::shared_ptr<Texture>& texture,
               bool worldSpace = false, bool alphaTexture = false, Camera* camera = nullptr) {
    if (commands.empty() || commands.back().mesh >= 0 || commands.back().texture != texture ||
        commands.back().worldSpace != worldSpace || commands.back().alphaTexture != alphaTexture ||
        commands.back().camera != camera) {
      commands.push_back(
          {texture, worldSpace, alphaTexture, camera, static_cast<std::uint32_t>(indices.size()), 0, -1});
    }
    auto base = static_cast<std::uint32_t>(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], uvs[i], color});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
    commands.back().indexCount += 6;
  }
  // A model in screen pixels, drawn between the quads before and after it.
  void AddMesh(UiMesh m) {
    meshes.push_back(std::move(m));
    UiDrawCommand cmd;
    cmd.firstIndex = static_cast<std::uint32_t>(indices.size());
    cmd.mesh = static_cast<int>(meshes.size() - 1);
    commands.push_back(std::move(cmd));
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
