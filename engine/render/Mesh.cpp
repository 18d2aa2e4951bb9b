/*
 * Makes triangle meshes from generated unit shapes, OBJ text or files, and shares them by name.
 * Get looks in its cache, then asks Primitive for names that begin with "Primitive/" and ParseObj
 * for the rest, and falls back to a box marked as placeholder when neither gives a mesh. Both
 * paths write three fresh vertices per triangle, so corners are not shared between faces. Both
 * also finish by computing the bounds, which the renderer needs to skip meshes a decal cannot
 * touch and to fit the depth range of UI models.
 */
#include "engine/render/Mesh.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Ids rise from 1 and are not reused within a run, so a renderer cache keyed by id cannot take a
// new mesh for a destroyed one.
std::uint64_t NextMeshId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Builds convex shapes centred on the origin: each triangle is turned to face outward.
struct Builder {
  Mesh& mesh;
  void Tri(Vector3 a, Vector3 b, Vector3 c, Vector2 ua, Vector2 ub, Vector2 uc, bool orient = true) {
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (n.sqrMagnitude() < 1e-14f) return;  // the poles of a sphere
    // The centroid stands in for the outward direction, which holds for a convex shape around the
    // origin. A face through the origin gives a dot product of 0, which tells nothing, so Plane
    // and Quad pass orient = false and wind their corners themselves.
    if (orient && Vector3::Dot(n, (a + b + c) / 3.0f) < 0) {
      std::swap(b, c);
      std::swap(ub, uc);
    }
    for (auto [p, t] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}}) {
      mesh.triangles.push_back(static_cast<std::uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back(p);
      mesh.uv.push_back(t);
    }
  }
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud,
            bool orient = true) {
    Tri(a, b, c, ua, ub, uc, orient);
    Tri(a, c, d, ua, uc, ud, orient);
  }
};

void MakeBox(Builder& b) {
  const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  for (int i = 0; i < 3; ++i) {
    for (float s : {1.0f, -1.0f}) {
      // For i = 0 and s = 1 this gives n = (0.5, 0, 0), u = (0, 0.5, 0) and v = (0, 0, 0.5), the
      // face at x = 0.5. With s = -1 the corner order stays the same, and Tri swaps it to face
      // outward.
      Vector3 n = axes[i] * s * 0.5f, u = axes[(i + 1) % 3] * 0.5f, v = axes[(i + 2) % 3] * 0.5f;
      b.Quad(n - u - v, n + u - v, n + u + v, n - u + v, {0, 0}, {1, 0}, {1, 1}, {0, 1});
    }
  }
}

// A ring-and-segment body of revolution around Y: `profile` gives (radius, y) from bottom to top.
void MakeRevolved(Builder& b, const std::vector<Vector2>& profile, int segments) {
  // N profile points make N - 1 bands. The sphere's 9 points and 16 segments give 8 bands of 32
  // triangles; the two pole bands lose half of theirs in Tri, which leaves 224.
  for (std::size_t r = 0; r + 1 < profile.size(); ++r) {
    for (int s = 0; s < segments; ++s) {
      float a0 = 2 * Mathf::PI * s / segments, a1 = 2 * Mathf::PI * (s + 1) / segments;
      auto at = [&](std::size_t ring, float a) {
        return Vector3(std::cos(a) * profile[ring].x, profile[ring].y, std::sin(a) * profile[ring].x);
      };
      float u0 = static_cast<float>(s) / segments, u1 = static_cast<float>(s + 1) / segments;
      float v0 = static_cast<float>(r) / (profile.size() - 1), v1 = static_cast<float>(r + 1) / (profile.size() - 1);
      b.Quad(at(r, a0), at(r, a1), at(r + 1, a1), at(r + 1, a0), {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1});
    }
  }
  // Caps on flat ends.
  for (std::size_t r : {std::size_t{0}, profile.size() - 1}) {
    // An end of radius 0 is already closed by its band, so a disc is added only where the profile
    // ends open, as on the cylinder.
    if (profile[r].x <= 1e-6f) continue;
    Vector3 c(0, profile[r].y, 0);
    for (int s = 0; s < segments; ++s) {
      float a0 = 2 * Mathf::PI * s / segments, a1 = 2 * Mathf::PI * (s + 1) / segments;
      Vector3 p0(std::cos(a0) * profile[r].x, profile[r].y, std::sin(a0) * profile[r].x);
      Vector3 p1(std::cos(a1) * profile[r].x, profile[r].y, std::sin(a1) * profile[r].x);
      b.Tri(c, p0, p1, {0.5f, 0.5f}, {0.5f + std::cos(a0) * 0.5f, 0.5f + std::sin(a0) * 0.5f},
            {0.5f + std::cos(a1) * 0.5f, 0.5f + std::sin(a1) * 0.5f});
    }
  }
}

