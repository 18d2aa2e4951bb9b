// Writes the enemy rig (templates, materials, clips and the animator
// controller) as JSON assets. Run: make_rig ASSETS_DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Stamped into each asset as generatedBy, so changing it changes all the output and the committed
// assets must be made again.
constexpr const char* kGenerator = "tools/rig/make_rig";

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Four decimals keep floating-point noise out of the assets: 0.44 - 0.84 is written as plain -0.4.
double Round(double v) { return std::round(v * 10000.0) / 10000.0; }
Json ArrR(V3 v) { return Json::array({Round(v.x), Round(v.y), Round(v.z)}); }

enum class Shape { Capsule, Sphere, Box };

// One bone: its pivot (the joint to the parent) in the standing figure's
// frame (feet on y = 0, facing +z), its collider and its joint.
struct Bone {
  // Object name in both the animated and the physics tree, and a segment of each path built by
  // BonePath. Visuals, the templates and the clips also spell these names out, so a rename has to
  // reach them too.
  const char* name;
  // Index of the parent's row, -1 for the root. Inserting a row shifts these numbers, and also
  // breaks the places that read kBones[2] as the head.
  int parent;
  // Several bones may share one: UpperArmL, LowerArmL and HandL are all "LeftArm".
  const char* partType;
  V3 pivot;
  // The plain rows add up to 78; UseFigure(true) raises the head from 6 to 7.
  double mass;
  Shape shape;
  V3 center;  // collider centre from the pivot
  // Spheres use only the radius and leave height at 0.
  double radius, height;
  // Read for capsules only; the value in the sphere rows has no effect.
  int direction;  // capsule axis 0 x, 1 y, 2 z
  V3 box;
  // The x range need not be symmetric, while y and z have one limit each. The signs set which way
  // a hinge folds: a knee runs from -5 to 140, an elbow from -140 to 5.
  double lowX, highX, limitY, limitZ;  // degrees
  // Written to the joint's slerpDrive. Each jointed row keeps the damper at a fiftieth of the
  // spring, as in 6000 and 120; the hip has no joint, so its zeros are never written.
  double spring, damper;
};

// Joints pivot where a person's do; the big head sits on a short neck.
const std::vector<Bone> kPlainBones = {
    {"Hip", -1, "Hip", {0, 0.88, 0}, 10, Shape::Capsule, {0, 0, 0}, 0.12, 0.32, 0, {}, 0, 0, 0, 0, 0, 0},
    {"Spine", 0, "Body", {0, 0.98, 0}, 10, Shape::Capsule, {0, 0.2, 0}, 0.14, 0.46, 1, {}, -35, 45, 30, 25, 6000, 120},
    {"Head", 1, "Head", {0, 1.40, 0}, 6, Shape::Sphere, {0, 0.17, 0.01}, 0.18, 0, 1, {}, -40, 40, 50, 30, 2500, 50},
    {"UpperArmL", 1, "LeftArm", {-0.24, 1.34, 0}, 5, Shape::Capsule, {0, -0.15, 0}, 0.055, 0.32, 1, {}, -90, 120, 60, 90, 1500, 30},
    {"LowerArmL", 3, "LeftArm", {-0.24, 1.04, 0}, 4, Shape::Capsule, {0, -0.13, 0}, 0.05, 0.28, 1, {}, -140, 5, 20, 10, 1000, 20},
    {"HandL", 4, "LeftArm", {-0.24, 0.77, 0}, 3, Shape::Sphere, {0, -0.05, 0}, 0.06, 0, 1, {}, -40, 40, 30, 30, 400, 8},
    {"UpperArmR", 1, "RightArm", {0.24, 1.34, 0}, 5, Shape::Capsule, {0, -0.15, 0}, 0.055, 0.32, 1, {}, -90, 120, 60, 90, 1500, 30},
    {"LowerArmR", 6, "RightArm", {0.24, 1.04, 0}, 4, Shape::Capsule, {0, -0.13, 0}, 0.05, 0.28, 1, {}, -140, 5, 20, 10, 1000, 20},
    {"HandR", 7, "RightArm", {0.24, 0.77, 0}, 3, Shape::Sphere, {0, -0.05, 0}, 0.06, 0, 1, {}, -40, 40, 30, 30, 400, 8},
    {"UpperLegL", 0, "LeftLeg", {-0.1, 0.84, 0}, 8, Shape::Capsule, {0, -0.2, 0}, 0.075, 0.44, 1, {}, -100, 40, 30, 40, 5000, 100},
    {"LowerLegL", 9, "LeftLeg", {-0.1, 0.44, 0}, 6, Shape::Capsule, {0, -0.2, 0}, 0.065, 0.42, 1, {}, -5, 140, 10, 5, 4000, 80},
    {"UpperLegR", 0, "RightLeg", {0.1, 0.84, 0}, 8, Shape::Capsule, {0, -0.2, 0}, 0.075, 0.44, 1, {}, -100, 40, 30, 40, 5000, 100},
    {"LowerLegR", 11, "RightLeg", {0.1, 0.44, 0}, 6, Shape::Capsule, {0, -0.2, 0}, 0.065, 0.42, 1, {}, -5, 140, 10, 5, 4000, 80},
};

// The figure the templates are built from: the self-driven enemy keeps the
// plain proportions; the others have the big head of the game's look (about
// a third of the height): the body below the neck shortened, the head grown,
// and the face grown with it.
constexpr double kBigHeadBodyScale = 1.0;
// The plain head's radius is 0.18.
constexpr double kBigHeadRadius = 0.3;
// Shared state that the path, tree and template functions read. UseFigure must choose the figure
// before a template is built, and the choice holds until the next call.
std::vector<Bone> kBones = kPlainBones;

// How much larger the head is than the plain one: 1 for the plain figure, 0.3 / 0.18 = 1.67 for
// the big head. Row 2 has to be the head, and 0.18 has to follow its radius in kPlainBones.
double HeadScale() { return kBones[2].radius / 0.18; }

// Starts again from the plain table each time, so the calls can alternate without scaling twice.
// While kBigHeadBodyScale is 1.0 the body keeps its plain sizes and only the head row changes.
void UseFigure(bool bigHead) {
  kBones = kPlainBones;
  if (!bigHead) return;
  const double s = kBigHeadBodyScale;
  auto scale = [s](V3 v) { return V3{v.x * s, v.y * s, v.z * s}; };
  for (Bone& b : kBones) {
    b.pivot = scale(b.pivot);
    // The head takes fixed values instead of scaled ones, but its pivot was scaled above with the
    // rest, so it stays on the neck.
    if (std::string(b.name) == "Head") {
      b.radius = kBigHeadRadius;
      // Centring it 0.01 less than a radius above the pivot sinks the sphere 0.01 into the neck,
      // as in the plain row (0.17 for radius 0.18). The big head then reaches from 1.39 to 1.99.
      b.center = {0, kBigHeadRadius - 0.01, 0.01};
      b.mass = 7;
      continue;
    }
    b.center = scale(b.center);
    b.radius *= s;
    b.height *= s;
  }
}

