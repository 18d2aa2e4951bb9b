#pragma once
// Draws a world into the current GL context at the render point of each
// frame: the scene from the main camera, then the UI draw list. Headless
// runs make no renderer; the components simulate the same without one.
#include <memory>
#include <string>

namespace engine {

class Texture;
class World;
namespace render_detail {
class GlRenderer;
}

class Renderer {
 public:
  // Needs a current GL 3.3 context (an open Window). None, with one log
  // line, when the GL objects cannot be made.
  static std::unique_ptr<Renderer> Create(World& world);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The frame hook calls this; the output size is the Screen size.
  void Render();
  // Copy each finished frame into the window's back buffer.
  void SetPresentToWindow(bool present);
  // Copies the last finished frame into the window's back buffer again (for a
  // window just shown, whose first swap went unseen).
  void PresentLastFrame();
  // The last finished frame at output size, row 0 at the bottom.
  bool ReadPixels(Texture& out) const;

  struct Stats {
    int drawCalls = 0;
    int triangles = 0;
    int sceneWidth = 0, sceneHeight = 0;  // after the render scale
    int msaaSamples = 1;                  // as the driver allows
    int shadowCascades = 0;               // drawn this frame
    int sceneMeshes = 0;                  // renderers the scene pass drew
    int uiMeshes = 0;                     // models drawn inside overlay canvases
  };
  const Stats& stats() const;

 private:
  Renderer() = default;
  World* world_ = nullptr;
  int hook_ = 0;
  std::unique_ptr<render_detail::GlRenderer> gl_;
};

// Writes an image as PNG; false, with one log line, when the file cannot be written.
bool WritePng(const Texture& image, const std::string& file);

}  // namespace engine