std::vector<Vector2> Hemisphere(float radius, float centreY, bool top, int rings) {
  std::vector<Vector2> p;
  for (int i = 0; i <= rings; ++i) {
    float t = static_cast<float>(i) / rings;  // 0 at the equator
    float a = t * Mathf::PI * 0.5f;
    p.push_back({std::cos(a) * radius, centreY + (top ? 1 : -1) * std::sin(a) * radius});
  }
  if (!top) std::reverse(p.begin(), p.end());
  return p;
}

}  // namespace

Mesh::Mesh() : id_(NextMeshId()) {}

// Starts from the first vertex rather than from zero, so a mesh away from the origin does not get
// the origin in its box. The version stays as it is: code that edits vertices must also call
// MarkChanged to have them uploaded again.
void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = {};
    return;
  }
  boundsMin = boundsMax = vertices[0];
  for (Vector3 v : vertices) {
    boundsMin = Vector3::Min(boundsMin, v);
    boundsMax = Vector3::Max(boundsMax, v);
  }
}

std::shared_ptr<Mesh> Mesh::Primitive(const std::string& kind) {
  auto mesh = std::make_shared<Mesh>();
  Builder b{*mesh};
  if (kind == "Box") {
    MakeBox(b);
  } else if (kind == "Sphere") {
    std::vector<Vector2> p;
    const int rings = 8;
    for (int i = 0; i <= rings; ++i) {
      float a = -Mathf::PI * 0.5f + Mathf::PI * i / rings;
      p.push_back({std::cos(a) * 0.5f, std::sin(a) * 0.5f});
    }
    // Rounding can leave the cosine slightly off 0 at the poles. Exact zeros make the pole points
    // of all segments coincide, and Tri drops the triangles that collapse there.
    p.front().x = p.back().x = 0;
    MakeRevolved(b, p, 16);
  } else if (kind == "Capsule") {
    std::vector<Vector2> p = Hemisphere(0.5f, -0.5f, false, 4);
    std::vector<Vector2> top = Hemisphere(0.5f, 0.5f, true, 4);
    // Both halves keep their equator point, at y = -0.5 and y = 0.5. The band between those two is
    // the straight side, and the whole capsule is 2 units high.
    p.insert(p.end(), top.begin(), top.end());
    p.front().x = p.back().x = 0;
    MakeRevolved(b, p, 16);
  } else if (kind == "Cylinder") {
    MakeRevolved(b, {{0.5f, -1.0f}, {0.5f, 1.0f}}, 16);
  } else if (kind == "Plane") {
    const int n = 10;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        float x0 = -5.0f + i, x1 = x0 + 1, z0 = -5.0f + j, z1 = z0 + 1;
        // Facing +Y: cross(b - a, c - a) points up.
        b.Quad({x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}, {i / 10.0f, j / 10.0f}, {i / 10.0f, (j + 1) / 10.0f},
               {(i + 1) / 10.0f, (j + 1) / 10.0f}, {(i + 1) / 10.0f, j / 10.0f}, false);
      }
    }
  } else if (kind == "Quad") {
    // Facing -Z: seen by a camera looking along +Z.
    b.Quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, false);
  } else {
    return nullptr;
  }
  mesh->name = "Primitive/" + kind;
  mesh->RecalculateBounds();
  return mesh;
}

