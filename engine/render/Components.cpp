// Render components: settings fields, and the lists of enabled ones the renderer draws.
#include <algorithm>
#include <cmath>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/DecalProjector.h"
#include "engine/render/EnabledList.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
// The numbers must follow the order of LightType's values.
constexpr EnumName kLightTypes[] = {{0, "Directional"}, {1, "Point"}};

// Loads the image at `path` once per path; empty gives none.
std::shared_ptr<Texture> CachedImage(const std::string& path, std::string& loadedPath, std::shared_ptr<Texture>& image) {
  // A changed path replaces the image at once. While the image is null and the path is set, each
  // call loads again.
  if (path != loadedPath || (!image && !path.empty())) {
    loadedPath = path;
    image = path.empty() ? nullptr : Texture::Load(path);
  }
  return image;
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

std::span<const EnumName> DescribeEnum(LightType) { return kLightTypes; }

ZV_DEFINE_TYPE(Material)
void Material::Describe(Fields<Material>& f) {
  // The cached image and its path are not listed: they are derived from `texture` and rebuilt on
  // demand.
  f.Field("color", &Material::color)
      .Field("texture", &Material::texture)
      .Field("emission", &Material::emission)
      .Field("transparent", &Material::transparent)
      .Field("unlit", &Material::unlit);
}

std::shared_ptr<Texture> Material::textureImage() const { return CachedImage(texture, loadedPath_, image_); }

ZV_DEFINE_TYPE(MeshRenderer)
void MeshRenderer::Describe(Fields<MeshRenderer>& f) {
  f.Field("mesh", &MeshRenderer::mesh)
      .Field("material", &MeshRenderer::material)
      .Field("color", &MeshRenderer::color)
      .Field("castShadows", &MeshRenderer::castShadows)
      .Field("receiveShadows", &MeshRenderer::receiveShadows);
}

// Resolves the mesh lazily from the public `mesh` name, so writing that field is enough to switch
// meshes. A mesh handed in by SetSharedMesh is returned as long as `mesh` still holds the name it
// was given; another name drops it and goes through Mesh::Get.
const std::shared_ptr<const Mesh>& MeshRenderer::sharedMesh() const {
  if (runtime_ && loadedName_ == mesh) return mesh_;
  if (!mesh_ || loadedName_ != mesh) {
    runtime_ = false;
    loadedName_ = mesh;
    mesh_ = Mesh::Get(mesh);
  }
  return mesh_;
}

// Takes a mesh built in code. A null one leaves the `mesh` name as it is, so the next sharedMesh()
// looks that name up.
void MeshRenderer::SetSharedMesh(std::shared_ptr<const Mesh> m) {
  if (!m) {
    runtime_ = false;
    mesh_.reset();
    return;
  }
  mesh_ = std::move(m);
  // Both names get the same value, which is how sharedMesh() knows the runtime mesh is current. An
  // unnamed mesh with id 7 becomes "Runtime/7".
  mesh = loadedName_ = "Runtime/" + (mesh_->name.empty() ? std::to_string(mesh_->id()) : mesh_->name);
  runtime_ = true;
}

// The described fields carry only the name of a runtime mesh, so the pointer is passed on here and
// both renderers share one mesh. It is skipped when the source's name has changed since, as its
// held mesh is then out of date.
void MeshRenderer::CopyExtra(const Component& source, CopyContext&) {
  const auto& src = static_cast<const MeshRenderer&>(source);
  if (src.runtime_ && src.loadedName_ == src.mesh) SetSharedMesh(src.mesh_);
}

// The tint multiplies the material's colour, alpha included: 0.5 and 0.5 give 0.25. Without a
// material the tint stands alone.
Color MeshRenderer::finalColor() const {
  Color base = material ? material->color : Color::white();
  return Multiply(base, color);
}

void MeshRenderer::OnEnable() { AddEnabled(this); }
void MeshRenderer::OnDisable() { RemoveEnabled(this); }

ZV_DEFINE_TYPE(Light)
void Light::Describe(Fields<Light>& f) {
  f.Field("lightType", &Light::type)  // "type" names the component in assets
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("shadows", &Light::shadows);
}
void Light::OnEnable() { AddEnabled(this); }
void Light::OnDisable() { RemoveEnabled(this); }

ZV_DEFINE_TYPE(DecalProjector)
void DecalProjector::Describe(Fields<DecalProjector>& f) {
  f.Field("size", &DecalProjector::size)
      .Field("material", &DecalProjector::material)
      .Field("color", &DecalProjector::color)
      .Field("texture", &DecalProjector::texture)
      .Field("fadeStartAngle", &DecalProjector::fadeStartAngle)
      .Field("fadeEndAngle", &DecalProjector::fadeEndAngle)
      .Field("fadeFactor", &DecalProjector::fadeFactor);
}
Color DecalProjector::finalColor() const {
  Color c = material ? Multiply(material->color, color) : color;
  // clamp would let a NaN through into the alpha, so a fade that is not finite counts as fully
  // shown. An alpha of 0.8 with a fade of 0.5 gives 0.4.
  float fade = std::isfinite(fadeFactor) ? std::clamp(fadeFactor, 0.0f, 1.0f) : 1.0f;
  c.a *= fade;
  return c;
}
std::shared_ptr<Texture> DecalProjector::image() const {
  // A material decides alone: when it has no texture the result is null, even if the decal's own
  // `texture` is set.
  return material ? material->textureImage() : CachedImage(texture, loadedPath_, image_);
}
void DecalProjector::OnEnable() { AddEnabled(this); }
void DecalProjector::OnDisable() { RemoveEnabled(this); }

ZV_DEFINE_TYPE(RenderSettings)
void RenderSettings::Describe(Fields<RenderSettings>& f) {
  // LoadSettings copies just the fields listed here, so a new setting must be added to be read
  // from the asset.
  f.Field("ambientColor", &RenderSettings::ambientColor)
      .Field("skyTopColor", &RenderSettings::skyTopColor)
      .Field("skyHorizonColor", &RenderSettings::skyHorizonColor)
      .Field("shadowDistance", &RenderSettings::shadowDistance)
      .Field("shadowCascades", &RenderSettings::shadowCascades)
      .Field("shadowMapSize", &RenderSettings::shadowMapSize)
      .Field("shadowStrength", &RenderSettings::shadowStrength)
      .Field("msaaSamples", &RenderSettings::msaaSamples)
      .Field("renderScale", &RenderSettings::renderScale);
}

// Created on the first call and kept until exit, so references to it stay valid when settings are
// loaded again.
RenderSettings& RenderSettings::Active() {
  static RenderSettings active;
  return active;
}

// Copies the asset field by field over the active settings, then repairs bad values. When the
// asset is absent or does not load, the current values stay untouched.
void RenderSettings::LoadSettings() {
  if (!Resources::Exists("Settings/Render")) return;
  const auto* s = Resources::Load<RenderSettings>("Settings/Render");
  if (!s) return;
  CopyContext ctx;
  for (const FieldInfo* f : StaticType().AllFields()) f->copy(&Active(), s, ctx);
  Active().Validate();
}

// Repairs each setting in place and logs a warning, so loading goes on with usable values.
void RenderSettings::Validate() {
  auto warn = [](const std::string& what) { Debug::LogWarning("render settings: " + what); };
  if (shadowCascades != 1 && shadowCascades != 2 && shadowCascades != 4) {
    warn("shadow cascades must be 1, 2 or 4, not " + std::to_string(shadowCascades) + "; using 2");
    shadowCascades = 2;
  }
  if (msaaSamples != 1 && msaaSamples != 2 && msaaSamples != 4 && msaaSamples != 8) {
    warn("MSAA samples must be 1, 2, 4 or 8, not " + std::to_string(msaaSamples) + "; using 1");
    msaaSamples = 1;
  }
  // Written as a negated range test so that NaN fails it too. 0.1 becomes 0.25 and 1.5 becomes 1,
  // while NaN and infinity become 1.
  if (!(renderScale >= 0.25f && renderScale <= 1.0f)) {
    float fixed = std::isfinite(renderScale) ? std::clamp(renderScale, 0.25f, 1.0f) : 1.0f;
    warn("render scale must be 0.25..1, not " + std::to_string(renderScale));
    renderScale = fixed;
  }
  if (shadowMapSize < 64 || shadowMapSize > 8192) {
    warn("shadow map size must be 64..8192, not " + std::to_string(shadowMapSize));
    // Only the range is enforced: 32 becomes 64, but 100 stays 100.
    shadowMapSize = std::clamp(shadowMapSize, 64, 8192);
  }
  // The negated comparison catches NaN as well as zero and below; infinity needs the second test.
  if (!(shadowDistance > 0) || !std::isfinite(shadowDistance)) {
    warn("shadow distance must be above 0");
    shadowDistance = 40;
  }
}

}  // namespace engine
