/*
 * Shatters a mesh object into loose rigid pieces and dents another kind of mesh where it is
 * struck. A break runs from OnCollisionEnter to Break, which draws a random point in the object's
 * world box for each piece, takes one triangle of the mesh or a shared cube, and has MakePiece
 * build the object. Denting takes two steps: the collision callback only queues contact points and
 * velocities, and the next Update applies the whole queue to a private mesh copy made in Start,
 * then empties it.
 */
#include "game/props/BreakableObject.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace game {

namespace {

struct Bounds {
  engine::Vector3 min, max;
};

// The renderer's world box: the mesh bounds carried through the transform.
Bounds WorldBounds(const engine::Mesh& mesh, const engine::Transform& t) {
  // The box starts inside out, so the first corner replaces both ends whatever its sign.
  Bounds b{engine::Vector3{1e30f, 1e30f, 1e30f}, engine::Vector3{-1e30f, -1e30f, -1e30f}};
  // The bits of i choose the corner: i = 5 is binary 101, so x and z come from boundsMax and y
  // from boundsMin. All eight are needed because a rotation can make a different corner the
  // extreme one.
  for (int i = 0; i < 8; ++i) {
    engine::Vector3 local{(i & 1) ? mesh.boundsMax.x : mesh.boundsMin.x, (i & 2) ? mesh.boundsMax.y : mesh.boundsMin.y,
                          (i & 4) ? mesh.boundsMax.z : mesh.boundsMin.z};
    engine::Vector3 p = t.TransformPoint(local);
    b.min = engine::Vector3::Min(b.min, p);
    b.max = engine::Vector3::Max(b.max, p);
  }
  return b;
}

// Each axis is drawn on its own, so the point lies in the box but not necessarily inside the mesh.
engine::Vector3 RandomPointIn(const Bounds& b) {
  return {engine::Random::Range(b.min.x, b.max.x), engine::Random::Range(b.min.y, b.max.y),
          engine::Random::Range(b.min.z, b.max.z)};
}

// A single triangle of `source`; its collider needs a body, so the hull gets a
// fourth point a centimetre behind the face.
std::shared_ptr<engine::Mesh> TriangleOf(const engine::Mesh& source, int triangle, std::vector<engine::Vector3>& hull) {
  auto mesh = std::make_shared<engine::Mesh>();
  for (int k = 0; k < 3; ++k) {
    // Three consecutive indices form a triangle: triangle 4 reads entries 12, 13 and 14. The
    // caller must pass a triangle the source has.
    std::uint32_t index = source.triangles[static_cast<std::size_t>(triangle * 3 + k)];
    // An index beyond the vertex list gives a default vertex instead of an out-of-range read. The
    // vertices keep the source's local coordinates, so the piece's origin is the source's origin,
    // not the triangle's centre.
    mesh->vertices.push_back(index < source.vertices.size() ? source.vertices[index] : engine::Vector3{});
  }
  mesh->triangles = {0, 1, 2};
  mesh->name = source.name + " piece";
  mesh->RecalculateBounds();
  const auto& v = mesh->vertices;
  engine::Vector3 normal = engine::Vector3::Cross(v[1] - v[0], v[2] - v[0]);
  // A triangle with almost no area has a cross product near zero, which has no usable direction;
  // up stands in for it.
  normal = normal.sqrMagnitude() > 1e-12f ? normal.normalized() : engine::Vector3::up();
  hull = {v[0], v[1], v[2], (v[0] + v[1] + v[2]) / 3.0f - normal * 0.01f};
  return mesh;
}

// The hull is taken by value and moved into the collider, so each piece has its own points while
// several pieces may share one mesh.
engine::GameObject* MakePiece(const std::string& name, engine::Transform* parent, engine::Vector3 position,
                              engine::Quaternion rotation, float scale, std::shared_ptr<const engine::Mesh> mesh,
                              std::vector<engine::Vector3> hull, const engine::Handle<engine::Material>& material,
                              float mass) {
  engine::GameObject* go = engine::World::Current()->CreateGameObject(name, parent);
  engine::Transform* t = go->transform();
  t->SetPositionAndRotation(position, rotation);
  t->SetLocalScale(t->localScale() * scale);
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMesh(std::move(mesh));
  renderer->material = material;
  auto* body = go->AddComponent<engine::Rigidbody>();
  body->SetMass(mass);
  body->SetUseGravity(true);
  auto* shape = go->AddComponent<engine::MeshCollider>();
  shape->SetConvex(true);
  shape->SetPoints(std::move(hull));
  return go;
}

}  // namespace

