// The camera's conversions agree with each other and with the projection the renderer draws with.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

namespace {

// Fixture camera stands off the origin, pitched and turned, so a conversion that drops the
// position or the rotation can't pass. The screen size is shared static state, which is why the
// old one is put back.
class CameraTest : public ::testing::Test {
 protected:
  World world;
  Camera* cam = nullptr;
  // Read when the fixture is constructed, before SetUp overwrites the size, so TearDown restores
  // the real one.
  int oldW = Screen::width(), oldH = Screen::height();
  void SetUp() override {
    Screen::SetSize(540, 960);
    GameObject* go = world.CreateGameObject("Camera");
    go->transform()->SetPosition({1, 2, -5});
    go->transform()->SetRotation(Quaternion::Euler(15, 30, 0));
    cam = go->AddComponent<Camera>();
    cam->fieldOfView = 60;
  }
  void TearDown() override { Screen::SetSize(oldW, oldH); }
};

void ExpectNear(Vector3 a, Vector3 b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTest, ScreenPointToRayAndBackRoundTrip) {
  const Vector2 points[] = {{270, 480}, {0, 0}, {540, 960}, {12.5f, 900}, {500, 33}};
  for (Vector2 s : points) {
    Ray r = cam->ScreenPointToRay(s);
    for (float d : {1.0f, 7.0f, 40.0f}) {
      // The direction is normalised so that d is a distance in world units. Every point along one
      // ray has to land on the same pixel, whatever d is.
      Vector3 w = r.origin + r.direction.normalized() * d;
      Vector3 back = cam->WorldToScreenPoint(w);
      EXPECT_NEAR(back.x, s.x, 0.02f) << "screen " << s.x << "," << s.y << " at " << d;
      EXPECT_NEAR(back.y, s.y, 0.02f) << "screen " << s.x << "," << s.y << " at " << d;
    }
  }
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTrip) {
  const Vector3 points[] = {{0, 0, 3}, {4, 1, 10}, {-2, 5, 2}, {1, 2, 30}};
  for (Vector3 p : points) {
    // s.z carries the depth along the camera's forward axis; ScreenToWorldPoint needs it to pick
    // one point on the pixel's ray.
    Vector3 s = cam->WorldToScreenPoint(p);
    ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f);
  }
}

TEST_F(CameraTest, KnownPointsProjectWhereTheFieldOfViewSays) {
  Transform* t = cam->transform();
  // Half the 60 degree field. At depth 5 the view reaches 5 * 0.577 = 2.89 up, and 2.89 * 540 /
  // 960 = 1.62 sideways.
  float tanHalf = std::tan(30.0f * Mathf::Deg2Rad);
  struct Case {
    Vector3 local;  // in the camera's space
    Vector2 screen;
  };
  const Case cases[] = {
      {{0, 0, 5}, {270, 480}},                                   // straight ahead: the centre
      {{0, 5 * tanHalf, 5}, {270, 960}},                         // top edge of the vertical field
      {{-5 * tanHalf * 540.0f / 960.0f, 0, 5}, {0, 480}},        // left edge
      {{2 * tanHalf * 540.0f / 960.0f, -2 * tanHalf, 2}, {540, 0}},  // bottom-right corner
  };
  for (const Case& c : cases) {
    Vector3 s = cam->WorldToScreenPoint(t->TransformPoint(c.local));
    EXPECT_NEAR(s.x, c.screen.x, 0.05f);
    EXPECT_NEAR(s.y, c.screen.y, 0.05f);
    EXPECT_NEAR(s.z, c.local.z, 1e-4f);
    // The same through the matrices the renderer uses, in normalised device coordinates.
    Vector3 ndc = (cam->projectionMatrix() * cam->worldToCameraMatrix()).MultiplyPoint(t->TransformPoint(c.local));
    // Device coordinates run from -1 to 1, so half the screen size scales them: x = 1 gives 2 *
    // 270 = 540.
    EXPECT_NEAR((ndc.x + 1) * 270, c.screen.x, 0.05f);
    EXPECT_NEAR((ndc.y + 1) * 480, c.screen.y, 0.05f);
  }
}

TEST_F(CameraTest, DepthMapsNearAndFarPlanesToTheClipRange) {
  Matrix4x4 p = cam->projectionMatrix();
  // Points in front of the camera have positive z in its space, and the planes map to -1 and 1,
  // not 0 and 1.
  EXPECT_NEAR(p.MultiplyPoint({0, 0, cam->nearClipPlane}).z, -1.0f, 1e-4f);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, cam->farClipPlane}).z, 1.0f, 1e-3f);
  Ray r = cam->ScreenPointToRay({270, 480});
  ExpectNear(r.direction.normalized(), cam->transform()->forward(), 1e-5f);
  // The ray starts on the near plane, not at the camera's position.
  ExpectNear(r.origin, cam->transform()->position() + cam->transform()->forward() * cam->nearClipPlane, 1e-4f);
}

TEST(Matrix4x4Test, InverseUndoesTransforms) {
  // Uneven scale on top of a rotation: the transpose of the rotation part wouldn't serve as an
  // inverse here.
  Matrix4x4 m = Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(10, 70, -20), {2, 0.5f, 3});
  Matrix4x4 id = m * m.inverse();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
  }
  Vector3 p(0.3f, 4, -1);
  // The product above has the inverse on the right; this applies it on the left, after m.
  ExpectNear(m.inverse().MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f);
}

}  // namespace
