// Writes the five stage sceneries ("Objects/Rooftop", "Objects/Warehouse",
// "Objects/Street", "Objects/Dock", "Objects/Park") and their materials as
// JSON assets, and the hit marker texture. Run: make_stage ASSETS_DIR
//
// Every piece stands outside the play area (|x| < 9.5, z < 28.5 up to 5 m:
// where levels put enemies, cover and walks) and has no collider, so the scenery never
// stops a shot or a falling body. Only the floor collides, and that comes
// from the stage the level routine swaps in.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* kGenerator = "tools/stage/make_stage";

struct V3 {
  double x = 0, y = 0, z = 0;
};

double Round(double v) { return std::round(v * 1000.0) / 1000.0; }
Json Arr(V3 v) { return Json::array({Round(v.x), Round(v.y), Round(v.z)}); }

// The floor plane is 10 x 10 scaled like the default stage; the scenery
// group undoes that scale so its pieces are placed in metres.
constexpr V3 kFloorScale = {4, 1, 6};

// A set being built: its pieces in world metres.
class Set {
 public:
  explicit Set(std::string name) : name_(std::move(name)) {}

  // A piece: mesh centre, size in metres, material name below Materials/Scenery.
  void Piece(const std::string& name, const char* mesh, V3 centre, V3 size, const std::string& material,
             bool shadows = true, double yaw = 0) {
    Json renderer = {{"type", "MeshRenderer"},
                     {"mesh", std::string("Primitive/") + mesh},
                     {"material", {{"asset", "Materials/Scenery/" + material}}}};
    if (!shadows) renderer["castShadows"] = false;
    // Cylinders are two units tall.
    V3 scale = size;
    if (std::string(mesh) == "Cylinder") scale.y = size.y / 2;
    Json o = {{"name", name}, {"layer", "Stage"}, {"position", Arr(centre)}};
    if (yaw != 0) o["rotation"] = Json::array({0, Round(yaw), 0});
    o["scale"] = Arr(scale);
    o["components"] = Json::array({renderer});
    pieces_.push_back(o);
  }
  void Box(const std::string& name, V3 centre, V3 size, const std::string& material, bool shadows = true,
           double yaw = 0) {
    Piece(name, "Box", centre, size, material, shadows, yaw);
  }
  // A box standing on `y`, given by its footprint centre.
  void Block(const std::string& name, double x, double y, double z, V3 size, const std::string& material,
             bool shadows = true) {
    Box(name, {x, y + size.y / 2, z}, size, material, shadows);
  }
  size_t Count() const { return pieces_.size(); }

  Json Template(const std::string& floorMaterial) const {
    Json scenery = {{"name", "Scenery " + name_},
                    {"scale", Json::array({1 / kFloorScale.x, 1 / kFloorScale.y, 1 / kFloorScale.z})},
                    {"children", pieces_}};
    Json root = {{"name", "Stage"},
                 {"layer", "Stage"},
                 {"components", Json::array({{{"type", "MeshRenderer"},
                                              {"mesh", "Primitive/Plane"},
                                              {"material", {{"asset", "Materials/" + floorMaterial}}},
                                              {"castShadows", false}}})},
                 {"scale", Arr(kFloorScale)},
                 {"children", Json::array({scenery})}};
    return {{"kind", "prefab"}, {"generatedBy", kGenerator}, {"root", root}};
  }

 private:
  std::string name_;
  Json pieces_ = Json::array();
};

std::string N(const std::string& base, int i) { return base + " " + std::to_string(i + 1); }

