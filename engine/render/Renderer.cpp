/*
 * Ties the GL renderer to a world. Create builds the GL objects and hooks Render into the world's
 * render phase, the destructor takes the hook out, and the other methods pass straight through to
 * GlRenderer. WritePng stands apart and saves an image to disk.
 */
#include "engine/render/Renderer.h"

#include <stb_image_write.h>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/detail/GlRenderer.h"
#include "engine/scene/World.h"

namespace engine {

std::unique_ptr<Renderer> Renderer::Create(World& world) {
  auto gl = std::make_unique<render_detail::GlRenderer>();
  if (!gl->ok()) {
    Debug::LogError("cannot start the renderer; nothing will be drawn");
    return nullptr;
  }
  std::unique_ptr<Renderer> r(new Renderer());
  r->world_ = &world;
  r->gl_ = std::move(gl);
  Renderer* raw = r.get();
  // The hook holds a raw pointer, so it must be removed before the Renderer goes away. The world
  // has to outlive the Renderer, whose destructor calls into it.
  r->hook_ = world.AddPhaseHook(FramePhase::Render, [raw] { raw->Render(); });
  return r;
}

Renderer::~Renderer() {
  if (world_ && hook_) world_->RemovePhaseHook(hook_);
}

void Renderer::Render() { gl_->Render(*world_); }
void Renderer::SetPresentToWindow(bool present) { gl_->present = present; }
void Renderer::PresentLastFrame() { gl_->PresentLastFrame(); }
bool Renderer::ReadPixels(Texture& out) const { return gl_->ReadPixels(out); }
const Renderer::Stats& Renderer::stats() const { return gl_->stats; }

bool WritePng(const Texture& image, const std::string& file) {
  if (image.width() <= 0 || image.height() <= 0) {
    Debug::LogError("cannot write " + file + ": the image is empty");
    return false;
  }
  // Our rows run bottom-up; PNG rows top-down.
  stbi_flip_vertically_on_write(1);
  // The last argument is the distance in bytes between rows: 4 per pixel, without padding.
  int ok = stbi_write_png(file.c_str(), image.width(), image.height(), 4, image.pixels().data(), image.width() * 4);
  stbi_flip_vertically_on_write(0);
  if (!ok) Debug::LogError("cannot write the image " + file);
  return ok != 0;
}

}  // namespace engine
