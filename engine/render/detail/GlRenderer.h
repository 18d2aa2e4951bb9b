#pragma once
// The GL 3.3 (GL ES 3.0 in the browser) forward renderer behind engine::Renderer.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Matrix4x4.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiDrawList.h"

namespace engine {
class Camera;
class Mesh;
class MeshRenderer;
class Texture;
class World;
}  // namespace engine

namespace engine::render_detail {

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
  GLint Loc(const char* name);
};

// A colour (and optional depth) target; samples above 1 use renderbuffers.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0, samples = 0;
  void Ensure(int w, int h, int s, bool withDepth);
  void Release();
};

// Per-frame state of the directional light's shadow maps.
struct ShadowState {
  int cascades = 0;
  Matrix4x4 viewProj[4];
  float splits[4] = {};
  float texelWorld[4] = {};
};

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  bool ok() const { return ok_; }
  void Render(World& world);
  bool ReadPixels(Texture& out) const;
  void PresentLastFrame();
  bool present = true;
  Renderer::Stats stats;

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0;
    GLsizei count = 0;
    std::uint64_t version = 0;
    std::weak_ptr<const Mesh> owner;
  };
  struct GpuTexture {
    GLuint id = 0;
    std::uint64_t version = 0;
    std::weak_ptr<Texture> owner;
  };
  struct DynVertex {
    float x, y, z, u, v, r, g, b, a;
  };

  bool Build();
  GpuMesh& MeshFor(const std::shared_ptr<const Mesh>& mesh);
  GLuint TextureFor(const std::shared_ptr<Texture>& texture);
  void DrawShadows(const Camera& cam, Vector3 lightDir);
  void SetLighting(Program& p, World& world, const Camera& cam);
  void DrawMeshes(World& world, const Camera& cam, const Matrix4x4& viewProj);
  void DrawDecals(World& world, const Camera& cam, const Matrix4x4& viewProj);
  void DrawEffects(World& world, const Camera& cam, const Matrix4x4& viewProj);
  void DrawUi(int width, int height);
  void DrawUiMesh(const UiMesh& m, int width, int height);
  // Streams `verts` (quads as index lists) and draws them with the vertex-colour program.
  void DrawDynamic(const std::vector<DynVertex>& verts, const std::vector<std::uint32_t>& indices, int mode,
                   GLuint texture, const Matrix4x4& viewProj);
  void PurgeCaches();

  bool ok_ = false;
  Program lit_, shadow_, sky_, dyn_, decal_, uiMesh_;
  Target msaa_, scene_, output_;
  GLuint shadowTex_ = 0, shadowFbo_ = 0;
  int shadowSize_ = 0, shadowLayers_ = 0;
  GLuint dynVao_ = 0, dynVbo_ = 0, dynEbo_ = 0, emptyVao_ = 0;
  std::unordered_map<std::uint64_t, GpuMesh> meshes_;
  std::unordered_map<std::uint64_t, GpuTexture> textures_;
  ShadowState shadowState_;
  Vector3 lightDir_{0, -1, 0};
  Color lightColor_ = Color::black();
  int frame_ = 0;
  UiDrawList ui_;                           // built before the scene, which leaves out its models
  std::vector<MeshRenderer*> sceneMeshes_;  // what the scene, decal and shadow passes draw
};

}  // namespace engine::render_detail