// ---- rooftop: parapets, water tanks, antennas, a skyline ---------------------
Json Rooftop() {
  Set s("Rooftop");
  // Parapets edge the roof at the sides and the back.
  for (int side = -1; side <= 1; side += 2) {
    const char* n = side < 0 ? "Parapet Left" : "Parapet Right";
    s.Block(n, side * 12.0, 0, 12, {0.4, 0.9, 38}, "Parapet");
    s.Block(std::string(n) + " Cap", side * 12.0, 0.9, 12, {0.6, 0.12, 38}, "ParapetCap");
  }
  s.Block("Parapet Back", 0, 0, 31, {24.4, 0.9, 0.4}, "Parapet");
  s.Block("Parapet Back Cap", 0, 0.9, 31, {24.6, 0.12, 0.6}, "ParapetCap");
  // The next building's roof, a storey lower, carries the tanks and masts.
  constexpr double kNext = -1.6;
  s.Block("Next Roof", 0, kNext - 0.4, 48, {44, 0.4, 24}, "Hut", false);
  s.Block("Next Parapet", 0, kNext, 36.6, {44, 0.7, 0.3}, "Parapet", false);
  const V3 tanks[] = {{-7.5, kNext, 42}, {8.5, kNext, 47}, {-14, kNext, 52}};
  for (int i = 0; i < 3; ++i) {
    const V3 t = tanks[i];
    for (int l = 0; l < 4; ++l) {
      const double dx = (l % 2 ? 1 : -1) * 1.1, dz = (l / 2 ? 1 : -1) * 1.1;
      s.Block(N("Tank Leg", i * 4 + l), t.x + dx, t.y, t.z + dz, {0.2, 2.4, 0.2}, "Steel", false);
    }
    s.Piece(N("Water Tank", i), "Cylinder", {t.x, t.y + 2.4 + 1.6, t.z}, {3, 3.2, 3}, "TankWood", false);
    s.Piece(N("Tank Roof", i), "Cylinder", {t.x, t.y + 2.4 + 3.35, t.z}, {3.3, 0.3, 3.3}, "TankRoof", false);
  }
  // Antennas: tall masts with cross bars and red tips.
  const V3 masts[] = {{-1.5, kNext, 54}, {14, kNext, 41}, {-9.5, 0, 30.2}};
  const double heights[] = {15, 9, 7};
  for (int i = 0; i < 3; ++i) {
    const V3 m = masts[i];
    s.Block(N("Antenna Mast", i), m.x, m.y, m.z, {0.22, heights[i], 0.22}, "Steel", false);
    for (int b = 0; b < 3; ++b)
      s.Box(N("Antenna Bar", i * 3 + b), {m.x, m.y + heights[i] * (0.55 + 0.15 * b), m.z}, {1.8 - 0.45 * b, 0.12, 0.12},
            "Steel", false);
    s.Piece(N("Antenna Tip", i), "Sphere", {m.x, m.y + heights[i] + 0.2, m.z}, {0.5, 0.5, 0.5}, "Beacon", false);
  }
  s.Block("Dish Stand", 4.5, kNext, 40, {0.3, 1.6, 0.3}, "Steel", false);
  s.Piece("Dish", "Cylinder", {4.5, kNext + 2.0, 40}, {2.2, 0.25, 2.2}, "ParapetCap", false);
  // Roof furniture: a stair hut and air-conditioning units.
  s.Block("Stair Hut", 1, kNext, 46, {4, 3, 4}, "Door", false);
  for (int i = 0; i < 3; ++i) s.Block(N("Air Unit", i), -5 + i * 2.6, kNext, 39, {2, 1.3, 1.8}, "Steel", false);
  // The skyline: towers far off, rising from below the roofs, with lit window bands.
  const char* towerMats[] = {"Skyline1", "Skyline2", "Skyline3"};
  for (int i = 0; i < 15; ++i) {
    const double x = -84 + i * 12 + ((i * 37) % 5) - 2;
    const double z = 110 + ((i * 53) % 4) * 12;
    const double h = 10 + ((i * 29) % 7) * 4;
    const double w = 9 + (i % 3) * 2.5;
    s.Block(N("Tower", i), x, -40, z, {w, h + 40, w}, towerMats[i % 3], false);
    for (int b = 0; b < 3; ++b)
      s.Box(N("Tower Windows", i * 3 + b), {x, h * (0.25 + 0.3 * b), z - w / 2 - 0.05}, {w * 0.8, 1.0, 0.1},
            "WindowLit", false);
  }
  return s.Template("StageRooftop");
}

