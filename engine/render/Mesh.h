#pragma once
// Triangle meshes: the unit primitives and OBJ files below the resources root.
// Front faces wind clockwise seen from outside (left-handed), so a face's
// normal is cross(b - a, c - a).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Mesh {
 public:
  Mesh();
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;  // empty or one per vertex
  std::vector<std::uint32_t> triangles;
  std::string name;
  bool isPlaceholder = false;  // drawn in magenta: the file could not be read
  Vector3 boundsMin, boundsMax;

  void RecalculateBounds();
  void MarkChanged() { ++version_; }
  std::uint64_t id() const { return id_; }
  std::uint64_t version() const { return version_; }
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }

  // "Primitive/Box", "Primitive/Sphere", "Primitive/Capsule", "Primitive/Cylinder",
  // "Primitive/Plane", "Primitive/Quad", or an .obj path below the resources
  // root. Shared and cached; a missing or broken file gives one log line and
  // a placeholder box.
  static std::shared_ptr<const Mesh> Get(const std::string& name);
  static std::shared_ptr<Mesh> Primitive(const std::string& kind);  // none for an unknown kind
  // Wavefront OBJ text (v, vt, f), read as right-handed: z is negated and the winding turned.
  static std::shared_ptr<Mesh> ParseObj(const std::string& text, std::string& error);

 private:
  std::uint64_t id_;
  std::uint64_t version_ = 1;
};

}  // namespace engine