// Defined further down with the clips, but the templates need it before that.
int BoneIndex(const std::string& name);

// A path from the figure's root object to the bone: "Hip/Spine/Head".
std::string BonePath(int i) {
  std::string path = kBones[static_cast<std::size_t>(i)].name;
  // Climbs from the bone to the root and puts each parent in front. LowerArmL has parents 3, 1 and
  // 0, which gives "Hip/Spine/UpperArmL/LowerArmL".
  for (int p = kBones[static_cast<std::size_t>(i)].parent; p >= 0; p = kBones[static_cast<std::size_t>(p)].parent) {
    path = std::string(kBones[static_cast<std::size_t>(p)].name) + "/" + path;
  }
  return path;
}

// The table holds pivots in the figure's frame, but an object's position is relative to its
// parent. LowerLegL becomes 0.44 - 0.84 = -0.4 in y. Plain subtraction is enough because no bone
// object is written with a rotation or scale of its own.
V3 LocalPivot(const Bone& b) {
  return b.parent < 0 ? b.pivot : b.pivot - kBones[static_cast<std::size_t>(b.parent)].pivot;
}

// Holds bare pointers, so the strings behind them must outlive the Look.
struct Look {
  const char* name;
  const char* bodyMaterial;
  // Widens only the hip and spine meshes in Visuals. Colliders come from the bone alone, so a wide
  // figure is hit on the same shapes as a slim one.
  double width;  // the "Fat" ones are wider
};

// Returns an object without a name; callers have to add one, since references find eyes, pupils
// and looks by name. The rotation is left out when it is zero.
Json Renderer(const char* mesh, const char* material, V3 at, V3 scale, V3 rotation = {}) {
  Json o;
  o["position"] = ArrR(at);
  if (rotation.x != 0 || rotation.y != 0 || rotation.z != 0) o["rotation"] = ArrR(rotation);
  o["scale"] = ArrR(scale);
  o["components"] = Json::array({{{"type", "MeshRenderer"}, {"mesh", mesh}, {"material", {{"asset", material}}}}});
  return o;
}

// Simple friendly shapes: a capsule body, a big round head with two eyes.
std::vector<Json> Visuals(const Bone& b, const Look& look) {
  std::vector<Json> out;
  const std::string skin = "Materials/EnemySkin";
  std::string body = look.bodyMaterial;
  double w = look.width;
  std::string name = b.name;
  // Names a piece and moves it into the result.
  auto add = [&](Json j, const std::string& n) {
    j["name"] = n;
    out.push_back(std::move(j));
  };
  if (b.shape == Shape::Capsule) {
    double d = b.radius * 2;
    // The halved height fits a capsule mesh two units tall and one unit wide.
    V3 scale = b.direction == 1 ? V3{d, b.height / 2, d} : V3{b.height / 2, d, d};
    V3 rot = b.direction == 0 ? V3{0, 0, 90} : V3{};
    // A bone along x is a y capsule turned 90 degrees about z, so its length still belongs in the
    // mesh's own y. The hip, with radius 0.12 and height 0.32, gets a scale of {0.24, 0.16, 0.24}.
    if (b.direction == 0) scale = V3{d, b.height / 2, d};
    // Only the torso follows the look's width. The spine grows in x and z, its girth; the hip lies
    // on its side, so its length in y grows as well. At 1.45 the hip's y scale goes from 0.16 to
    // 0.232.
    if (name == "Spine" || name == "Hip") {
      scale.x *= w;
      scale.z *= w;
      if (b.direction == 0) scale.y *= w;
    }
    // Forearms show skin; the other capsules, lower legs included, wear the body material.
    add(Renderer("Primitive/Capsule", name.starts_with("Lower") && name.find("Arm") != std::string::npos
                                          ? skin.c_str()
                                          : body.c_str(),
                 b.center, scale, rot),
        "Look");
  } else if (name == "Head") {
    add(Renderer("Primitive/Sphere", skin.c_str(), b.center, {b.radius * 2, b.radius * 2, b.radius * 2}), "Look");
    for (int side : {-1, 1}) {
      std::string eye = side < 0 ? "EyeL" : "EyeR";
      // The eyes' size and spacing grow with the head, so the face keeps its proportions.
      const double k = HeadScale();
      // The depth of 0.86 of the radius puts the eyes near the front of the sphere. On the big
      // head this comes to x = 0.108 either side, y = 0.34 and z = 0.268 from the pivot.
      V3 at{side * 0.065 * k, b.center.y + 0.03 * k, b.center.z + b.radius * 0.86};
      Json white = Renderer("Primitive/Sphere", "Materials/EyeWhite", at, {0.075 * k, 0.085 * k, 0.04 * k});
      white["name"] = eye;
      // The pupil is a child of the eye, so its numbers are in the eye's scaled units: 0.35
      // forward on a plain eye 0.04 deep is 0.014. The names EyeL, EyeR and Pupil form the paths
      // that the templates refer to.
      white["children"] = Json::array({Renderer("Primitive/Sphere", "Materials/EyePupil", {0, 0, 0.35},
                                                {0.5, 0.55, 0.5})});
      white["children"][0]["name"] = "Pupil";
      out.push_back(white);
    }
  } else {
    add(Renderer("Primitive/Sphere", skin.c_str(), b.center, {b.radius * 2, b.radius * 2, b.radius * 2}), "Look");
  }
  // Twice the collider's centre is 0.4 below the knee. With the knee at 0.44 the shoe is centred
  // at 0.04 and, being 0.07 tall, spans 0.005 to 0.075, just above the floor.
  if (name.starts_with("LowerLeg")) {
    add(Renderer("Primitive/Box", "Materials/EnemyShoe", {0, b.center.y * 2, 0.04}, {0.12, 0.07, 0.22}), "Shoe");
  }
  return out;
}

// Writes only the fields that the bone's shape uses.
Json Collider(const Bone& b) {
  Json c;
  if (b.shape == Shape::Capsule) {
    c = {{"type", "CapsuleCollider"}, {"center", ArrR(b.center)}, {"radius", b.radius}, {"height", b.height},
         {"direction", b.direction}};
  } else if (b.shape == Shape::Sphere) {
    c = {{"type", "SphereCollider"}, {"center", ArrR(b.center)}, {"radius", b.radius}};
  } else {
    c = {{"type", "BoxCollider"}, {"center", ArrR(b.center)}, {"size", ArrR(b.box)}};
  }
  return c;
}