// ---- warehouse: shelving, crates, pallets, hanging lights --------------------
Json Warehouse() {
  Set s("Warehouse");
  s.Block("Back Wall", 0, 0, 34, {40, 9, 0.4}, "WarehouseWall", false);
  for (int i = 0; i < 5; ++i) s.Block(N("Wall Stripe", i), -16 + i * 8, 0, 33.7, {0.5, 9, 0.2}, "Steel", false);
  s.Block("Shutter Door", 0, 0, 33.7, {7, 5.5, 0.2}, "Shutter", false);
  for (int side = -1; side <= 1; side += 2)
    s.Block(side < 0 ? "Side Wall Left" : "Side Wall Right", side * 19.5, 0, 14, {0.4, 9, 44}, "WarehouseWall", false);
  // Ceiling trusses high above.
  for (int i = 0; i < 4; ++i) s.Box(N("Truss", i), {0, 9.2, 4 + i * 9.5}, {39, 0.35, 0.35}, "Steel", false);
  // Shelving racks run along both sides, loaded with crates.
  const char* crateMats[] = {"CrateLight", "CrateDark", "CrateBlue"};
  int crate = 0;
  for (int side = -1; side <= 1; side += 2) {
    const double x = side * 14;
    const std::string sideName = side < 0 ? " Left" : " Right";
    for (int u = 0; u < 4; ++u)
      for (int k = -1; k <= 1; k += 2)
        s.Block("Upright" + sideName + " " + std::to_string(u * 2 + (k + 1) / 2 + 1), x + k * 1.1, 0, 2 + u * 9, {0.15, 6, 0.15},
                "Shelf");
    for (int level = 0; level < 3; ++level) {
      const double y = 0.3 + level * 2;
      s.Box("Shelf" + sideName + " " + std::to_string(level + 1), {x, y, 15.5}, {2.4, 0.12, 27.4}, "Shelf");
      for (int c = 0; c < 5; ++c) {
        if ((c + level + side) % 4 == 0) continue;  // gaps read as a used rack
        const double size = 1.0 + ((c + level) % 2) * 0.3;
        s.Block(N("Shelf Crate", crate), x, y + 0.06, 4 + c * 5.6, {size, size, size * 1.2}, crateMats[crate % 3]);
        ++crate;
      }
    }
  }
  // A rack across the back, behind every enemy.
  for (int u = 0; u < 5; ++u) s.Block(N("Back Upright", u), -10 + u * 5, 0, 31.5, {0.15, 5, 0.15}, "Shelf", false);
  for (int level = 0; level < 2; ++level) {
    s.Box(N("Back Shelf", level), {0, 0.3 + level * 2.2, 31.5}, {20.4, 0.12, 1.6}, "Shelf", false);
    for (int c = 0; c < 6; ++c) {
      if ((c + level) % 3 == 1) continue;
      s.Block(N("Back Crate", level * 6 + c), -8.5 + c * 3.4, 0.36 + level * 2.2, 31.5, {1.3, 1.2, 1.2},
              crateMats[(c + level) % 3], false);
    }
  }
  // Pallets with stacked boxes on the floor by the racks.
  const V3 pallets[] = {{-11.2, 0, 6}, {11.2, 0, 11}, {-11.2, 0, 24}, {11.5, 0, 27}};
  for (int i = 0; i < 4; ++i) {
    const V3 p = pallets[i];
    s.Block(N("Pallet", i), p.x, 0, p.z, {1.2, 0.15, 1.2}, "Pallet");
    s.Block(N("Pallet Load", i), p.x, 0.15, p.z, {1.0, 0.5 + (i % 2) * 0.5, 1.0}, crateMats[i % 3]);
  }
  // Hanging lights: a cable, a shade and a glowing bulb over the aisles.
  for (int i = 0; i < 6; ++i) {
    const double x = (i % 2 ? 5.5 : -5.5), z = 6 + (i / 2) * 9;
    s.Box(N("Light Cable", i), {x, 8.0, z}, {0.04, 2.4, 0.04}, "Steel", false);
    s.Piece(N("Light Shade", i), "Cylinder", {x, 6.7, z}, {1.1, 0.35, 1.1}, "LampShade", false);
    s.Piece(N("Light Bulb", i), "Sphere", {x, 6.45, z}, {0.45, 0.3, 0.45}, "Glow", false);
  }
  return s.Template("StageWarehouse");
}