ZV_DEFINE_TYPE(BreakableObject)
void BreakableObject::Describe(engine::Fields<BreakableObject>& f) {
  f.Field("numberOfPieces", &BreakableObject::numberOfPieces)
      .Field("cutFaceMaterial", &BreakableObject::cutFaceMaterial)
      .Field("pieceSizeMultiplier", &BreakableObject::pieceSizeMultiplier)
      .Field("requiredForce", &BreakableObject::requiredForce)
      .Method("Break", &BreakableObject::Break);
}

void BreakableObject::OnCollisionEnter(const engine::Collision& collision) {
  // Several contacts of one step may arrive after the first broke it.
  if (!gameObject()->activeSelf()) return;
  // Only a hit by something with a rigidbody counts, and an impulse equal to the limit is enough:
  // with the default 5, an impulse of (3, 0, 4) breaks the object.
  if (collision.rigidbody && collision.impulse.magnitude() >= requiredForce) Break();
}

std::shared_ptr<engine::Mesh> BreakableObject::PieceCube() {
  auto mesh = std::make_shared<engine::Mesh>();
  const float h = 0.1f;
  // Vertices 0 to 3 are the corners at z = -h and 4 to 7 those at z = +h; each run of six indices
  // below covers one face. Break also hands these eight points to the collider as its hull.
  mesh->vertices = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                    {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
  mesh->triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                     2, 3, 7, 2, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  mesh->name = "Piece cube";
  mesh->RecalculateBounds();
  return mesh;
}

void BreakableObject::Break() {
  engine::Debug::Log("Object breaking...");
  auto* filter = GetComponent<engine::MeshRenderer>();
  std::shared_ptr<const engine::Mesh> mesh = filter ? filter->sharedMesh() : nullptr;
  // This leaves before anything is created or deactivated, so an object without a full triangle to
  // draw stays as it is.
  if (!filter || !mesh || mesh->triangles.size() < 3) {
    engine::Debug::LogWarning("MeshFilter または Mesh が存在しません。");
    return;
  }
  engine::Transform* self = transform();
  // Pieces become siblings of this object rather than children, since this object is deactivated
  // at the end.
  engine::Transform* parent = self->parent();
  const Bounds bounds = WorldBounds(*mesh, *self);
  const int triangles = mesh->triangleCount();
  const bool detailed = triangles >= kMinTrianglesForPieces;
  // Built once and shared by all the pieces of this break.
  const std::shared_ptr<const engine::Mesh> cube = detailed ? nullptr : PieceCube();
  for (int i = 0; i < numberOfPieces; ++i) {
    engine::Vector3 position = RandomPointIn(bounds);
    if (detailed) {
      std::vector<engine::Vector3> hull;
      // The modulo reuses triangles when there are more pieces than triangles: with 24 triangles,
      // piece 25 takes triangle 1.
      auto piece = TriangleOf(*mesh, i % triangles, hull);
      // These pieces share a total mass of 1, so five of them weigh 0.2 each, whereas each cube
      // below weighs 0.1 whatever the count. Inside the loop numberOfPieces is at least 1, so the
      // division is never by zero.
      MakePiece("Piece_" + std::to_string(i), parent, position, self->rotation(), pieceSizeMultiplier, piece,
                std::move(hull), cutFaceMaterial, 1.0f / static_cast<float>(numberOfPieces));
    } else {
      MakePiece("RandomPiece_" + std::to_string(i), parent, position, engine::Random::rotationUniform(),
                pieceSizeMultiplier, cube, cube->vertices, cutFaceMaterial, 0.1f);
    }
  }
  // Being inactive is also what makes OnCollisionEnter ignore further contacts.
  gameObject()->SetActive(false);
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(MeshesDeformation025)
void MeshesDeformation025::Describe(engine::Fields<MeshesDeformation025>& f) {
  f.Field("meshFilter", &MeshesDeformation025::meshFilter)
      .Field("collider", &MeshesDeformation025::collider)
      .Field("impactDamage", &MeshesDeformation025::impactDamage)
      .Field("deformationRadius", &MeshesDeformation025::deformationRadius)
      .Field("maxDeformation", &MeshesDeformation025::maxDeformation)
      .Field("minVelocity", &MeshesDeformation025::minVelocity);
}

void MeshesDeformation025::Start() {
  if (!meshFilter) meshFilter = GetComponent<engine::MeshRenderer>();
  std::shared_ptr<const engine::Mesh> shared = meshFilter ? meshFilter->sharedMesh() : nullptr;
  if (!shared) {
    engine::Debug::LogWarning("MeshesDeformation025: '" + gameObject()->name() + "' has no mesh to dent");
    // _mesh stays null here, and Deform does nothing without it.
    return;
  }
  // Its own copy, so other objects drawing the same mesh keep their shape.
  _mesh = std::make_shared<engine::Mesh>();
  _mesh->vertices = shared->vertices;
  _mesh->uv = shared->uv;
  _mesh->triangles = shared->triangles;
  _mesh->name = shared->name + " (dented)";
  _mesh->RecalculateBounds();
  _originalVertices = _mesh->vertices;
  meshFilter->SetSharedMesh(_mesh);
}

void MeshesDeformation025::OnCollisionEnter(const engine::Collision& collision) {
  if (collision.contacts.empty()) return;
  if (collision.relativeVelocity.magnitude() > minVelocity) {
    // A collision queues one dent, at its first contact. Both lists grow together because Deform
    // reads them with the same index.
    _contactPoints.push_back(collision.contacts.front().point);
    _contactVelocities.push_back(collision.relativeVelocity * 0.02f);
    _isDeforming = true;
  }
}

void MeshesDeformation025::Update() {
  if (!_isDeforming) return;
  Deform();
  // The queue is emptied even if Deform had no mesh to work on, so contacts do not pile up.
  _contactPoints.clear();
  _contactVelocities.clear();
  _isDeforming = false;
}

void MeshesDeformation025::Deform() {
  if (!_mesh || !meshFilter) return;
  // The renderer may sit on another object, so its transform, not this one's, leads into mesh
  // space.
  const engine::Transform* t = meshFilter->transform();
  std::vector<engine::Vector3>& vertices = _mesh->vertices;
  for (std::size_t k = 0; k < _contactPoints.size(); ++k) {
    const engine::Vector3 p = t->InverseTransformPoint(_contactPoints[k]);
    const engine::Vector3 v = t->InverseTransformDirection(_contactVelocities[k]);
    for (engine::Vector3& vertex : vertices) {
      float distance = engine::Vector3::Distance(vertex, p);
      if (distance > deformationRadius) continue;
      // The push fades linearly to the rim: with radius 0.5 and damage 1, f is 0.5 at the contact,
      // 0.1 at distance 0.4 and 0 at 0.5. The random offset below does not fade, so it roughens
      // the whole dented area.
      float f = (deformationRadius - distance) * impactDamage;
      engine::Vector3 move = v * f + engine::Random::insideUnitSphere() * 0.05f;
      // One contact moves a vertex at most maxDeformation.
      if (move.magnitude() > maxDeformation) move = move.normalized() * maxDeformation;
      // The next contact measures from the moved vertex, and dents from repeated hits add up; the
      // cap does not limit their sum.
      vertex = vertex + move;
    }
  }
  _mesh->RecalculateBounds();
  _mesh->MarkChanged();
  if (collider) {
    collider->SetPoints(vertices);
    // The physics builds a hull when the collider registers.
    if (collider->enabled()) {
      // Switching off and on registers the collider anew with the dented points. One that was
      // disabled stays disabled.
      collider->SetEnabled(false);
      collider->SetEnabled(true);
    }
  }
}

}  // namespace game