// Makes one physics bone with its body, collider, joint, part, sounds and visible pieces, but
// without its child bones; PhysicsTree hangs those on afterwards.
Json PhysicsBone(int i, const Look& look, const std::string& partComponent) {
  const Bone& b = kBones[static_cast<std::size_t>(i)];
  Json o;
  o["name"] = b.name;
  o["layer"] = "Enemy";
  o["position"] = ArrR(LocalPivot(b));
  Json comps = Json::array();
  comps.push_back({{"type", "Rigidbody"}, {"mass", b.mass}, {"angularDrag", 0.05}});
  comps.push_back(Collider(b));
  // References are written as an object path from the template's root, then a colon and the
  // component type.
  std::string self = "Physics/" + BonePath(i);
  // The hip has no parent and so no joint; it is the free end from which the whole tree hangs. The
  // other bones are held at their pivot by the locked linear axes and can only turn within their
  // limits.
  if (b.parent >= 0) {
    std::string parent = "Physics/" + BonePath(b.parent);
    comps.push_back({{"type", "ConfigurableJoint"},
                     {"connectedBody", {{"ref", parent + ":Rigidbody"}}},
                     {"xMotion", "Locked"},
                     {"yMotion", "Locked"},
                     {"zMotion", "Locked"},
                     {"angularXMotion", "Limited"},
                     {"angularYMotion", "Limited"},
                     {"angularZMotion", "Limited"},
                     {"lowAngularXLimit", {{"limit", b.lowX}}},
                     {"highAngularXLimit", {{"limit", b.highX}}},
                     {"angularYLimit", {{"limit", b.limitY}}},
                     {"angularZLimit", {{"limit", b.limitZ}}},
                     {"slerpDrive", {{"positionSpring", b.spring}, {"positionDamper", b.damper}}}});
  }
  Json part = {{"type", partComponent}, {"partType", b.partType}};
  // These parts drive the joint named on them rather than finding their own.
  const bool plainFamily = partComponent == "ActiveRagdollPart" || partComponent == "ActiveRagdollPart2" ||
                           partComponent == "ActiveRagdollPart017";
  if (b.parent >= 0 && plainFamily) part["joint"] = {{"ref", self + ":ConfigurableJoint"}};
  comps.push_back(part);
  // The landingCheckers in ReactiveTemplate point at these components, so the part type and bone
  // names here have to agree with that list.
  if (partComponent == "ActiveRagdollPart023" && std::string(b.name).starts_with("LowerLeg")) {
    comps.push_back({{"type", "LandingChecker"}});
  }
  // A shot that lands sounds where it lands: a thud, a ding on the head.
  const bool head = std::string(b.name) == "Head";
  comps.push_back({{"type", "AudioSource"},
                   {"clip", head ? "Sounds/HeadShot_Ding.wav" : "Sounds/Hit_Body.wav"},
                   {"playOnAwake", false},
                   {"volume", head ? 0.7 : 0.9}});
  comps.push_back({{"type", "SoundGenerator021"}, {"minPitch", -0.1}, {"maxPitch", 0.15}});
  comps.push_back({{"type", "HitSound"}});
  o["components"] = comps;
  Json kids = Json::array();
  // Each bone yields at least one piece, so children is a filled array by the time PhysicsTree
  // appends to it.
  for (Json& v : Visuals(b, look)) kids.push_back(std::move(v));
  o["children"] = kids;
  return o;
}

// Builds the animated twin of the physics tree: the same names, pivots and part types, but no
// bodies, colliders, joints or looks. Calling it with 0, the hip, builds the whole figure.
Json AnimatedBone(int i, const std::string& partComponent = "ActiveRagdollPart") {
  const Bone& b = kBones[static_cast<std::size_t>(i)];
  Json o;
  o["name"] = b.name;
  o["position"] = ArrR(LocalPivot(b));
  o["components"] = Json::array({{{"type", partComponent}, {"partType", b.partType}}});
  // Its sources are set when the enemy starts; a little of the idle's own
  // head motion shows through. The self-driven enemy turns its physics neck instead.
  if (std::string(b.name) == "Head" && (partComponent == "ActiveRagdollPart" || partComponent == "ActiveRagdollPart2")) {
    o["components"].push_back({{"type", "AimConstraint"}, {"weight", 0.8}});
  }
  Json kids = Json::array();
  for (int c = 0; c < static_cast<int>(kBones.size()); ++c) {
    // Finds the children by scanning the table for rows that name this bone as parent. The
    // recursion ends at bones that no row names, so the parent links must not form a loop.
    if (kBones[static_cast<std::size_t>(c)].parent == i) kids.push_back(AnimatedBone(c, partComponent));
  }
  // Leaf bones such as the hands get no children entry at all.
  if (!kids.empty()) o["children"] = kids;
  return o;
}

// Follows the same recursion as AnimatedBone, so both trees list their bones in the same order. In
// each bone the visible pieces come first and the child bones after them.
Json PhysicsTree(int i, const Look& look, const std::string& partComponent = "ActiveRagdollPart") {
  Json o = PhysicsBone(i, look, partComponent);
  for (int c = 0; c < static_cast<int>(kBones.size()); ++c) {
    if (kBones[static_cast<std::size_t>(c)].parent == i) o["children"].push_back(PhysicsTree(c, look, partComponent));
  }
  return o;
}

