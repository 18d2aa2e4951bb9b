#pragma once
// Props that react to hits with their shape: objects that shatter into
// pieces, meshes that dent where they are struck.
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Material;
class Mesh;
class MeshCollider;
class MeshRenderer;
}  // namespace engine

namespace game {

class BreakableObject : public engine::Behaviour {
  ZV_TYPE(BreakableObject, engine::Behaviour)

 public:
  // Meshes with fewer triangles break into small cubes instead.
  static constexpr int kMinTrianglesForPieces = 20;

  int numberOfPieces = 5;
  engine::Handle<engine::Material> cutFaceMaterial;
  float pieceSizeMultiplier = 1;
  float requiredForce = 5;  // impulse needed to break

  // Replaces the object by `numberOfPieces` falling pieces and deactivates it.
  void Break();
  void OnCollisionEnter(const engine::Collision& collision) override;

  // The 12-triangle cube of half-size 0.1 the small pieces use.
  static std::shared_ptr<engine::Mesh> PieceCube();
};

class MeshesDeformation025 : public engine::Behaviour {
  ZV_TYPE(MeshesDeformation025, engine::Behaviour)

 public:
  engine::Handle<engine::MeshRenderer> meshFilter;  // the mesh that dents
  engine::Handle<engine::MeshCollider> collider;    // optional: takes the dented shape
  float impactDamage = 1;
  float deformationRadius = 0.5f;
  float maxDeformation = 0.5f;  // the longest move one contact gives a vertex
  float minVelocity = 2;

  void OnCollisionEnter(const engine::Collision& collision) override;

  int PendingContactCount() const { return static_cast<int>(_contactPoints.size()); }
  // The dented copy the renderer draws (none before Start).
  const engine::Mesh* Mesh() const { return _mesh.get(); }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Deform();

  std::vector<engine::Vector3> _contactPoints;
  std::vector<engine::Vector3> _contactVelocities;
  std::vector<engine::Vector3> _originalVertices;
  bool _isDeforming = false;
  std::shared_ptr<engine::Mesh> _mesh;
};

}  // namespace game
