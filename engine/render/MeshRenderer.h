#pragma once
// Materials (data assets) and the renderer of a mesh on an object.
#include <memory>
#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class Mesh;
class Texture;

class Material : public DataAsset {
  ZV_TYPE(Material, DataAsset)

 public:
  Color color = Color::white();
  std::string texture;  // image path below the resources root; empty for none
  Color emission = Color::black();
  bool transparent = false;
  bool unlit = false;

  // The image of `texture` (loaded when first asked, again when the path changes), or none.
  std::shared_ptr<Texture> textureImage() const;

 private:
  mutable std::string loadedPath_;
  mutable std::shared_ptr<Texture> image_;
};

class MeshRenderer : public Behaviour {
  ZV_TYPE(MeshRenderer, Behaviour)

 public:
  std::string mesh = "Primitive/Box";
  Handle<Material> material;
  Color color = Color::white();  // multiplied with the material colour
  bool castShadows = true;
  bool receiveShadows = true;

  // The mesh named by `mesh` (looked up again when the name changes), or
  // the one given by SetSharedMesh.
  const std::shared_ptr<const Mesh>& sharedMesh() const;
  // A mesh made in code (pieces, dented copies). It is kept while `mesh` keeps
  // the name this gives it; naming another mesh goes back to the lookup.
  // Copies of the object share it.
  void SetSharedMesh(std::shared_ptr<const Mesh> m);
  void CopyExtra(const Component& source, CopyContext& ctx) override;
  // Material colour times the tint.
  Color finalColor() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  mutable std::string loadedName_;
  mutable std::shared_ptr<const Mesh> mesh_;
  mutable bool runtime_ = false;
};

}  // namespace engine