// The plain enemy, or (Enemy2) the plain enemy with the reactive health on
// the plain body that steps shock-recovering parts.
Json EnemyTemplate(const Look& look, bool healing = false) {
  // The part type is both the component placed on each bone and the tail of the references to it,
  // so the trees and the lists below must be given the same string.
  const std::string kPart = healing ? "ActiveRagdollPart2" : "ActiveRagdollPart";
  // Both lists are filled in table order, so entry i of one and entry i of the other are the same
  // bone.
  Json animParts = Json::array(), physParts = Json::array();
  for (int i = 0; i < static_cast<int>(kBones.size()); ++i) {
    animParts.push_back({{"ref", "Animated/" + BonePath(i) + ":" + kPart}});
    physParts.push_back({{"ref", "Physics/" + BonePath(i) + ":" + kPart}});
  }
  // The face: eyes on the physics head blink, their pupils dart; the animated
  // head aims at the camera, or at HeadTarget while it looks (and trembles).
  const std::string head = "Physics/" + BonePath(BoneIndex("Head"));
  // An empty suffix gives the eyes themselves, "/Pupil" the pupils inside them.
  auto eyesRef = [&](const char* suffix) {
    Json a = Json::array();
    for (const char* eye : {"EyeL", "EyeR"}) a.push_back({{"ref", head + "/" + eye + suffix}});
    return a;
  };
  Json blink = {{"type", "EyeBlink"}, {"eyes", eyesRef("")}};
  Json move = {{"type", "EyeMove"}, {"blackEyes", eyesRef("/Pupil")}, {"lookAroundRadius", 0.15}};
  // The AimConstraint named here exists because AnimatedBone adds one to the head for the two part
  // types this template uses.
  Json aim = {{"type", "LookAt"},
              {"target", {{"ref", "HeadTarget"}}},
              {"multiAimConstraint", {{"ref", "Animated/" + BonePath(BoneIndex("Head")) + ":AimConstraint"}}}};
  Json shake = {{"type", "HeadShake"}, {"target", {{"ref", "HeadTarget"}}}, {"intensity", 0.3}};
  // A path of "." stands for the template's root, where the face components sit beside the enemy.
  auto call = [](const char* type, const char* method) {
    return Json{{"target", {{"ref", std::string(".:") + type}}}, {"method", method}};
  };
  // A dying enemy stares and trembles; a dead one stops blinking and looking about.
  Json onDying = Json::array({call("LookAt", "BeginLook"), call("HeadShake", "BeginShake")});
  // Entry 1 is the BeginShake call, the only one here that carries an argument. Reordering the
  // array would give the argument to another method.
  onDying[1]["argument"] = Json::array({0, 0, 0});
  Json onDead = Json::array({call("HeadShake", "StopShake"), call("LookAt", "EndLook"), call("EyeBlink", "StopBlink"),
                             call("EyeMove", "StopLookAround")});

  // The Animator sits on the parent of the hip, and clip curves use paths that begin at "Hip", so
  // the same clips fit each figure.
  Json animated = {{"name", "Animated"},
                   {"components", Json::array({{{"type", "Animator"},
                                                {"controller", {{"asset", "Animations/Enemy/Enemy"}}}}})},
                   {"children", Json::array({AnimatedBone(0, kPart)})}};
  Json physics = {{"name", "Physics"}, {"children", Json::array({PhysicsTree(0, look, kPart)})}};
  // The lift carries most of the weight (78 kg) so the legs only balance.
  Json body = {{"type", healing ? "ActiveRagdoll2" : "ActiveRagdoll"},
               {"targetUpForce", 600},
               {"upForceP", 4000},
               {"upForceI", 2},
               {"upForceD", 300},
               {"xzForceP", 3000},
               {"xzForceI", 1},
               {"xzForceD", 250},
               {"animatedRagdollParts", animParts},
               {"physicsRagdollParts", physParts}};
  // Turns names into asset references. They have to match the clips that main writes; a wrong name
  // is not noticed here.
  auto clips = [](std::vector<const char*> names) {
    Json a = Json::array();
    for (const char* n : names) a.push_back({{"asset", std::string("Animations/Enemy/") + n}});
    return a;
  };
  // Points at a bone of the physics tree, not the animated one. A misspelt bone ends the program
  // in BoneIndex instead of leaving a dead reference.
  auto part = [&](const char* bone) { return Json{{"ref", "Physics/" + BonePath(BoneIndex(bone)) + ":" + kPart}}; };
  // The healing form differs in its type and in having 200 health instead of 100; both count as
  // dying at the same 20.
  Json enemy = {{"type", healing ? "Enemy2" : "Enemy"},
                {"animator", {{"ref", "Animated:Animator"}}},
                {"rightHandTransform", part("HandR")},
                {"leftHandTransform", part("HandL")},
                {"headTransform", part("Head")},
                {"maxHealth", healing ? 200 : 100},
                {"dyingHealth", 20},
                {"deadDuration", 0.4},  // short, so a body is down before the next level comes
                {"defaultClip", {{"asset", "Animations/Enemy/Idle1"}}},
                {"dyingClips", clips({"DyingHunch"})},
                {"deadByHeadClips", clips({"DeathHead"})},
                {"deadByBodyClips", clips({"DeathBody"})},
                {"deadByHipClips", clips({"DeathHip"})},
                {"deadByRightArmClips", clips({"DeathRightArm"})},
                {"deadByLeftArmClips", clips({"DeathLeftArm"})},
                {"deadByRightLegClips", clips({"DeathRightLeg"})},
                {"deadByLeftLegClips", clips({"DeathLeftLeg"})},
                {"eyeBlink", {{"ref", ".:EyeBlink"}}},
                {"eyeMove", {{"ref", ".:EyeMove"}}},
                {"lookAt", {{"ref", ".:LookAt"}}},
                {"headShake", {{"ref", ".:HeadShake"}}},
                {"onDying", onDying},
                {"onDead", onDead}};
  // The references above start from this root, so the names Animated, Physics and HeadTarget must
  // stay as they are. HeadTarget lies 2 in front of the head's centre, at a height of 1.40 + 0.29
  // = 1.69 for the big head.
  Json root = {{"name", look.name},
               {"components", Json::array({enemy, body, blink, move, aim, shake})},
               {"children", Json::array({animated, physics,
                                         {{"name", "HeadTarget"}, {"position", ArrR({0, kBones[2].pivot.y + kBones[2].center.y, 2})}},
                                         {{"name", "CameraTarget"},
                                          {"components", Json::array({{{"type", "CameraTarget016"},
                                                                       {"target", {{"ref", "Physics/" + BonePath(BoneIndex("Spine"))}}}}})}}})}};
  return {{"kind", "prefab"}, {"generatedBy", kGenerator}, {"root", root}};
}

// The self-driven enemy: the same figure, but the enemy itself copies the
// pose into its joints and steers the physics hip; no lift, no face components.
Json SelfDrivenTemplate(const Look& look) {
  // With this part type, PhysicsBone writes no joint references and AnimatedBone adds no
  // AimConstraint.
  const std::string kPart = "EnemyPart034";
  auto part = [&](const char* bone) { return Json{{"ref", "Physics/" + BonePath(BoneIndex(bone)) + ":" + kPart}}; };
  const std::string head = "Physics/" + BonePath(BoneIndex("Head"));
  // Handed to the enemy itself, since this template has no EyeBlink or EyeMove to hold them.
  Json eyes = Json::array();
  for (const char* eye : {"EyeL", "EyeR"}) eyes.push_back({{"ref", head + "/" + eye}});
  // Makes a child object with a SoundPlayer for one clip. The clip is given as a bare name, unlike
  // the AudioSource clips, which have a folder and extension. The object's name has to match the
  // references in the enemy below.
  auto sound = [](const char* name, const char* clip) {
    return Json{{"name", name},
                {"components", Json::array({{{"type", "SoundPlayer"}, {"clipNames", Json::array({clip})},
                                             {"manual", true}}})}};
  };
  // The hip alone carries the PID, so its gains hold up the whole figure (78 kg).
  Json enemy = {{"type", "Enemy034"},
                {"animator", {{"ref", "Animated:Animator"}}},
                {"rightHandTransform", part("HandR")},
                {"leftHandTransform", part("HandL")},
                {"headTransform", part("Head")},
                {"defaultClip", {{"asset", "Animations/Enemy/Idle1"}}},
                {"dyingClip", {{"asset", "Animations/Enemy/DyingHunch"}}},
                {"positionPid", {{"p", 6000}, {"i", 4}, {"d", 60}}},
                {"deathVoice", {{"ref", "DeathVoice:SoundPlayer"}}},
                {"hitSound", {{"ref", "HitSound:SoundPlayer"}}},
                {"headshotSound", {{"ref", "HeadshotSound:SoundPlayer"}}},
                {"animatedRoot", {{"ref", "Animated/Hip:" + kPart}}},
                {"physicsRoot", part("Hip")},
                {"eyes", eyes},
                {"lookAtCamera", true},
                {"physicsParts", {{"hips", part("Hip")},
                                  {"spine", part("Spine")},
                                  {"head", part("Head")},
                                  {"leftArm", part("UpperArmL")},
                                  {"leftForearm", part("LowerArmL")},
                                  {"rightArm", part("UpperArmR")},
                                  {"rightForearm", part("LowerArmR")},
                                  {"leftUpperLeg", part("UpperLegL")},
                                  {"leftLowerLeg", part("LowerLegL")},
                                  {"rightUpperLeg", part("UpperLegR")},
                                  {"rightLowerLeg", part("LowerLegR")}}}};
  Json animated = {{"name", "Animated"},
                   {"components", Json::array({{{"type", "Animator"},
                                                {"controller", {{"asset", "Animations/Enemy/Enemy"}}}}})},
                   {"children", Json::array({AnimatedBone(0, kPart)})}};
  Json physics = {{"name", "Physics"}, {"children", Json::array({PhysicsTree(0, look, kPart)})}};
  // There is no HeadTarget child here, because nothing in this template refers to one.
  Json root = {{"name", look.name},
               {"components", Json::array({enemy})},
               {"children", Json::array({animated, physics, sound("DeathVoice", "Enemy_Death"),
                                         sound("HitSound", "Hit_Body"), sound("HeadshotSound", "HeadShot_Ding"),
                                         {{"name", "CameraTarget"},
                                          {"components", Json::array({{{"type", "CameraTarget016"},
                                                                       {"target", {{"ref", "Physics/" + BonePath(BoneIndex("Spine"))}}}}})}}})}};
  return {{"kind", "prefab"}, {"generatedBy", kGenerator}, {"root", root}};
}

