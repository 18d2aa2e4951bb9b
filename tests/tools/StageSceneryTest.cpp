// The stage sceneries stay out of play: no piece collides, and none stands
// where levels put enemies, cover and walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The play volume, the player at the origin looking along +z.
constexpr double kHalfWidth = 9.5, kTop = 5.0, kNear = -3.0, kFar = 28.5;
// Paint on the floor (paths, lane marks) lies below this.
constexpr double kFloorPaint = 0.05;

nlohmann::json Load(const std::string& stage) {
  std::ifstream in(std::filesystem::path(ZV_SOURCE_DIR) / "assets/Objects" / (stage + ".json"));
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(StageSceneryTest, NoPieceCollidesOrStandsInThePlayVolume) {
  for (const char* stage : {"Rooftop", "Warehouse", "Street", "Dock", "Park"}) {
    SCOPED_TRACE(stage);
    const nlohmann::json j = Load(stage);
    ASSERT_TRUE(j.is_object());
    const auto& root = j["root"];
    EXPECT_EQ(root["name"], "Stage") << "the level routine swaps a child named Stage";
    ASSERT_EQ(root["children"].size(), 1u);
    const auto& pieces = root["children"][0]["children"];
    EXPECT_GT(pieces.size(), 40u) << "a set, not a floor";
    for (const auto& p : pieces) {
      const std::string name = p["name"];
      ASSERT_EQ(p["components"].size(), 1u) << name;
      const auto& renderer = p["components"][0];
      EXPECT_EQ(renderer["type"], "MeshRenderer") << name << " carries more than its look";
      EXPECT_FALSE(p.contains("children")) << name;
      std::array<double, 3> half{};
      for (int i = 0; i < 3; ++i) half[i] = p["scale"][i].get<double>() / 2;
      if (renderer["mesh"] == "Primitive/Cylinder") half[1] *= 2;  // two units tall
      const double yaw = p.contains("rotation") ? p["rotation"][1].get<double>() : 0;
      if (yaw != 0) half[0] = half[2] = std::max(half[0], half[2]);
      std::array<double, 3> lo{}, hi{};
      for (int i = 0; i < 3; ++i) {
        lo[i] = p["position"][i].get<double>() - half[i];
        hi[i] = p["position"][i].get<double>() + half[i];
      }
      const bool inPlay = hi[0] > -kHalfWidth && lo[0] < kHalfWidth && hi[1] > kFloorPaint && lo[1] < kTop &&
                          hi[2] > kNear && lo[2] < kFar;
      EXPECT_FALSE(inPlay) << name << " stands in the play volume";
    }
  }
}

}  // namespace