// ---- street: kerbs, cars as boxes, lamp posts, shop fronts -------------------
void Car(Set& s, int i, double x, double z, bool alongZ, const std::string& paint) {
  const V3 body = alongZ ? V3{1.8, 0.75, 4.2} : V3{4.2, 0.75, 1.8};
  const V3 cab = alongZ ? V3{1.6, 0.6, 2.2} : V3{2.2, 0.6, 1.6};
  s.Block(N("Car Body", i), x, 0.3, z, body, paint);
  s.Block(N("Car Cabin", i), x, 1.05, z, cab, "CarGlass");
  for (int w = 0; w < 4; ++w) {
    const double a = (w % 2 ? 1 : -1), b = (w / 2 ? 1 : -1);
    const double wx = alongZ ? a * 0.85 : b * 1.35, wz = alongZ ? b * 1.35 : a * 0.85;
    s.Block(N("Car Wheel", i * 4 + w), x + wx, 0, z + wz, {alongZ ? 0.25 : 0.6, 0.6, alongZ ? 0.6 : 0.25}, "Tyre");
  }
}

Json Street() {
  Set s("Street");
  s.Block("Road Beyond", 0, -0.04, 46, {24, 0.05, 36}, "Asphalt", false);
  for (int i = 0; i < 4; ++i) s.Box(N("Lane Mark", i), {0, 0.012, 12.0 + i * 7}, {0.25, 0.02, 3}, "LaneMark", false);
  const char* paints[] = {"CarMint", "CarPeach", "CarButter", "CarLavender"};
  const char* fronts[] = {"ShopPink", "ShopMint", "ShopButter", "ShopBlue"};
  int car = 0;
  for (int side = -1; side <= 1; side += 2) {
    const std::string sideName = side < 0 ? " Left" : " Right";
    s.Block("Kerb" + sideName, side * 11.2, 0, 20, {0.35, 0.22, 60}, "Kerb");
    s.Block("Pavement" + sideName, side * 13.7, 0, 20, {4.6, 0.18, 60}, "Pavement");
    // Shop fronts: a block each, with a window, a door and a striped awning.
    // Beside the player they are out of sight, so the row starts further on.
    for (int i = 2; i < 6; ++i) {
      const double z = -4 + i * 9;
      const double h = 6 + (i * 7 + side) % 3 * 2.5;
      const std::string n = sideName + " " + std::to_string(i + 1);
      const double face = side * 16;
      s.Block("Shop" + n, side * 18, 0, z, {4, h, 8.8}, fronts[(i + (side > 0)) % 4], false);
      s.Block("Shop Window" + n, face, 0.6, z - 1.2, {0.12, 2.0, 4.2}, "ShopGlass", false);
      s.Block("Shop Door" + n, face, 0.18, z + 2.6, {0.12, 2.2, 1.3}, "Door", false);
      s.Box("Awning" + n, {face - side * 0.7, 3.2, z}, {1.5, 0.15, 8.2}, i % 2 ? "AwningRed" : "AwningWhite", false);
      s.Box("Shop Sign" + n, {face - side * 0.1, 3.8, z}, {0.15, 0.7, 5}, "WindowLit", false);
    }
    // Lamp posts on the kerb every ten metres, from where the view opens.
    for (int i = 1; i < 5; ++i) {
      const double z = 2 + i * 10;
      const std::string n = sideName + " " + std::to_string(i + 1);
      s.Block("Lamp Post" + n, side * 11.7, 0, z, {0.16, 4.6, 0.16}, "LampPost");
      s.Box("Lamp Arm" + n, {side * 11.2, 4.55, z}, {1.1, 0.1, 0.12}, "LampPost");
      s.Box("Lamp Head" + n, {side * 10.7, 4.42, z}, {0.55, 0.18, 0.35}, "Glow", false);
    }
    // Cars parked along the kerb.
    for (int i = 1; i < 3; ++i) {
      Car(s, car, side * 10.6, 7 + i * 9 + (side > 0 ? 4 : 0), true, paints[car % 4]);
      ++car;
    }
  }
  // Across the far end: a crossing with cars, a kerb and lamps, and a row of
  // shop fronts facing the player.
  s.Block("Kerb Far", 0, 0, 33, {22.4, 0.22, 0.35}, "Kerb", false);
  s.Block("Pavement Far", 0, 0, 47.5, {60, 0.18, 5}, "Pavement", false);
  s.Block("Kerb Beyond", 0, 0, 44.9, {60, 0.22, 0.35}, "Kerb", false);
  for (int i = 0; i < 4; ++i) s.Box(N("Crossing Stripe", i), {-9.0 + i * 6, 0.012, 39}, {3, 0.02, 0.5}, "LaneMark", false);
  Car(s, car++, -6, 37, false, paints[1]);
  Car(s, car++, 5, 41.5, false, paints[3]);
  Car(s, car++, 14, 37.5, false, paints[0]);
  for (int i = 0; i < 4; ++i) {
    const double x = -13.5 + i * 9;
    const std::string n = " Far " + std::to_string(i + 1);
    s.Block("Lamp Post" + n, x, 0, 44, {0.18, 5, 0.18}, "LampPost", false);
    s.Box("Lamp Arm" + n, {x, 4.95, 43.5}, {0.12, 0.1, 1.1}, "LampPost", false);
    s.Box("Lamp Head" + n, {x, 4.82, 43}, {0.35, 0.18, 0.55}, "Glow", false);
  }
  for (int i = 0; i < 6; ++i) {
    const double x = -25 + i * 10;
    const double h = 7 + (i * 5) % 3 * 3;
    const std::string n = " Far " + std::to_string(i + 1);
    s.Block("Shop" + n, x, 0, 54, {9.6, h, 8}, fronts[i % 4], false);
    s.Block("Shop Window" + n, x - 1.6, 0.6, 49.95, {4.5, 2.2, 0.12}, "ShopGlass", false);
    s.Block("Shop Door" + n, x + 3, 0.18, 49.95, {1.3, 2.3, 0.12}, "Door", false);
    s.Box("Awning" + n, {x, 3.3, 49.3}, {9, 0.15, 1.5}, i % 2 ? "AwningRed" : "AwningWhite", false);
    s.Box("Shop Sign" + n, {x, 4.1, 49.9}, {6, 0.8, 0.15}, "WindowLit", false);
    for (int w = 0; w < 3; ++w)
      s.Box("Upper Window" + n + " " + std::to_string(w + 1), {x - 3 + w * 3, h - 1.6, 49.95}, {1.6, 1.4, 0.1},
            "ShopGlass", false);
  }
  return s.Template("StageStreet");
}