// The reactive enemies: the same figure on the reactive body and parts, with
// foot sensors on the lower legs, a camera shake for head kills, a death
// sound and a dead material. The idles leave the head to the body, which
// turns the neck toward the camera and snaps it toward shots that pass close.
Json ReactiveTemplate(const Look& look, const char* enemyType) {
  // The earlier enemy keeps the earlier parts: no splitting, falling or impact damage.
  const std::string kPart = std::string(enemyType) == "Enemy019" ? "ActiveRagdollPart017" : "ActiveRagdollPart023";
  // Enemy016 uses the same parts as Enemy017, but only Enemy017 lists its landing checkers.
  const bool fullForm = std::string(enemyType) == "Enemy017";
  // These two differ only in the tree they point into; the body below needs bones from both.
  auto phys = [&](const char* bone) { return Json{{"ref", "Physics/" + BonePath(BoneIndex(bone)) + ":" + kPart}}; };
  auto anim = [&](const char* bone) { return Json{{"ref", "Animated/" + BonePath(BoneIndex(bone)) + ":" + kPart}}; };
  const std::string head = "Physics/" + BonePath(BoneIndex("Head"));
  Json eyes = Json::array();
  for (const char* eye : {"EyeL", "EyeR"}) eyes.push_back({{"ref", head + "/" + eye}});
  auto clips = [](std::vector<const char*> names) {
    Json a = Json::array();
    for (const char* n : names) a.push_back({{"asset", std::string("Animations/Enemy/") + n}});
    return a;
  };
  // The fields shared by the three enemy types. Enemy016 is adjusted afterwards, so a field added
  // here reaches all of them unless it is erased there.
  Json enemy = {{"type", enemyType},
                {"animator", {{"ref", "Animated:Animator"}}},
                {"rightHandTransform", phys("HandR")},
                {"leftHandTransform", phys("HandL")},
                {"headTransform", phys("Head")},
                {"deadDuration", 0.4},
                {"deadMaterial", {{"asset", "Materials/EnemyDead"}}},
                {"defaultClip", {{"asset", "Animations/Enemy/IdleLook1"}}},
                {"dyingClips", clips({"DyingHunch"})},
                {"deadByHeadClips", clips({"DeathHead"})},
                {"deadByBodyClips", clips({"DeathBody"})},
                {"deadByHipClips", clips({"DeathHip"})},
                {"deadByRightArmClips", clips({"DeathRightArm"})},
                {"deadByLeftArmClips", clips({"DeathLeftArm"})},
                {"deadByRightLegClips", clips({"DeathRightLeg"})},
                {"deadByLeftLegClips", clips({"DeathLeftLeg"})},
                {"eyes", eyes},
                {"lookAroundRadius", 0.15},
                {"audioSource", {{"ref", ".:AudioSource"}}},
                {"deadSounds", Json::array({"Sounds/Enemy_Death.wav"})}};
  // Stays empty except for Enemy016, so the other types get no face components.
  Json face = Json::array();
  if (std::string(enemyType) == "Enemy016") {
    // This form leaves its eyes to the face components and names its renderer and shake.
    enemy.erase("eyes");
    enemy.erase("lookAroundRadius");
    // "Look" is the name that Visuals gives the hip's mesh, so this renderer is the hip's alone.
    enemy["renderer"] = {{"ref", "Physics/Hip/Look:MeshRenderer"}};
    enemy["cameraShake"] = {{"ref", ".:CameraShake"}};
    enemy["eyeBlink"] = {{"ref", ".:EyeBlink"}};
    enemy["eyeMove"] = {{"ref", ".:EyeMove"}};
    Json eyeRefs = Json::array(), pupils = Json::array();
    for (const char* eye : {"EyeL", "EyeR"}) {
      eyeRefs.push_back({{"ref", head + "/" + eye}});
      pupils.push_back({{"ref", head + "/" + eye + "/Pupil"}});
    }
    face.push_back({{"type", "EyeBlink"}, {"eyes", eyeRefs}});
    face.push_back({{"type", "EyeMove"}, {"blackEyes", pupils}, {"lookAroundRadius", 0.15}});
  }
  // The sensors exist because these legs carry ActiveRagdollPart023. Enemy019 has the other part
  // type and so no LandingChecker to refer to.
  if (fullForm) enemy["landingCheckers"] = Json::array({Json{{"ref", "Physics/" + BonePath(BoneIndex("LowerLegL")) + ":LandingChecker"}},
                                                         Json{{"ref", "Physics/" + BonePath(BoneIndex("LowerLegR")) + ":LandingChecker"}}});
  // Lift and gains as the plain body's; a hit costs lift for good, so the
  // body sags a little more after each one and the shock makes it reel.
  Json body = {{"type", "ActiveRagdoll017"},
               {"upForce", 600},
               {"upForceP", 4000},
               {"upForceI", 2},
               {"upForceD", 300},
               {"targetUpForceModifier", 4},
               {"xzForceP", 3000},
               {"xzForceI", 1},
               {"xzForceD", 250},
               {"animatedRagdollRoot", anim("Hip")},
               {"physicsRagdollRoot", phys("Hip")},
               {"head", phys("Head")},
               {"neck", anim("Head")},
               {"headOffset", ArrR(kBones[static_cast<std::size_t>(BoneIndex("Head"))].center)},
               {"scaredRadius", 1.2},
               {"legs", Json::array({phys("LowerLegL"), phys("LowerLegR")})}};
  // Placed on the root of each reactive enemy, though only Enemy016 names it in a field.
  Json shake = {{"type", "CameraShake"},
                {"cameraShakeSetting", {{"shakeDuration", 0.3}, {"shakeVelocity", ArrR({0, 0.25, -0.1})}}}};
  // Has no clip of its own; the enemy refers to it as ".:AudioSource" and holds the death sound in
  // deadSounds.
  Json audio = {{"type", "AudioSource"}, {"playOnAwake", false}};
  Json animated = {{"name", "Animated"},
                   {"components", Json::array({{{"type", "Animator"},
                                                {"controller", {{"asset", "Animations/Enemy/Enemy"}}}}})},
                   {"children", Json::array({AnimatedBone(0, kPart)})}};
  Json physics = {{"name", "Physics"}, {"children", Json::array({PhysicsTree(0, look, kPart)})}};
  Json root = {{"name", look.name},
               {"components", [&] {
                  // The face entries go in one by one, because putting the face array into the
                  // list itself would nest it as a single element.
                  Json c = Json::array({enemy, body, shake, audio});
                  for (Json& f : face) c.push_back(f);
                  return c;
                }()},
               {"children", Json::array({animated, physics,
                                         {{"name", "CameraTarget"},
                                          {"components", Json::array({{{"type", "CameraTarget016"},
                                                                       {"target", {{"ref", "Physics/" + BonePath(BoneIndex("Spine"))}}}}})}}})}};
  return {{"kind", "prefab"}, {"generatedBy", kGenerator}, {"root", root}};
}

