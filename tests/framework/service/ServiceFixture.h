#pragma once
// A SystemService in its own world, with a temporary data folder and prefs
// file per test; restartable on the same prefs file to play a second run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/JsonValue.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "framework/service/Attribution.h"
#include "framework/service/EventLog.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual::servicetest {

namespace fs = std::filesystem;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zv-service-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    dataDir = (dir / "data").string();
    fs::create_directories(dataDir);
    prefs = std::make_unique<engine::Preferences>((fs::path(dataDir) / "prefs.db").string());
  }
  void TearDown() override {
    StopRun();
    prefs.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A new world with the kit and the service, before ManualStart.
  SystemService* NewRun() {
    StopRun();
    world = std::make_unique<engine::World>();
    engine::GameObject* go = world->CreateGameObject("Service");
    kit = go->AddComponent<CpiTestKit>();
    service = go->AddComponent<SystemService>();
    service->SetDataDirectory(dataDir);
    service->SetPreferences(prefs.get());
    return service;
  }
  // Starts a run and lets its start-up routine finish.
  SystemService* StartRun(std::optional<ActiveEntries> entries = ActiveEntries{}) {
    NewRun();
    service->ManualStart(kit, std::move(entries));
    Frames(2);
    EXPECT_TRUE(service->Started());
    return service;
  }
  void StopRun() {
    service = nullptr;
    kit = nullptr;
    world.reset();
  }
  void Frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) world->Frame(dt);
  }

  std::string Stored() const { return prefs->GetString(SystemService::kSaveDataKey, ""); }

  // Every line of the local event log, oldest first.
  std::vector<engine::Json> LogLines() const {
    std::vector<engine::Json> out;
    std::ifstream in(fs::path(dataDir) / LocalEventLog::kFileName);
    std::string line;
    while (std::getline(in, line)) out.push_back(engine::Json::parse(line));
    return out;
  }
  // The attribution event tokens sent, oldest first.
  std::vector<std::string> AttributionTokens() const {
    std::vector<std::string> out;
    for (auto& j : LogLines()) {
      if (j["service"] == "attribution" && j.contains("token")) out.push_back(j["token"]);
    }
    return out;
  }
  // The analytics events among them.
  std::vector<engine::Json> Events() const {
    std::vector<engine::Json> out;
    for (auto& j : LogLines()) {
      if (j.value("service", "") == "analytics" && j.contains("event")) out.push_back(j);
    }
    return out;
  }
  std::vector<engine::Json> EventsNamed(const std::string& name) const {
    std::vector<engine::Json> out;
    for (auto& e : Events()) {
      if (e["event"] == name) out.push_back(e);
    }
    return out;
  }
  std::vector<engine::Json> UserProperties() const {
    std::vector<engine::Json> out;
    for (auto& j : LogLines()) {
      if (j.contains("user_properties")) out.push_back(j["user_properties"]);
    }
    return out;
  }
  // Parameter names of an event, in the order sent.
  static std::vector<std::string> ParamNames(const engine::Json& event) {
    std::vector<std::string> names;
    if (!event.contains("params")) return names;
    for (auto it = event["params"].begin(); it != event["params"].end(); ++it) names.push_back(it.key());
    return names;
  }

  fs::path dir;
  std::string dataDir;
  std::unique_ptr<engine::Preferences> prefs;
  std::unique_ptr<engine::World> world;
  CpiTestKit* kit = nullptr;
  SystemService* service = nullptr;
};

// Two tests: a two-valued one at index 0 and a single-valued one at index 2.
inline ActiveEntries TwoTests() {
  ActiveEntries e(3);
  e[0] = AbTestEntry(0, "AdInterval", {"30", "60"});
  e[2] = AbTestEntry(2, "LevelTable", {"046HA"});
  return e;
}

}  // namespace Zorvane::HyperCasual::servicetest