// ---- dock: water, containers, bollards, cranes -------------------------------
Json Dock() {
  Set s("Dock");
  // The quay ends on the right and at the back; water lies beyond.
  s.Box("Water Side", {36, 0.02, 20}, {50, 0.04, 80}, "Water", false);
  s.Box("Water Back", {-15, 0.02, 48}, {52, 0.04, 36}, "Water", false);
  s.Block("Quay Edge Side", 10.6, 0, 12, {0.5, 0.25, 40}, "QuayEdge");
  s.Block("Quay Edge Back", -5, 0, 31.5, {31, 0.25, 0.5}, "QuayEdge");
  for (int i = 0; i < 6; ++i) {
    s.Block(N("Bollard Side", i), 10.2, 0, 2 + i * 5.5, {0.45, 0.55, 0.45}, "Bollard");
    s.Block(N("Bollard Cap Side", i), 10.2, 0.55, 2 + i * 5.5, {0.6, 0.12, 0.6}, "Bollard");
  }
  for (int i = 0; i < 4; ++i) s.Block(N("Bollard Back", i), -15 + i * 6, 0, 31, {0.45, 0.55, 0.45}, "Bollard");
  // Containers stacked on the left.
  const char* boxes[] = {"ContainerRed", "ContainerBlue", "ContainerYellow", "ContainerGreen"};
  int n = 0;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 5; ++col) {
      const int stack = 1 + (col + row * 2) % 3;
      for (int level = 0; level < stack; ++level) {
        s.Block(N("Container", n), -12.5 - row * 3, level * 2.6, 1 + col * 6.6, {2.44, 2.6, 6.1},
                boxes[(n * 3 + row) % 4], level == 0);
        ++n;
      }
    }
  }
  // A gantry crane over the water's edge, with its boom out over the quay.
  const double cx = 8, cz = 40;
  for (int l = 0; l < 4; ++l)
    s.Block(N("Crane Leg", l), cx + (l % 2 ? 3 : -3), 0, cz + (l / 2 ? 3 : -3), {0.6, 15, 0.6}, "Crane", false);
  for (int b = 0; b < 2; ++b) s.Box(N("Crane Brace", b), {cx, 8, cz + (b ? 3 : -3)}, {6.6, 0.4, 0.4}, "Crane", false);
  s.Block("Crane Cab", cx - 2, 15, cz, {3, 2.2, 2.6}, "Crane", false);
  s.Box("Crane Boom", {cx - 8, 16.5, cz}, {34, 0.9, 1.2}, "Crane", false);
  s.Box("Crane Counterweight", {cx + 8, 15.5, cz}, {2.4, 2, 2}, "Steel", false);
  s.Box("Crane Cable", {cx - 14, 12.5, cz}, {0.06, 7.5, 0.06}, "Steel", false);
  s.Block("Crane Load", cx - 14, 6.7, cz, {5, 2.1, 2.44}, "ContainerBlue", false);
  // A small freighter at anchor behind the quay.
  s.Block("Ship Hull", -4, -0.6, 52, {22, 3.2, 6}, "ShipHull", false);
  s.Block("Ship Bridge", -11, 2.6, 52, {4, 3.5, 4.6}, "ShipDeck", false);
  s.Block("Ship Funnel", -8, 2.6, 52, {1.2, 5, 1.2}, "ContainerRed", false);
  for (int i = 0; i < 3; ++i) s.Block(N("Ship Container", i), -3 + i * 4.5, 2.6, 52, {3.6, 2.4, 5}, boxes[i + 1], false);
  return s.Template("StageDock");
}