// ---- clips -------------------------------------------------------------------

struct Pose {
  // Holds one entry per bone, in the order first posed, which also becomes the order of the curves
  // in the clip. A vector with Set for lookups keeps that order, where a map would sort by name.
  std::vector<std::pair<std::string, V3>> rotations;  // bone name → Euler degrees
};

// Ends the program on an unknown name, so a misspelt bone in a template or clip stops the run
// before that asset is written. Assets written earlier in the run stay on disk.
int BoneIndex(const std::string& name) {
  for (int i = 0; i < static_cast<int>(kBones.size()); ++i) {
    if (name == kBones[static_cast<std::size_t>(i)].name) return i;
  }
  std::fprintf(stderr, "make_rig: no bone %s\n", name.c_str());
  std::exit(1);
}

// A clip sampled from a function of time at a few keys a second.
Json Clip(double length, bool loop, int keys, const std::function<void(double, Pose&)>& pose) {
  // Runs beside curves: names[i] is the bone of curves[i].
  std::vector<std::string> names;
  std::vector<Json> curves;
  // Counts both ends, so there are keys + 1 samples: a length of 3 with 12 keys gives 13 of them,
  // 0.25 s apart. In a loop the last sample should equal the first, or the motion jumps. keys must
  // be at least 1, as it divides the time.
  for (int k = 0; k <= keys; ++k) {
    double t = length * k / keys;
    // A fresh pose for each sample; nothing carries over, so the function has to set each bone it
    // moves every time.
    Pose p;
    pose(t, p);
    for (auto& [bone, euler] : p.rotations) {
      std::size_t at = 0;
      for (; at < names.size(); ++at) {
        if (names[at] == bone) break;
      }
      if (at == names.size()) {
        names.push_back(bone);
        // A curve begins at the first sample that poses its bone. The bone's table index gives the
        // full path, which is the same for the plain and the big-headed figure.
        curves.push_back({{"path", BonePath(BoneIndex(bone))}, {"rotationKeys", Json::array()}});
      }
      curves[at]["rotationKeys"].push_back({{"time", Round(t)}, {"value", ArrR(euler)}});
    }
  }
  Json c = {{"kind", "AnimationClip"}, {"generatedBy", kGenerator}, {"length", length}, {"loop", loop},
            {"curves", Json::array()}};
  for (auto& cv : curves) c["curves"].push_back(cv);
  return c;
}

constexpr double kPi = 3.14159265358979323846;
// A sine between -1 and 1. The phase is a fraction of a period, not radians: 0.25 starts at the
// peak. The motion loops cleanly when the period fits the clip's length a whole number of times,
// as 0.75 does in 1.5.
double Wave(double t, double period, double phase = 0) { return std::sin(2 * kPi * (t / period + phase)); }
// A smooth step from 0 to 1 that starts and stops gently. Halfway through the duration it gives
// 0.5; the duration must not be zero.
double Ease(double t, double duration) {
  // The clamp holds the end value once the duration has passed, so a fall of 0.3 s stays down for
  // the rest of a 1 s clip.
  double u = std::clamp(t / duration, 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

// Arms a little away from the body, elbows soft: the rest every idle starts from.
void Rest(Pose& p, double armOut = 8, double elbow = 12) {
  // Appends without looking for earlier entries, so it has to come first in a pose; a later Set
  // then replaces what it left. Called after Set, it would give a bone two keys at the same time.
  p.rotations.push_back({"UpperArmL", {0, 0, -armOut}});
  p.rotations.push_back({"UpperArmR", {0, 0, armOut}});
  p.rotations.push_back({"LowerArmL", {-elbow, 0, 0}});
  p.rotations.push_back({"LowerArmR", {-elbow, 0, 0}});
}

// Replaces a bone's whole rotation, not single axes. Setting UpperArmL after Rest must therefore
// repeat the outward angle or lose it.
void Set(Pose& p, const std::string& bone, V3 e) {
  for (auto& r : p.rotations) {
    if (r.first == bone) {
      r.second = e;
      return;
    }
  }
  p.rotations.push_back({bone, e});
}

// Knees give way and the body folds forward; e runs 0 to 1.
void Collapse(double e, Pose& p) {
  Set(p, "Hip", {-35 * e, 0, 0});  // the root is turned, not driven: this tips the body over
  Set(p, "Spine", {50 * e, 0, 0});
  Set(p, "Head", {25 * e, 0, 0});
  Set(p, "UpperArmL", {-30 * e, 0, 0});
  Set(p, "UpperArmR", {-30 * e, 0, 0});
  Set(p, "UpperLegL", {-70 * e, 0, 0});
  Set(p, "UpperLegR", {-70 * e, 0, 0});
  // Thighs at 70 and knees at 120 the opposite way fold the leg under the body, within the 100 and
  // 140 that the joint table allows.
  Set(p, "LowerLegL", {120 * e, 0, 0});
  Set(p, "LowerLegR", {120 * e, 0, 0});
}


// Creates the folders as needed and replaces a file that is already there. A failure ends the
// program with 1, leaving the files written before it.
void WriteJson(const fs::path& file, const Json& j) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file);
  // The ordered JSON type keeps fields in the order they were added, so the same code writes the
  // same bytes, which GeneratedAssetsTest compares.
  out << j.dump(1) << "\n";
  // A stream that failed to open also ignores the write and is still failed here, so one check
  // covers both.
  if (!out) {
    std::fprintf(stderr, "make_rig: cannot write %s\n", file.string().c_str());
    std::exit(1);
  }
}

