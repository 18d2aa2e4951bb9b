// Primitives, OBJ files and the placeholders for what cannot be read.
#include <gtest/gtest.h>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

Vector3 Size(const Mesh& m) { return m.boundsMax - m.boundsMin; }

TEST(MeshTest, PrimitivesHaveUnitSizesAndOutwardFaces) {
  struct Case {
    const char* kind;
    Vector3 size;
    bool closed;  // every face points away from the centre
  };
  // The flat shapes have zero extent along their normal, and no inside, so their facing is checked
  // against a fixed axis instead of the centre.
  const Case cases[] = {{"Box", {1, 1, 1}, true},       {"Sphere", {1, 1, 1}, true},
                        {"Capsule", {1, 2, 1}, true},   {"Cylinder", {1, 2, 1}, true},
                        {"Plane", {10, 0, 10}, false},  {"Quad", {1, 1, 0}, false}};
  for (const Case& c : cases) {
    auto m = Mesh::Primitive(c.kind);
    ASSERT_TRUE(m) << c.kind;
    Vector3 s = Size(*m);
    EXPECT_NEAR(s.x, c.size.x, 0.02f) << c.kind;
    EXPECT_NEAR(s.y, c.size.y, 0.02f) << c.kind;
    EXPECT_NEAR(s.z, c.size.z, 0.02f) << c.kind;
    for (std::size_t t = 0; t < m->triangles.size(); t += 3) {
      Vector3 a = m->vertices[m->triangles[t]], b = m->vertices[m->triangles[t + 1]], cc = m->vertices[m->triangles[t + 2]];
      // The normal follows from the winding order alone, so this pins the order in which each
      // triangle lists its corners.
      Vector3 n = Vector3::Cross(b - a, cc - a);
      if (c.closed) {
        // The sum of the corners is three times the triangle's centre, and the shapes are centred
        // on the origin, so a positive dot product means facing outward. A triangle without area
        // gives 0 and fails too.
        ASSERT_GT(Vector3::Dot(n, a + b + cc), 0) << c.kind << " triangle " << t / 3;
      } else if (std::string(c.kind) == "Plane") {
        ASSERT_GT(n.y, 0) << "the plane faces +Y";
      } else {
        ASSERT_LT(n.z, 0) << "the quad faces -Z";
      }
    }
  }
  // An unknown kind gives null, not a placeholder.
  EXPECT_FALSE(Mesh::Primitive("Torus"));
}

TEST(MeshTest, ObjIsReadRightHandedWithPolygonsSplit) {
  // A unit square in the XY plane facing +Z in right-handed terms (counter-clockwise), then a bad face.
  std::string error;
  // Face indices count from 1, as position/uv pairs. The quad becomes two triangles with their own
  // three vertices each, which the loop below relies on.
  auto m = Mesh::ParseObj("v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n", error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->triangleCount(), 2);
  EXPECT_FLOAT_EQ(m->vertices[0].z, -1.0f);  // z mirrored
  ASSERT_EQ(m->uv.size(), m->vertices.size());
  for (int t = 0; t < 2; ++t) {
    Vector3 a = m->vertices[3 * t], b = m->vertices[3 * t + 1], c = m->vertices[3 * t + 2];
    // Facing +Z right-handed becomes facing -Z here: still toward where the viewer was.
    EXPECT_LT(Vector3::Cross(b - a, c - a).z, 0);
  }
  // The face asks for vertices 2 and 3 when only one exists; the message has to name the face's
  // line, counted from 1.
  EXPECT_FALSE(Mesh::ParseObj("v 0 0 0\nf 1 2 3\n", error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  EXPECT_FALSE(Mesh::ParseObj("v 0 0\n", error));
  // A file without geometry is an error, not an empty mesh.
  EXPECT_FALSE(Mesh::ParseObj("# nothing\n", error));
}

// Points the static resource root at the fixture assets, where the requested files don't exist.
// The old root is read at construction, before SetUp replaces it.
class PlaceholderTest : public ::testing::Test {
 protected:
  std::string previousRoot = Resources::Root();
  void SetUp() override { Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets"); }
  void TearDown() override { Resources::SetRoot(previousRoot); }
};

TEST_F(PlaceholderTest, MissingMeshIsAPlaceholderBoxWithOneLogLine) {
  LogCounter log;
  MeshRenderer r;
  r.mesh = "Meshes/DoesNotExist.obj";
  const auto& m = r.sharedMesh();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->isPlaceholder);
  EXPECT_GT(m->triangleCount(), 0);
  // The failed load is cached under its path as well, so asking again returns the same object and
  // the error count stays at one.
  EXPECT_EQ(Mesh::Get("Meshes/DoesNotExist.obj"), m);  // cached: no second line
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Saw("Meshes/DoesNotExist.obj"));
  // The flag, not the box shape, marks a placeholder.
  EXPECT_FALSE(Mesh::Get("Primitive/Box")->isPlaceholder);
}

TEST_F(PlaceholderTest, MissingMaterialTextureIsAPlaceholderWithOneLogLine) {
  LogCounter log;
  Material mat;
  mat.texture = "Textures/DoesNotExist.png";
  auto t = mat.textureImage();
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isPlaceholder);
  EXPECT_EQ(mat.textureImage(), t);
  EXPECT_EQ(log.Errors(), 1);
  // An empty path means no texture was asked for: the result is null, and the image fetched for
  // the old path is dropped.
  mat.texture.clear();
  EXPECT_FALSE(mat.textureImage());
}

}  // namespace