// Skips lines with other tags. The first bad line fills error and ends with none, so no partial
// mesh gets out. A face can refer only to entries above it in the text, because the range check
// uses the counts read so far.
std::shared_ptr<Mesh> Mesh::ParseObj(const std::string& text, std::string& error) {
  std::vector<Vector3> pos;
  std::vector<Vector2> tex;
  auto mesh = std::make_shared<Mesh>();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool anyUv = false;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      Vector3 p;
      if (!(ls >> p.x >> p.y >> p.z)) {
        error = "line " + std::to_string(lineNo) + ": a vertex needs three numbers";
        return nullptr;
      }
      pos.push_back({p.x, p.y, -p.z});
    } else if (tag == "vt") {
      Vector2 t;
      if (!(ls >> t.x >> t.y)) {
        error = "line " + std::to_string(lineNo) + ": a texture coordinate needs two numbers";
        return nullptr;
      }
      tex.push_back(t);
    } else if (tag == "f") {
      std::vector<std::pair<int, int>> corners;
      std::string c;
      while (ls >> c) {
        char* end = nullptr;
        long vi = std::strtol(c.c_str(), &end, 10);
        long ti = 0;
        // "7/3/2" gives vi = 7 and ti = 3, while "7//2" and "7" leave ti at 0, which means no
        // texture coordinate. A normal index is ignored.
        if (*end == '/' && end[1] != '/' && end[1] != '\0') ti = std::strtol(end + 1, nullptr, 10);
        // Negative indices count back from the newest entry: with 8 positions read, -1 becomes 8.
        if (vi < 0) vi += static_cast<long>(pos.size()) + 1;
        if (ti < 0) ti += static_cast<long>(tex.size()) + 1;
        // Indices are still 1-based here. A corner that is not a number parses as 0 and is caught
        // by this check.
        if (vi < 1 || vi > static_cast<long>(pos.size()) || ti < 0 || ti > static_cast<long>(tex.size())) {
          error = "line " + std::to_string(lineNo) + ": face index out of range";
          return nullptr;
        }
        corners.push_back({static_cast<int>(vi) - 1, static_cast<int>(ti) - 1});
      }
      if (corners.size() < 3) {
        error = "line " + std::to_string(lineNo) + ": a face needs three corners";
        return nullptr;
      }
      // Fans the polygon out from its first corner, which suits convex faces. Four corners give
      // the triangles (0, 2, 1) and (0, 3, 2).
      for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        // Negating z mirrors the shape, so the winding turns: a, c, b.
        for (auto [vi, ti] : {corners[0], corners[k + 1], corners[k]}) {
          mesh->triangles.push_back(static_cast<std::uint32_t>(mesh->vertices.size()));
          mesh->vertices.push_back(pos[vi]);
          mesh->uv.push_back(ti >= 0 ? tex[ti] : Vector2());
          anyUv = anyUv || ti >= 0;
        }
      }
    }
  }
  if (mesh->triangles.empty()) {
    error = "no faces";
    return nullptr;
  }
  if (!anyUv) mesh->uv.clear();
  mesh->RecalculateBounds();
  return mesh;
}

std::shared_ptr<const Mesh> Mesh::Get(const std::string& name) {
  // The lock is held through the load, so two threads asking for one name load it once. The cache
  // owns its meshes and does not evict them; placeholders are kept too, so a bad name is logged
  // once.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const Mesh>> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::shared_ptr<Mesh> mesh;
  if (name.rfind("Primitive/", 0) == 0) {
    mesh = Primitive(name.substr(10));
    if (!mesh) Debug::LogError("unknown primitive mesh \"" + name + "\"");
  } else {
    std::string file = Resources::RawFilePath(name);
    std::ifstream in(file);
    if (file.empty() || !in) {
      Debug::LogError("cannot read the mesh \"" + name + "\"" +
                      (file.empty() ? ": the path leaves the resources root" : ": no such file"));
    } else {
      std::stringstream ss;
      ss << in.rdbuf();
      std::string error;
      mesh = ParseObj(ss.str(), error);
      if (!mesh) Debug::LogError("cannot read the mesh \"" + name + "\": " + error);
    }
  }
  if (!mesh) {
    mesh = Primitive("Box");
    mesh->isPlaceholder = true;
  }
  // Overwrites the name Primitive gave, so a placeholder carries the name that was asked for.
  mesh->name = name;
  cache[name] = mesh;
  return mesh;
}

}  // namespace engine