// ---- park: trees, benches, paths ---------------------------------------------
void Tree(Set& s, int i, double x, double z, double size) {
  s.Piece(N("Tree Trunk", i), "Cylinder", {x, 1.2 * size, z}, {0.35 * size, 2.4 * size, 0.35 * size}, "Trunk");
  s.Piece(N("Tree Crown", i), "Sphere", {x, 3.4 * size, z}, {2.6 * size, 2.8 * size, 2.6 * size},
          i % 3 == 0 ? "LeavesDark" : (i % 3 == 1 ? "Leaves" : "LeavesLight"));
}

void Bench(Set& s, int i, double x, double z) {
  s.Block(N("Bench Seat", i), x, 0.42, z, {0.5, 0.08, 1.8}, "BenchWood");
  s.Block(N("Bench Back", i), x + (x < 0 ? -0.25 : 0.25), 0.5, z, {0.08, 0.45, 1.8}, "BenchWood");
  for (int l = 0; l < 2; ++l) s.Block(N("Bench Leg", i * 2 + l), x, 0, z + (l ? 0.75 : -0.75), {0.45, 0.42, 0.08}, "Steel");
}

Json Park() {
  Set s("Park");
  s.Block("Lawn Beyond", 0, -0.04, 48, {70, 0.05, 40}, "Lawn", false);
  // A winding gravel path beside the lawn, a cross path, and a pond.
  s.Box("Path Cross", {0, 0.012, 29}, {40, 0.02, 2.4}, "Path", false);
  for (int side = -1; side <= 1; side += 2) {
    const std::string n = side < 0 ? " Left" : " Right";
    s.Box("Path" + n, {side * 11.5, 0.012, 12}, {2.2, 0.02, 40}, "Path", false);
    for (int i = 0; i < 4; ++i) Bench(s, (side > 0) * 4 + i, side * 13.2, 3 + i * 7);
    for (int i = 0; i < 4; ++i) {
      s.Block("Park Lamp" + n + " " + std::to_string(i + 1), side * 10.2, 0, 6.5 + i * 7, {0.12, 3.4, 0.12}, "LampPost");
      s.Piece("Park Lamp Globe" + n + " " + std::to_string(i + 1), "Sphere", {side * 10.2, 3.55, 6.5 + i * 7},
              {0.45, 0.45, 0.45}, "Glow", false);
    }
  }
  s.Piece("Pond", "Cylinder", {-17, 0.02, 22}, {7, 0.04, 9}, "Water", false);
  s.Piece("Pond Rim", "Cylinder", {-17, 0.01, 22}, {7.8, 0.02, 9.8}, "Path", false);
  // Trees: rows along both sides and a grove behind.
  int t = 0;
  for (int side = -1; side <= 1; side += 2)
    for (int i = 0; i < 5; ++i) Tree(s, t++, side * (16 + (i % 2) * 2.5), -2 + i * 7, 1.0 + (i % 3) * 0.15);
  for (int i = 0; i < 8; ++i) Tree(s, t++, -21 + i * 6 + (i % 2) * 1.5, 34 + (i % 3) * 3, 1.2 + (i % 2) * 0.3);
  for (int i = 0; i < 6; ++i) Tree(s, t++, -25 + i * 10, 50 + (i % 2) * 4, 1.6);
  // A low fence and a bandstand across the back.
  for (int i = 0; i < 11; ++i) s.Block(N("Fence Post", i), -10 + i * 2, 0, 31, {0.1, 0.7, 0.1}, "Fence", false);
  s.Box("Fence Rail", {0, 0.55, 31}, {20.2, 0.08, 0.06}, "Fence", false);
  s.Piece("Bandstand Floor", "Cylinder", {15, 0.3, 40}, {7, 0.6, 7}, "Path", false);
  for (int i = 0; i < 6; ++i) {
    const double a = i * 3.14159265 / 3;
    s.Block(N("Bandstand Post", i), 15 + 3 * std::cos(a), 0.6, 40 + 3 * std::sin(a), {0.2, 3, 0.2}, "Fence", false);
  }
  s.Piece("Bandstand Roof", "Cylinder", {15, 3.8, 40}, {7.6, 0.4, 7.6}, "AwningRed", false);
  return s.Template("StagePark");
}