Json Material(std::vector<double> color) {
  return {{"kind", "Material"}, {"generatedBy", kGenerator}, {"color", color}};
}

}  // namespace

int main(int argc, char** argv) {
  // The folder has no default. Wrong usage returns 2, while a failed write or an unknown bone
  // exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rig ASSETS_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];

  // The last number is the width; only EnemyFat differs from 1.
  const Look looks[] = {{"EnemyRed", "Materials/EnemyRed", 1.0}, {"EnemyBlue", "Materials/EnemyBlue", 1.0},
                        {"EnemyFat", "Materials/EnemyGreen", 1.45}};
  // Has to come before the templates, which read the chosen figure from kBones.
  UseFigure(true);
  for (const Look& l : looks) WriteJson(root / "Enemies" / (std::string(l.name) + ".json"), EnemyTemplate(l));
  const Look selfDriven = {"EnemySelfDriven", "Materials/EnemyPurple", 1.0};
  // The plain figure is for this one enemy. Switching back right after it matters, or the reactive
  // and healing enemies would get the small head as well.
  UseFigure(false);
  WriteJson(root / "Enemies/EnemySelfDriven.json", SelfDrivenTemplate(selfDriven));
  UseFigure(true);
  const Look reactive[] = {{"ReactiveRed", "Materials/EnemyRed", 1.0}, {"ReactiveBlue", "Materials/EnemyBlue", 1.0}};
  for (const Look& l : reactive) {
    // Each reactive look is written twice: as Enemy017, and under its name plus "Early" as
    // Enemy019.
    WriteJson(root / "Enemies" / (std::string(l.name) + ".json"), ReactiveTemplate(l, "Enemy017"));
    // Kept in a variable because the Look below stores only its character pointer; a temporary
    // would be gone before the template reads the name.
    const std::string early = std::string(l.name) + "Early";
    const Look e = {early.c_str(), l.bodyMaterial, l.width};
    WriteJson(root / "Enemies" / (early + ".json"), ReactiveTemplate(e, "Enemy019"));
  }
  const Look faced = {"ReactiveRedFaced", "Materials/EnemyRed", 1.0};
  WriteJson(root / "Enemies/ReactiveRedFaced.json", ReactiveTemplate(faced, "Enemy016"));
  const Look healing = {"HealingBlue", "Materials/EnemyBlue", 1.0};
  WriteJson(root / "Enemies/HealingBlue.json", EnemyTemplate(healing, true));

  // The names must match the material paths used by the looks above, by Visuals and by the dead
  // material in ReactiveTemplate.
  WriteJson(root / "Materials/EnemyRed.json", Material({0.9, 0.18, 0.2}));
  WriteJson(root / "Materials/EnemyBlue.json", Material({0.2, 0.4, 0.95}));
  WriteJson(root / "Materials/EnemyGreen.json", Material({0.35, 0.75, 0.3}));
  WriteJson(root / "Materials/EnemyPurple.json", Material({0.6, 0.25, 0.85}));
  WriteJson(root / "Materials/EnemySkin.json", Material({1.0, 0.82, 0.66}));
  WriteJson(root / "Materials/EnemyDead.json", Material({0.42, 0.4, 0.45}));
  WriteJson(root / "Materials/EnemyShoe.json", Material({0.2, 0.2, 0.24}));
  WriteJson(root / "Materials/EyeWhite.json", Material({1, 1, 1}));
  WriteJson(root / "Materials/EyePupil.json", Material({0.08, 0.08, 0.1}));

  const fs::path clips = root / "Animations/Enemy";
  // Idles.
  WriteJson(clips / "Idle1.json", Clip(3, true, 12, [](double t, Pose& p) {
              Rest(p);
              // One slow breath per loop: the spine leans 2 degrees each way and the head tilts
              // the other way, 0.15 of a period ahead.
              Set(p, "Spine", {2 * Wave(t, 3), 0, 0});
              Set(p, "Head", {-3 * Wave(t, 3, 0.15), 0, 0});
              // Replaces the arm angle from Rest, so the 8 is repeated here. The arms swing
              // between 6 and 10 degrees out, mirrored by the sign.
              Set(p, "UpperArmL", {0, 0, -8 - 2 * Wave(t, 3)});
              Set(p, "UpperArmR", {0, 0, 8 + 2 * Wave(t, 3)});
            }));
  WriteJson(clips / "Idle2.json", Clip(4, true, 16, [](double t, Pose& p) {
              Rest(p, 10, 18);
              // The roll runs a quarter period ahead of the turn: at t = 0 the turn is 0 and the
              // roll is at its full 3, so the torso circles instead of rocking along one line.
              Set(p, "Spine", {0, 6 * Wave(t, 4), 3 * Wave(t, 4, 0.25)});
              Set(p, "Head", {0, 18 * Wave(t, 4, 0.1), 0});
            }));
  // The same idles without head keys, for bodies that turn the neck themselves.
  WriteJson(clips / "IdleLook1.json", Clip(3, true, 12, [](double t, Pose& p) {
              Rest(p);
              Set(p, "Spine", {2 * Wave(t, 3), 0, 0});
              Set(p, "UpperArmL", {0, 0, -8 - 2 * Wave(t, 3)});
              Set(p, "UpperArmR", {0, 0, 8 + 2 * Wave(t, 3)});
            }));
  WriteJson(clips / "IdleLook2.json", Clip(4, true, 16, [](double t, Pose& p) {
              Rest(p, 10, 18);
              Set(p, "Spine", {0, 6 * Wave(t, 4), 3 * Wave(t, 4, 0.25)});
            }));
  WriteJson(clips / "Idle3.json", Clip(1.5, true, 12, [](double t, Pose& p) {
              // Fists up, bouncing on the spot.
              double b = Wave(t, 0.75);
              // There is no Rest here; both arm bones on each side are posed outright.
              Set(p, "UpperArmL", {-45 - 4 * b, 0, -15});
              Set(p, "UpperArmR", {-45 - 4 * b, 0, 15});
              Set(p, "LowerArmL", {-95, 0, 0});
              Set(p, "LowerArmR", {-95, 0, 0});
              Set(p, "Spine", {6 + 2 * b, 0, 0});
              Set(p, "Head", {-6 - 2 * b, 0, 0});
              Set(p, "UpperLegL", {-8 - 2 * b, 0, 0});
              Set(p, "UpperLegR", {-8 - 2 * b, 0, 0});
              // Knees bend between 10 and 18 degrees while the thighs go from 6 to 10 the other
              // way, two bounces per loop.
              Set(p, "LowerLegL", {14 + 4 * b, 0, 0});
              Set(p, "LowerLegR", {14 + 4 * b, 0, 0});
            }));
  // Hurt and dying: hunched, a hand on the chest, trembling.
  WriteJson(clips / "DyingHunch.json", Clip(1, true, 10, [](double t, Pose& p) {
              // Four shakes a second sampled at ten keys a second come out uneven: 0, 0.59, -0.95,
              // 0.95, -0.59, 0. Changing the number of keys changes how the trembling looks.
              double s = Wave(t, 0.25);
              Set(p, "Spine", {28 + 2 * s, 0, 0});
              Set(p, "Head", {15, 0, 0});
              Set(p, "UpperArmR", {-50, 0, -10});
              Set(p, "LowerArmR", {-110, 0, 0});
              Set(p, "UpperArmL", {-10, 0, -20});
              Set(p, "LowerArmL", {-20, 0, 0});
              Set(p, "UpperLegL", {-15, 0, 0});
              Set(p, "UpperLegR", {-15, 0, 0});
              Set(p, "LowerLegL", {25, 0, 0});
              Set(p, "LowerLegR", {25, 0, 0});
            }));
  // Deaths, one or more a part; they play once while the body lets go.
  struct Death {
    // Becomes the clip's file name, which the clip lists in EnemyTemplate and ReactiveTemplate
    // spell out.
    const char* name;
    std::function<void(double, Pose&)> pose;
  };
  const Death deaths[] = {
      {"DeathHead", [](double t, Pose& p) {
         // The pose is reached after 0.3 s and then held.
         double e = Ease(t, 0.3);
         Set(p, "Hip", {-40 * e, 0, 0});
         Set(p, "Head", {-45 * e, 0, 0});
         Set(p, "Spine", {-20 * e, 0, 0});
         Set(p, "UpperArmL", {0, 0, -60 * e});
         Set(p, "UpperArmR", {0, 0, 60 * e});
       }},
      {"DeathBody", [](double t, Pose& p) { Collapse(Ease(t, 0.3), p); }},
      {"DeathHip", [](double t, Pose& p) {
         double e = Ease(t, 0.3);
         // Legs fold as in Collapse, but the hip pitches the opposite way and the arms and head
         // are left unposed.
         Set(p, "Hip", {25 * e, 0, 0});
         Set(p, "UpperLegL", {-70 * e, 0, 0});
         Set(p, "UpperLegR", {-70 * e, 0, 0});
         Set(p, "LowerLegL", {120 * e, 0, 0});
         Set(p, "LowerLegR", {120 * e, 0, 0});
         Set(p, "Spine", {30 * e, 0, 0});
       }},
      {"DeathRightArm", [](double t, Pose& p) {
         double e = Ease(t, 0.35);
         // The hip and spine twist with the side that was hit, and the arm on that side is flung
         // out.
         Set(p, "Hip", {-15 * e, 30 * e, 25 * e});
         Set(p, "Spine", {10 * e, 35 * e, 0});
         Set(p, "UpperArmR", {50 * e, 0, 30 * e});
         Set(p, "Head", {0, 25 * e, 0});
       }},
      {"DeathLeftArm", [](double t, Pose& p) {
         double e = Ease(t, 0.35);
         // The mirror of DeathRightArm: the y and z angles change sign and x stays, so an edit to
         // one belongs in the other too.
         Set(p, "Hip", {-15 * e, -30 * e, -25 * e});
         Set(p, "Spine", {10 * e, -35 * e, 0});
         Set(p, "UpperArmL", {50 * e, 0, -30 * e});
         Set(p, "Head", {0, -25 * e, 0});
       }},
      {"DeathRightLeg", [](double t, Pose& p) {
         double e = Ease(t, 0.3);
         // Only the hit leg folds, and the hip rolls about z; DeathLeftLeg is the same with the z
         // signs reversed.
         Set(p, "Hip", {0, 0, -30 * e});
         Set(p, "UpperLegR", {-50 * e, 0, 0});
         Set(p, "LowerLegR", {120 * e, 0, 0});
         Set(p, "Spine", {10 * e, 0, -20 * e});
       }},
      {"DeathLeftLeg", [](double t, Pose& p) {
         double e = Ease(t, 0.3);
         Set(p, "Hip", {0, 0, 30 * e});
         Set(p, "UpperLegL", {-50 * e, 0, 0});
         Set(p, "LowerLegL", {120 * e, 0, 0});
         Set(p, "Spine", {10 * e, 0, 20 * e});
       }},
  };
  // Nine keys, 0.125 s apart. A fall eased over 0.3 s is caught by the first four, at about 0,
  // 0.38, 0.93 and 1, and the remaining keys hold still.
  for (const Death& d : deaths) WriteJson(clips / (std::string(d.name) + ".json"), Clip(1, false, 8, d.pose));

  // The controller's own clips are neutral: the enemy puts its chosen clips
  // over them by these names.
  const char* keys[] = {"Default", "Dying", "Head Death", "Body Death", "Hip Death", "Right Arm Death",
                        "Left Arm Death", "Right Leg Death", "Left Leg Death"};
  for (const char* k : keys) {
    const std::string key = k;
    if (key == "Body Death") {
      // The one death state: kills of parts with no clip of their own still fall.
      WriteJson(clips / (key + ".json"), Clip(1, false, 8, [](double t, Pose& p) { Collapse(Ease(t, 0.3), p); }));
      // Goes on to the next name, or the neutral clip below would overwrite this one.
      continue;
    }
    // One step gives two equal keys, at 0 and 1 s, which hold the rest pose. Only Default and
    // Dying loop; a death plays once.
    WriteJson(clips / (key + ".json"), Clip(1, key == "Default" || key == "Dying", 1, [](double, Pose& p) { Rest(p); }));
  }
  Json states = Json::array();
  for (const char* k : keys) {
    // The state, its clip and the clip's file share one name, so renaming a key changes all three
    // together.
    states.push_back({{"name", k}, {"clip", {{"asset", std::string("Animations/Enemy/") + k}}}});
  }
  // IsDead leads to Body Death from any state, while IsDying works only from Default. The state
  // names in the transitions have to match entries in keys.
  Json controller = {
      {"kind", "AnimatorController"},
      {"generatedBy", kGenerator},
      {"parameters", Json::array({{{"name", "IsDead"}, {"type", "Trigger"}}, {{"name", "IsDying"}, {"type", "Trigger"}}})},
      {"defaultState", "Default"},
      {"states", states},
      {"transitions",
       Json::array({{{"from", "Any State"}, {"to", "Body Death"}, {"duration", 0.1},
                     {"conditions", Json::array({{{"parameter", "IsDead"}, {"mode", "If"}}})}},
                    {{"from", "Default"}, {"to", "Dying"}, {"duration", 0.2},
                     {"conditions", Json::array({{{"parameter", "IsDying"}, {"mode", "If"}}})}}})}};
  // The templates load this as "Animations/Enemy/Enemy".
  WriteJson(clips / "Enemy.json", controller);
  return 0;
}
