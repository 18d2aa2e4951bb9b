// zorvane: the game. Opens the game scene and runs the frame loop.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneQuery.h"
#include "game/flow/AutoPlayer.h"
#include "game/flow/Main.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/FrameLoop.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Window.h"
#include "engine/platform/services/Reachability.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/Layers.h"
#include "engine/scene/World.h"
#include "engine/ui/EventSystem.h"

namespace {

// Ends the run at the next frame boundary; loops inside a frame watch it too.
void OnSignal(int) { engine::Time::RequestStop(); }

std::string FindAssetsDir(const std::string& given) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!given.empty()) return given;
  // Next to an installed program first, then the source tree it was built from.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
      if (fs::is_directory(p / "assets" / "Scenes", ec)) return (p / "assets").string();
    }
  }
  return ZV_SOURCE_ASSETS_DIR;
}

struct RunFigures {
  bool windowed = false;  // a window was shown
  long frames = 0;
  double wallSeconds = 0;
};

// False when the file cannot be written (the run then fails).
bool WriteReport(const std::string& file, const CommandLine& cl, const engine::World& world, const RunFigures& fig,
                 const engine::LogCounter& log, int exitCode) {
  nlohmann::ordered_json j;
  j["version"] = ZV_VERSION;
  j["scene"] = cl.scene;
  j["headless"] = !fig.windowed;
  j["frames"] = fig.frames;
  j["fixedSteps"] = world.time().fixedStepCount;
  j["simulatedSeconds"] = world.time().time;
  j["wallSeconds"] = fig.wallSeconds;
  j["errors"] = log.Errors();
  j["warnings"] = log.Count(engine::LogType::Warning);
  j["exitCode"] = exitCode;
  for (auto& [key, value] : engine::RunReport::Sections()) j[key] = value;
  std::ofstream out(file);
  out << j.dump(2) << "\n";
  out.close();
  if (out) return true;
  engine::Debug::LogError("cannot write the report " + file);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto parsed = ParseCommandLine(args, error);
  if (!parsed) {
    std::fprintf(stderr, "zorvane: %s\nTry 'zorvane --help' for the options.\n", error.c_str());
    return 2;
  }
  CommandLine cl = *parsed;
  if (cl.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("zorvane %s\n", ZV_VERSION);
    return 0;
  }

  engine::LogCounter log;
  std::string dataDir = cl.dataDir.empty() ? engine::DefaultDataDir() : cl.dataDir;
  engine::SetDataDir(dataDir);
  if (engine::EnsureDirectory(dataDir)) {
    if (!engine::Debug::OpenLogFile((std::filesystem::path(dataDir) / "zorvane.log").string())) {
      engine::Debug::LogWarning("cannot open the log file in " + dataDir);
    }
  }
  // The terminal shows warnings and worse; the rest, and the libraries' own
  // chatter, is in the log file.
  if (engine::Debug::CaptureStandardError()) engine::Debug::SetConsoleLevel(engine::LogType::Warning);
  if (cl.seed) {
    engine::Random::InitState(*cl.seed);
  } else {
    engine::Random::InitFromEntropy();
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  engine::Reachability::SetOffline(cl.offline);
  engine::Resources::SetRoot(FindAssetsDir(cl.assetsDir));
  engine::LayerMask::LoadSettings();
  engine::Physics::LoadSettings();
  engine::RenderSettings::LoadSettings();
  engine::Debug::Log(std::string("zorvane ") + ZV_VERSION + " starting; assets " + engine::Resources::Root() +
                     ", data " + dataDir);

  engine::Preferences prefs((std::filesystem::path(dataDir) / "prefs.db").string());
  engine::Preferences::SetInstance(&prefs);

  engine::Audio::Open(cl.headless ? engine::AudioOutput::None : engine::AudioOutput::Device);
  int exitCode = 0;
  RunFigures fig;
  {
    engine::World world;
    engine::EventSystem events(world);
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    if (!cl.headless) {
      engine::Window::Options wo;
      // Shown once its first frame is drawn, so a player never sees it black.
      wo.hidden = !cl.screenshotFile.empty();
      wo.showLater = true;
      wo.vsync = cl.screenshotFile.empty();
      window = engine::Window::Open(wo);  // says why when it cannot
      if (window) {
        renderer = engine::Renderer::Create(world);
        if (!renderer) {
          engine::Debug::LogWarning("no renderer; running headless");
          window.reset();
        }
      }
    }
    fig.windowed = window != nullptr;
    if (!cl.screenshotFile.empty() && !renderer) exitCode = 1;

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    game::AutoPlayer* bot = nullptr;
    // Everything after the last frame; in the browser the loop never returns,
    // so it runs from there.
    auto finish = [&] {
      if (!cl.screenshotFile.empty() && renderer) {
        engine::Texture shot;
        if (!renderer->ReadPixels(shot) || !engine::WritePng(shot, cl.screenshotFile)) exitCode = 1;
      }
      fig.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (bot) engine::RunReport::Set("releases", bot->Releases());
      engine::Debug::Log(std::string(engine::Time::stopRequested() ? "stopped by a signal" : "stopping") + " after " +
                         std::to_string(fig.frames) + " frames");
      if (!cl.reportFile.empty() && !WriteReport(cl.reportFile, cl, world, fig, log, exitCode) && exitCode == 0) {
        exitCode = 1;
      }
    };
    if (!engine::SceneManager::LoadScene(cl.scene)) {
      engine::Debug::LogError("cannot open the scene \"" + cl.scene + "\"");
      exitCode = 1;
      finish();
    } else {
      if (cl.autoplay) bot = world.CreateGameObject("AutoPlayer")->AddComponent<game::AutoPlayer>();
      // Done once the N-th clear is behind it: the next level has loaded and
      // the progress is saved.
      engine::Handle<game::Main> driver = engine::FindObjectOfType<game::Main>(world);
      auto levelsDone = [&driver](long n) {
        return driver && driver->LevelsCleared() >= n && driver->LevelsStarted() > driver->LevelsCleared();
      };
      start = Clock::now();
      auto last = start;
      auto frame = [&]() -> bool {
        if (engine::Time::stopRequested() || !(cl.frames < 0 || fig.frames < cl.frames) || (window && window->quitRequested())) return false;
        if (window) window->PumpEvents();
        auto now = Clock::now();
        float dt = cl.fixedDt > 0 ? static_cast<float>(cl.fixedDt)
                                  : static_cast<float>(std::chrono::duration<double>(now - last).count());
        last = now;
        world.Frame(dt);
        ++fig.frames;
        if (cl.levels >= 0 && levelsDone(cl.levels)) return false;
        if (window) {
          window->SwapBuffers();
          if (fig.frames == 2 && cl.screenshotFile.empty()) {  // the level is in place by then
            window->Show();
            renderer->PresentLastFrame();
            window->SwapBuffers();
          }
        }
        return true;
      };
      engine::RunFrameLoop(frame, finish, !window && cl.fixedDt <= 0 ? 1.0 / 60.0 : 0.0);
    }
    renderer.reset();  // before the world whose frame it hooks
  }
  engine::Audio::Close();
  prefs.Save();
  engine::Preferences::SetInstance(nullptr);
  engine::Debug::OpenLogFile("");
  return exitCode;
}