void WriteJson(const fs::path& file, const Json& j) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file);
  out << j.dump(1) << "\n";
  if (!out) {
    std::fprintf(stderr, "make_stage: cannot write %s\n", file.string().c_str());
    std::exit(1);
  }
}

// The hit marker: four white ticks around an empty centre, on transparent
// black, as an uncompressed 32-bit TGA (bottom-left origin).
void WriteHitMarker(const fs::path& file) {
  constexpr int kSize = 64;
  std::vector<unsigned char> px(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double u = x + 0.5 - kSize / 2.0, v = y + 0.5 - kSize / 2.0;
      const double along = std::fabs(u + v) / std::sqrt(2.0), across = std::fabs(u - v) / std::sqrt(2.0);
      const double a1 = std::fabs(u - v) / std::sqrt(2.0), c1 = std::fabs(u + v) / std::sqrt(2.0);
      const bool tick = (across < 3 && along > 9 && along < 28) || (c1 < 3 && a1 > 9 && a1 < 28);
      if (!tick) continue;
      unsigned char* p = &px[(y * kSize + x) * 4];
      p[0] = p[1] = p[2] = 255;  // BGR
      p[3] = 255;
    }
  }
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kSize, 0, kSize, 0, 32, 8};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
  if (!out) {
    std::fprintf(stderr, "make_stage: cannot write %s\n", file.string().c_str());
    std::exit(1);
  }
}

struct Paint {
  const char* name;
  std::vector<double> color;
  bool glow = false;
};

