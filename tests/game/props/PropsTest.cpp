/*
 * Exercises props in small worlds built anew for each test: objects that shatter, meshes that
 * dent, ropes that can be cut, wind from a spinning rotor, a zone that breaks ragdoll parts, and a
 * holder that carries a thing. The shatter and dent tests hand a made-up collision straight to
 * OnCollisionEnter, so force and speed are exact. The falling pieces, the cut rope, the wind and
 * the zone step the main physics scene as well. Several results appear only after World::Frame, so
 * the benches for dents and ropes run one frame before a test reads anything. Benches own the
 * world and keep raw pointers into it, which are valid as long as the bench lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Effects.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/props/BreakableObject.h"
#include "game/props/Props.h"
#include "game/props/Rope.h"
#include "game/ragdoll/ActiveRagdollPart.h"

using engine::Vector3;

namespace {

// Frames and physics steps share this length, so a count of steps converts directly to time: 60
// steps are one second.
constexpr float kStep = 1.0f / 60.0f;

// Collects the log lines of a scope.
struct LogCapture {
  // Declared before the id, so the vector is built before the listener that pushes into it is
  // registered.
  std::vector<engine::LogMessage> lines;
  int id;
  // The listener holds this object's address, so a capture has to stay where it was built; copying
  // or moving it would leave the listener writing to the first one.
  LogCapture() : id(engine::Debug::AddListener([this](const engine::LogMessage& m) { lines.push_back(m); })) {}
  ~LogCapture() { engine::Debug::RemoveListener(id); }
  // Adds one for each line whose type and whole text both match; a message that merely contains
  // the text does not count.
  int Count(engine::LogType type, const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l.type == type && l.message == text;
    return n;
  }
};

// Builds a collision without running physics. A null body stands for a collider that has no rigid
// body, and the single contact has an upward normal. Tests of breaking fill in the impulse, tests
// of denting the relative velocity.
engine::Collision Hit(engine::Rigidbody* body, Vector3 impulse, Vector3 point = {}, Vector3 relativeVelocity = {}) {
  engine::Collision c;
  c.rigidbody = body;
  c.impulse = impulse;
  c.relativeVelocity = relativeVelocity;
  c.contacts.push_back({point, Vector3::up()});
  return c;
}

// --- BreakableObject --------------------------------------------------------

struct BreakBench {
  engine::World world;
  // Belongs to the bench so that a test can recognise it on the pieces by its address.
  engine::Material cutFace;
  engine::GameObject* shelf = nullptr;
  engine::GameObject* object = nullptr;
  game::BreakableObject* breakable = nullptr;
  engine::Rigidbody* ball = nullptr;

  // The shelf gives the object a parent, and the offset and uneven scale make the world box differ
  // from the local one. Pieces placed by local coordinates would land outside the box that the
  // tests check.
  explicit BreakBench(const std::string& mesh) {
    shelf = world.CreateGameObject("Shelf");
    shelf->transform()->SetPosition({0, 2, 0});
    object = world.CreateGameObject("Vase", shelf->transform());
    object->transform()->SetLocalPosition({1, 0, 0});
    object->transform()->SetLocalScale({2, 1, 1});
    object->AddComponent<engine::MeshRenderer>()->mesh = mesh;
    breakable = object->AddComponent<game::BreakableObject>();
    breakable->cutFaceMaterial = &cutFace;
    ball = world.CreateGameObject("Ball")->AddComponent<engine::Rigidbody>();
  }

  // Finds the pieces as the shelf's children other than the object itself, so they must be made as
  // siblings of it. They come back in child order, which the tests take as the order of their
  // numbers.
  std::vector<engine::Transform*> Pieces() const {
    std::vector<engine::Transform*> out;
    for (int i = 0; i < shelf->transform()->childCount(); ++i) {
      if (shelf->transform()->GetChild(i) != object->transform()) out.push_back(shelf->transform()->GetChild(i));
    }
    return out;
  }
};

// The threshold counts as enough: 5.0 breaks and 4.999 does not. Without a rigid body on the other
// side even 500 does nothing.
TEST(BreakableObjectTest, BreaksAtRequiredForceOnlyWhenTheOtherHasABody) {
  struct Case {
    const char* name;
    bool withBody;
    float impulse;
    bool breaks;
  };
  const Case cases[] = {
      {"exactly the required force", true, 5.0f, true},
      {"just below it", true, 4.999f, false},
      {"far above it, static collider", false, 500.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case, because breaking switches the object off and leaves pieces on the
    // shelf.
    BreakBench bench("Primitive/Box");
    EXPECT_FLOAT_EQ(bench.breakable->requiredForce, 5.0f);
    LogCapture log;
    // The vector (3, 4, 0) is 5 long, so scaling it by impulse / 5 gives exactly the wanted length
    // spread over two axes. For 500 it becomes (300, 400, 0). A check of one component instead of
    // the length would fail here.
    bench.breakable->OnCollisionEnter(Hit(c.withBody ? bench.ball : nullptr, Vector3(3, 4, 0) * (c.impulse / 5)));
    EXPECT_EQ(bench.object->activeSelf(), !c.breaks);
    EXPECT_EQ(bench.Pieces().size(), c.breaks ? 5u : 0u);
    EXPECT_EQ(log.Count(engine::LogType::Log, "Object breaking..."), c.breaks ? 1 : 0);
  }
}

// The source mesh's triangle count picks the kind of piece. Below kMinTrianglesForPieces the
// pieces are small cubes with 8 vertices and a mass of 0.1; from there on each is one triangle of
// the source with a mass of 0.2.
TEST(BreakableObjectTest, CubesBreakIntoSmallCubesAndDetailedMeshesIntoTriangles) {
  struct Case {
    const char* mesh;
    const char* prefix;
    float mass;
    int vertices;
  };
  const Case cases[] = {{"Primitive/Box", "RandomPiece_", 0.1f, 8}, {"Primitive/Sphere", "Piece_", 0.2f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    BreakBench bench(c.mesh);
    bench.breakable->pieceSizeMultiplier = 1.5f;
    auto source = bench.object->GetComponent<engine::MeshRenderer>()->sharedMesh();
    // Makes sure that the two primitives really lie on either side of the limit. From here on, a
    // vertex count of 3 marks the triangle branch.
    ASSERT_EQ(source->triangleCount() >= game::BreakableObject::kMinTrianglesForPieces, c.vertices == 3);
    // The renderer's world box: x from 0 to 2 (scaled 2 about x = 1), y 1.5..2.5.
    bench.breakable->Break();
    EXPECT_TRUE(bench.object->IsLive()) << "deactivated, not destroyed";
    EXPECT_FALSE(bench.object->activeSelf());

    auto pieces = bench.Pieces();
    ASSERT_EQ(pieces.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      engine::GameObject* piece = pieces[static_cast<std::size_t>(i)]->gameObject();
      EXPECT_EQ(piece->name(), c.prefix + std::to_string(i));
      // The pieces are placed at random, so the test checks just that each lies within the box,
      // with a small margin for rounding.
      Vector3 p = piece->transform()->position();
      EXPECT_TRUE(p.x >= -1e-4f && p.x <= 2 + 1e-4f && p.y >= 1.5f - 1e-4f && p.y <= 2.5f + 1e-4f &&
                  std::fabs(p.z) <= 0.5f + 1e-4f)
          << p.x << " " << p.y << " " << p.z;
      EXPECT_EQ(piece->transform()->localScale(), Vector3(1.5f, 1.5f, 1.5f));
      auto* body = piece->GetComponent<engine::Rigidbody>();
      ASSERT_NE(body, nullptr);
      EXPECT_FLOAT_EQ(body->mass(), c.mass);
      EXPECT_TRUE(body->useGravity());
      auto* renderer = piece->GetComponent<engine::MeshRenderer>();
      ASSERT_NE(renderer, nullptr);
      EXPECT_EQ(renderer->material.get(), &bench.cutFace);
      const auto& mesh = renderer->sharedMesh();
      ASSERT_EQ(mesh->vertices.size(), static_cast<std::size_t>(c.vertices));
      // A cube has six faces of two triangles, hence 12.
      EXPECT_EQ(mesh->triangleCount(), c.vertices == 3 ? 1 : 12);
      if (c.vertices == 3) {
        // Piece i is cut from triangle i of the source, whose corners are index entries i * 3 to i
        // * 3 + 2. Piece 2 therefore uses entries 6, 7 and 8. The vertices stay in the source's
        // local coordinates; the size comes from the piece's scale.
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(mesh->vertices[static_cast<std::size_t>(k)],
                    source->vertices[source->triangles[static_cast<std::size_t>(i * 3 + k)]]);
        }
        EXPECT_EQ(piece->transform()->rotation().x, bench.object->transform()->rotation().x);
      } else {
        // Half an edge, before the scale of 1.5 set above stretches it to 0.15.
        EXPECT_EQ(mesh->boundsMax, Vector3(0.1f, 0.1f, 0.1f));
      }
      auto* hull = piece->GetComponent<engine::MeshCollider>();
      ASSERT_NE(hull, nullptr);
      EXPECT_TRUE(hull->convex());
      // A single triangle has three corners and encloses no volume, so its hull needs at least one
      // point beyond those of the mesh.
      EXPECT_GE(hull->points().size(), 4u) << "a hull with a body, so it collides";
    }
  }
}

// With nothing to cut, Break gives up before switching the object off, so a badly set up prop
// stays visible.
TEST(BreakableObjectTest, WithoutAMeshItWarnsAndStays) {
  engine::World world;
  auto* go = world.CreateGameObject("Empty");
  auto* breakable = go->AddComponent<game::BreakableObject>();
  LogCapture log;
  breakable->Break();
  // The Japanese text says that there is no MeshFilter or Mesh. It is compared whole, so a change
  // of wording in the component has to be made here too.
  EXPECT_EQ(log.Count(engine::LogType::Warning, "MeshFilter または Mesh が存在しません。"), 1);
  EXPECT_TRUE(go->activeSelf());
}

TEST(BreakableObjectTest, PiecesFallOnTheFloorInALiveScene) {
  BreakBench bench("Primitive/Box");
  auto* floor = bench.world.CreateGameObject("Floor");
  // One unit thick and centred at -0.5, so its top is at y = 0 and the heights below are measured
  // from the floor.
  floor->transform()->SetPosition({0, -0.5f, 0});
  floor->AddComponent<engine::BoxCollider>()->SetSize({20, 1, 20});
  engine::Random::InitState(5);  // the pieces' places are random; one may land on another
  bench.breakable->Break();
  // Four seconds of physics. A fall from the top of the box at 2.5 takes about 0.7 s, which leaves
  // the rest for settling.
  for (int i = 0; i < 240; ++i) engine::PhysicsScene::Main()->Simulate(kStep);
  for (engine::Transform* piece : bench.Pieces()) {
    EXPECT_LT(piece->position().y, 0.45f) << piece->gameObject()->name() << " fell (at most onto another piece)";
    EXPECT_GT(piece->position().y, 0.05f) << piece->gameObject()->name() << " rests on the floor";
  }
}

// --- MeshesDeformation025 ----------------------------------------------------

struct DentBench {
  engine::World world;
  engine::GameObject* object = nullptr;
  game::MeshesDeformation025* dent = nullptr;
  engine::MeshCollider* hull = nullptr;
  // The vertices before any contact; every dent is measured against them.
  std::vector<Vector3> original;

  DentBench() {
    object = world.CreateGameObject("Car");
    object->AddComponent<engine::MeshRenderer>()->mesh = "Primitive/Box";
    hull = object->AddComponent<engine::MeshCollider>();
    // Four points unlike the box's corners, so a later match between hull and mesh can only come
    // from the component refilling the collider.
    hull->SetPoints({{-1, -1, -1}, {1, -1, -1}, {0, 1, -1}, {0, 0, 1}});
    dent = object->AddComponent<game::MeshesDeformation025>();
    dent->collider = hull;
    // The frame comes before the snapshot, so that the component has set up its mesh when the
    // vertices are copied.
    world.Frame(kStep);
    original = dent->Mesh()->vertices;
  }

  // Gives neither a body nor an impulse: a dent depends on the relative velocity and the place of
  // the contact. The object sits unturned at the origin, so world points and mesh points are the
  // same.
  void Contact(Vector3 point, float speed) {
    dent->OnCollisionEnter(Hit(nullptr, {}, point, Vector3(-speed, 0, 0)));
  }
  // Vertices within `radius` of `point` moved, the rest did not.
  void ExpectMovedOnlyNear(Vector3 point, float radius) const {
    const auto& now = dent->Mesh()->vertices;
    // Vertices near either of the two opposite corners that the tests hit are left out of the
    // unmoved check, since the other contact may have shifted them. Neighbouring corners of the
    // box are 1 apart, so a radius of 0.5 around one does not reach the next.
    for (std::size_t i = 0; i < now.size(); ++i) {
      bool near = Vector3::Distance(original[i], point) <= radius;
      if (near) {
        EXPECT_NE(now[i], original[i]) << i;
      } else if (Vector3::Distance(original[i], Vector3(0.5f, 0.5f, 0.5f)) > radius &&
                 Vector3::Distance(original[i], Vector3(-0.5f, -0.5f, -0.5f)) > radius) {
        EXPECT_EQ(now[i], original[i]) << i;
      }
    }
  }
};

// The speed has to exceed the limit: 2.0 queues nothing and 2.01 queues one contact. The frame in
// between shows that nothing was applied behind the counter's back either.
TEST(MeshesDeformationTest, ASpeedOfExactlyMinVelocityLeavesNoDent) {
  DentBench bench;
  bench.Contact({0.5f, 0.5f, 0.5f}, 2.0f);
  EXPECT_EQ(bench.dent->PendingContactCount(), 0);
  bench.world.Frame(kStep);
  EXPECT_EQ(bench.dent->Mesh()->vertices, bench.original);
  bench.Contact({0.5f, 0.5f, 0.5f}, 2.01f);
  EXPECT_EQ(bench.dent->PendingContactCount(), 1);
}

// Contacts wait in a queue until the next frame, so a second one in the same step must not replace
// the first. Hitting opposite corners makes the loss of either one visible.
TEST(MeshesDeformationTest, SeveralContactsOfOneStepAreAllAppliedTheNextFrame) {
  DentBench bench;
  EXPECT_NE(bench.object->GetComponent<engine::MeshRenderer>()->sharedMesh()->id(),
            engine::Mesh::Get("Primitive/Box")->id())
      << "dents its own copy, not the shared box";
  const Vector3 a{0.5f, 0.5f, 0.5f}, b{-0.5f, -0.5f, -0.5f};
  bench.Contact(a, 50);
  bench.Contact(b, 50);
  EXPECT_EQ(bench.dent->Mesh()->vertices, bench.original) << "nothing moves before the frame";
  // Read before the frame as a baseline; the test needs it to grow, not to reach a particular
  // number.
  const auto version = bench.dent->Mesh()->version();
  bench.world.Frame(kStep);
  EXPECT_EQ(bench.dent->PendingContactCount(), 0);
  EXPECT_GT(bench.dent->Mesh()->version(), version) << "the renderer sees the change";
  bench.ExpectMovedOnlyNear(a, 0.5f);
  bench.ExpectMovedOnlyNear(b, 0.5f);
  EXPECT_EQ(bench.hull->points(), bench.dent->Mesh()->vertices) << "the collider takes the dented shape";
  // The mesh shared by other boxes still starts with the vertex it had before the dents.
  EXPECT_EQ(*engine::Mesh::Get("Primitive/Box")->vertices.data(), bench.original.front());
}

TEST(MeshesDeformationTest, OneContactMovesAVertexAtMostMaxDeformation) {
  DentBench bench;
  bench.dent->maxDeformation = 0.1f;
  bench.Contact({0.5f, 0.5f, 0.5f}, 1000);  // v × f alone would be 10
  bench.world.Frame(kStep);
  float longest = 0;
  const auto& now = bench.dent->Mesh()->vertices;
  for (std::size_t i = 0; i < now.size(); ++i) longest = std::max(longest, Vector3::Distance(now[i], bench.original[i]));
  // The lower bound shows that the limit was really reached, so the upper one is not passed by a
  // dent that was small anyway. The extra 1e-5 allows for rounding in the distance.
  EXPECT_GT(longest, 0.09f);
  EXPECT_LE(longest, 0.1f + 1e-5f);
}

// --- Ropes -------------------------------------------------------------------

// A rope of five capsule segments hanging from the world, each a child of the
// one above it and jointed to it.
struct RopeBench {
  engine::World world;
  engine::GameObject* level = nullptr;
  engine::GameObject* rope = nullptr;
  engine::LineRenderer* line = nullptr;
  game::Rope027* rope027 = nullptr;
  // From top to bottom; index 2 is the third segment.
  std::vector<game::RopeElement027*> segments;

  RopeBench() {
    level = world.CreateGameObject("Level");
    rope = world.CreateGameObject("Rope", level->transform());
    rope->transform()->SetPosition({0, 5, 0});
    line = rope->AddComponent<engine::LineRenderer>();
    // The two widths differ, and so does each colour channel, so a swapped or forgotten value
    // shows when a cut copies the line's look.
    line->startWidth = 0.03f;
    line->endWidth = 0.02f;
    line->startColor = engine::Color(0.4f, 0.3f, 0.2f, 1);
    rope027 = rope->AddComponent<game::Rope027>();
    engine::Transform* parent = rope->transform();
    // Still null for the first segment, whose joint therefore holds it to the world.
    engine::Rigidbody* above = nullptr;
    for (int i = 0; i < 5; ++i) {
      auto* go = world.CreateGameObject("Segment" + std::to_string(i), parent);
      // Centres lie at y = 4.75, 4.25, 3.75, 3.25 and 2.75. The first step is just half a segment,
      // so that its upper end meets the rope's origin at 5.
      go->transform()->SetLocalPosition({0, i == 0 ? -0.25f : -0.5f, 0});
      auto* body = go->AddComponent<engine::Rigidbody>();
      body->SetMass(0.2f);
      auto* capsule = go->AddComponent<engine::CapsuleCollider>();
      capsule->SetRadius(0.05f);
      capsule->SetHeight(0.5f);
      auto* joint = go->AddComponent<engine::FixedJoint>();
      joint->SetConnectedBody(above);
      // The upper end of the capsule, half its height of 0.5 above the centre, where it meets the
      // lower end of the one above.
      joint->SetAnchor({0, 0.25f, 0});
      segments.push_back(go->AddComponent<game::RopeElement027>());
      above = body;
      parent = go->transform();
    }
    // The rope gathers its segments and draws its line in this frame; before it there is nothing
    // to read.
    world.Frame(kStep);
  }
};

TEST(Rope027Test, DrawsThroughEachSegmentsStartAndTheLastOnesEnd) {
  RopeBench bench;
  ASSERT_EQ(bench.rope027->Elements().size(), 5u);
  // Five segments give five points, not six: the starts of the first four at 5, 4.5, 4 and 3.5,
  // then the end of the fifth at 2.5. The fifth one's start at 3 is left out.
  ASSERT_EQ(bench.line->positionCount(), 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(bench.line->positions[static_cast<std::size_t>(i)].y, 5.0f - 0.5f * static_cast<float>(i), 1e-4f);
  }
  EXPECT_NEAR(bench.line->positions[4].y, 5.0f - 2.5f, 1e-4f) << "the end of the last segment";
  // The ends follow the world axis even when a segment is turned.
  bench.segments[1]->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 90));
  // Turned by 90 degrees, the segment's own axis lies level. An end taken along that axis would
  // have the height of the centre, not 0.25 above it.
  EXPECT_NEAR(bench.segments[1]->GetStartPoint().y - bench.segments[1]->transform()->position().y, 0.25f, 1e-5f);
}

// The cut takes effect in two stages. The list of the old rope, the new object and the new parent
// are there at once; the new rope's own list and the removal of the joint need a frame.
TEST(Rope027Test, CuttingTheThirdOfFiveSegmentsMakesANewRopeOfThreeThatDrops) {
  RopeBench bench;
  bench.rope027->Cut(bench.segments[2]);
  ASSERT_EQ(bench.rope027->Elements().size(), 2u);
  EXPECT_EQ(bench.rope027->Elements()[1].get(), bench.segments[1]);

  // The new rope is reached through the cut segment's parent. Its name will not do, as it is the
  // same as the old one's.
  engine::Transform* cut = bench.segments[2]->transform()->parent();
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->gameObject()->name(), "Rope");
  EXPECT_NE(cut, bench.rope->transform());
  EXPECT_EQ(cut->parent(), bench.level->transform()) << "a sibling of the rope";
  EXPECT_NEAR(Vector3::Distance(cut->position(), bench.segments[2]->transform()->position()), 0, 1e-5f);
  auto* line = cut->gameObject()->GetComponent<engine::LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->startWidth, 0.03f);
  EXPECT_FLOAT_EQ(line->endWidth, 0.02f);
  EXPECT_EQ(line->startColor.r, 0.4f);
  auto* newRope = cut->gameObject()->GetComponent<game::Rope027>();
  ASSERT_NE(newRope, nullptr);

  bench.world.Frame(kStep);  // the new rope starts; the cut joint goes
  EXPECT_EQ(newRope->Elements().size(), 3u);
  EXPECT_EQ(line->positionCount(), 3);
  EXPECT_EQ(bench.segments[2]->Joint(), nullptr);
  // Only the joint at the cut goes. The segments below keep theirs and so hang on to the one
  // above.
  EXPECT_NE(bench.segments[3]->Joint(), nullptr);

  // Taken after the joint is gone and before physics runs, so the distances below cover exactly
  // the 60 steps.
  const float y1 = bench.segments[1]->transform()->position().y;
  const float y2 = bench.segments[2]->transform()->position().y;
  const float y4 = bench.segments[4]->transform()->position().y;
  for (int i = 0; i < 60; ++i) {
    engine::PhysicsScene::Main()->Simulate(kStep);
    bench.world.Frame(kStep);
  }
  EXPECT_NEAR(bench.segments[1]->transform()->position().y, y1, 0.05f) << "the upper part still hangs";
  // Asking for 2 m of a free fall of about 4.9 m leaves room for damping, yet a part that still
  // hung would fail.
  EXPECT_LT(bench.segments[2]->transform()->position().y, y2 - 2.0f) << "about 4.9 m in a second";
  EXPECT_NEAR(bench.segments[4]->transform()->position().y - bench.segments[2]->transform()->position().y, y4 - y2,
              0.05f)
      << "the cut part falls as one";
}

// Segment 3 went along as a child of segment 2, so the old rope has to refuse it with a warning
// and leave both its list and the hierarchy alone. No frame runs between the cuts: the first one
// has already shortened the list.
TEST(Rope027Test, ASegmentOfAnotherRopeIsNotCut) {
  RopeBench bench;
  bench.rope027->Cut(bench.segments[2]);
  LogCapture log;
  bench.rope027->Cut(bench.segments[3]);  // now in the cut-off rope
  EXPECT_EQ(bench.rope027->Elements().size(), 2u);
  EXPECT_EQ(bench.segments[3]->transform()->parent(), bench.segments[2]->transform());
  EXPECT_EQ(log.Count(engine::LogType::Warning,
                      "Rope027: 'Segment3' is not a segment of 'Rope'; not cut"), 1);
}

TEST(RopeTest, DrawsThroughTheDirectChildrenWithJoints) {
  engine::World world;
  auto* rope = world.CreateGameObject("Rope");
  auto* line = rope->AddComponent<engine::LineRenderer>();
  rope->AddComponent<game::Rope>();
  for (int i = 0; i < 4; ++i) {
    auto* go = world.CreateGameObject("Link" + std::to_string(i), rope->transform());
    go->transform()->SetLocalPosition({static_cast<float>(i), 0, 0});
    if (i != 2) go->AddComponent<engine::FixedJoint>();  // the third is a plain child
  }
  world.Frame(kStep);
  ASSERT_EQ(line->positionCount(), 3);
  // Link2 has no joint and is skipped, so the third point belongs to Link3 at x = 3.
  EXPECT_EQ(line->positions[2], Vector3(3, 0, 0));
  rope->transform()->GetChild(3)->SetPosition({3, -1, 0});
  // The line follows a moved link after one more frame, so the points are not fixed when the rope
  // starts.
  world.Frame(kStep);
  EXPECT_EQ(line->positions[2], Vector3(3, -1, 0));
}

// --- WindGenerator -------------------------------------------------------------

TEST(WindGeneratorTest, PushesWhileTheRotorSpinsAndFiresOncePerSpinUp) {
  engine::World world;
  // Without gravity and angular drag, the rotor keeps the spin it is given and the wind is the one
  // thing that changes the leaf's speed.
  auto makeBody = [&](const char* name, Vector3 at) {
    auto* go = world.CreateGameObject(name);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::SphereCollider>();
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    body->SetAngularDrag(0);
    return body;
  };
  auto* rotor = makeBody("Rotor", {0, 0, 0});
  auto* target = makeBody("Leaf", {5, 0, 0});
  target->SetMass(2);
  auto* wind = world.CreateGameObject("Wind")->AddComponent<game::WindGenerator>();
  wind->centerRigidbody = rotor;
  wind->target = target;
  wind->windForce = 3;
  int events = 0;
  wind->onWindGenerated.AddListener([&] { ++events; });
  engine::PhysicsScene::Main()->Simulate(kStep);  // the bodies exist from here

  struct Spin {
    float speed;
    int events;  // counted so far
  };
  // Crossing 10 upwards fires the event, and staying above it does not fire again. Falling to 9
  // arms it anew; exactly 10 is not yet a spin-up, so the second event comes with the following
  // 12. The last 15 adds none.
  const Spin spins[] = {{12, 1}, {12, 1}, {12, 1}, {9, 1}, {10, 1}, {12, 2}, {15, 2}};
  for (const Spin& s : spins) {
    SCOPED_TRACE(s.speed);
    rotor->SetAngularVelocity({0, 0, s.speed});
    // Read before the frame and compared after the physics step, so the difference holds one step
    // of wind.
    Vector3 before = target->velocity();
    world.Frame(kStep);
    engine::PhysicsScene::Main()->Simulate(kStep);
    float pushed = (target->velocity() - before).y;
    // Force is spin times windForce, and the change of speed is force times step over mass. For 12
    // that is 12 × 3 / 60 / 2 = 0.3. At 10 and below there is no push at all.
    float expected = s.speed > 10 ? s.speed * 3 * kStep / 2 : 0;
    EXPECT_NEAR(pushed, expected, 1e-4f);
    EXPECT_EQ(events, s.events);
  }
}

// --- DeathTrigger, HoldThing ---------------------------------------------------

TEST(DeathTriggerTest, BreaksARagdollPartThatEntersAndIgnoresOtherColliders) {
  engine::World world;
  auto* zone = world.CreateGameObject("KillZone");
  auto* box = zone->AddComponent<engine::BoxCollider>();
  // A trigger reports bodies without stopping them, which is why both can fall into it.
  box->SetTrigger(true);
  // Reaches from y = -0.5 to 0.5. A sphere of radius 0.2 touches it once its centre is down to
  // 0.7, after falling 0.3 m.
  box->SetSize({4, 1, 4});
  zone->AddComponent<game::DeathTrigger>();

  auto makeBody = [&](const char* name, float x) {
    auto* go = world.CreateGameObject(name);
    go->transform()->SetPosition({x, 1.0f, 0});
    go->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    go->AddComponent<engine::Rigidbody>();
    return go;
  };
  auto* arm = makeBody("Arm", -1)->AddComponent<game::ActiveRagdollPart>();
  auto* barrel = makeBody("Barrel", 1);
  int breaks = 0;
  arm->onBreak.AddListener([&] { ++breaks; });

  // Half a second, a fall of roughly 1.2 m. Both spheres are then well inside and have not dropped
  // out below, so the single break is not repeated while the part stays in the zone.
  for (int i = 0; i < 30; ++i) engine::PhysicsScene::Main()->Simulate(kStep);
  EXPECT_LT(barrel->transform()->position().y, 0.3f) << "both fell into the zone";
  EXPECT_LT(arm->transform()->position().y, 0.3f);
  EXPECT_EQ(breaks, 1) << "once, on entering";
  EXPECT_EQ(arm->CurrentHealth(), 0);
}

TEST(HoldThingTest, HoldsFromCreationAndReleasesToTheHolder) {
  engine::World world;
  auto* crate = world.CreateGameObject("Crate");
  crate->transform()->SetPosition({1, 2, 3});
  auto* body = crate->AddComponent<engine::Rigidbody>();
  auto* hand = world.CreateGameObject("Hand");
  hand->transform()->SetPosition({0, 1, 0});
  auto* table = world.CreateGameObject("Table");
  table->transform()->SetPosition({-2, 0, 0});
  // Moved and turned, so that a change of parent that kept the local pose instead of the world
  // pose would shift the crate.
  table->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));

  auto* holderObject = world.CreateGameObject("Holder", hand->transform());
  holderObject->SetActive(false);  // its settings are set before it wakes
  auto* holder = holderObject->AddComponent<game::HoldThing>();
  holder->initialThing = crate->transform();
  holder->objectHolder = table->transform();
  holderObject->SetActive(true);

  EXPECT_EQ(crate->transform()->parent(), holderObject->transform());
  // While held, the body is kinematic, so that gravity and contacts do not pull it from the
  // holder. Release undoes this.
  EXPECT_TRUE(body->isKinematic());
  EXPECT_LT(Vector3::Distance(crate->transform()->position(), {1, 2, 3}), 1e-5f) << "keeps its world pose";
  // The hand rises from 1 to 3, and the crate two levels below it goes from 2 to 4.
  hand->transform()->SetPosition({0, 3, 0});
  EXPECT_LT(Vector3::Distance(crate->transform()->position(), {1, 4, 3}), 1e-5f) << "moves with the holder";

  holder->Release();
  // The crate goes to objectHolder, not back to the scene's root where it came from.
  EXPECT_EQ(crate->transform()->parent(), table->transform());
  EXPECT_FALSE(body->isKinematic());
  EXPECT_LT(Vector3::Distance(crate->transform()->position(), {1, 4, 3}), 1e-5f);
}

}  // namespace