// Calm pastels; a few saturated accents (beacons, crane, containers) read at
// a glance without competing with the enemies' strong colours.
const std::vector<Paint> kPaints = {
    {"Parapet", {0.88, 0.84, 0.8}},        {"ParapetCap", {0.95, 0.93, 0.9}},
    {"Steel", {0.58, 0.62, 0.68}},         {"TankWood", {0.82, 0.66, 0.52}},
    {"TankRoof", {0.62, 0.5, 0.44}},       {"Beacon", {1.0, 0.42, 0.38}, true},
    {"Hut", {0.8, 0.82, 0.9}},             {"Door", {0.55, 0.6, 0.72}},
    {"Skyline1", {0.7, 0.78, 0.92}},       {"Skyline2", {0.78, 0.74, 0.9}},
    {"Skyline3", {0.84, 0.86, 0.95}},      {"WindowLit", {1.0, 0.95, 0.72}, true},
    {"WarehouseWall", {0.86, 0.84, 0.79}}, {"Shutter", {0.7, 0.74, 0.8}},
    {"Shelf", {0.45, 0.58, 0.78}},         {"CrateLight", {0.94, 0.8, 0.58}},
    {"CrateDark", {0.8, 0.62, 0.44}},      {"CrateBlue", {0.62, 0.74, 0.88}},
    {"Pallet", {0.76, 0.64, 0.48}},        {"LampShade", {0.35, 0.4, 0.46}},
    {"Glow", {1.0, 0.92, 0.66}, true},     {"Asphalt", {0.6, 0.62, 0.66}},
    {"LaneMark", {0.98, 0.96, 0.88}},      {"Kerb", {0.92, 0.92, 0.9}},
    {"Pavement", {0.84, 0.82, 0.8}},       {"CarMint", {0.55, 0.86, 0.76}},
    {"CarPeach", {1.0, 0.72, 0.6}},        {"CarButter", {1.0, 0.9, 0.55}},
    {"CarLavender", {0.74, 0.68, 0.95}},   {"CarGlass", {0.55, 0.68, 0.8}},
    {"Tyre", {0.25, 0.26, 0.3}},           {"LampPost", {0.42, 0.46, 0.52}},
    {"ShopPink", {0.98, 0.78, 0.82}},      {"ShopMint", {0.72, 0.9, 0.82}},
    {"ShopButter", {0.98, 0.9, 0.7}},      {"ShopBlue", {0.72, 0.82, 0.96}},
    {"ShopGlass", {0.6, 0.78, 0.9}},       {"AwningRed", {0.94, 0.5, 0.5}},
    {"AwningWhite", {0.97, 0.96, 0.94}},   {"Water", {0.42, 0.68, 0.9}},
    {"QuayEdge", {0.9, 0.86, 0.72}},       {"Bollard", {0.32, 0.35, 0.4}},
    {"ContainerRed", {0.92, 0.5, 0.45}},   {"ContainerBlue", {0.45, 0.65, 0.9}},
    {"ContainerYellow", {0.98, 0.82, 0.45}}, {"ContainerGreen", {0.5, 0.8, 0.6}},
    {"Crane", {1.0, 0.72, 0.3}},           {"ShipHull", {0.4, 0.5, 0.68}},
    {"ShipDeck", {0.95, 0.95, 0.95}},      {"Trunk", {0.66, 0.5, 0.38}},
    {"Leaves", {0.55, 0.8, 0.5}},          {"LeavesDark", {0.42, 0.7, 0.46}},
    {"LeavesLight", {0.68, 0.88, 0.56}},   {"BenchWood", {0.84, 0.62, 0.44}},
    {"Path", {0.93, 0.88, 0.76}},          {"Lawn", {0.68, 0.84, 0.64}},
    {"Fence", {0.96, 0.96, 0.94}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stage ASSETS_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  WriteJson(root / "Objects/Rooftop.json", Rooftop());
  WriteJson(root / "Objects/Warehouse.json", Warehouse());
  WriteJson(root / "Objects/Street.json", Street());
  WriteJson(root / "Objects/Dock.json", Dock());
  WriteJson(root / "Objects/Park.json", Park());
  WriteHitMarker(root / "Textures/HitMarker.tga");
  for (const Paint& p : kPaints) {
    Json m = {{"kind", "Material"}, {"generatedBy", kGenerator}, {"color", p.color}};
    if (p.glow) {
      m["emission"] = Json::array({p.color[0] * 0.8, p.color[1] * 0.8, p.color[2] * 0.8});
      m["unlit"] = true;
    }
    WriteJson(root / "Materials/Scenery" / (std::string(p.name) + ".json"), m);
  }
  return 0;
}
