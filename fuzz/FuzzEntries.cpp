/*
 * Feeds raw fuzzer bytes to the asset loader, the saved records and the preferences store, and
 * aborts when something written does not read back the same. AssetsSetUp must run before
 * AssetInput, since it builds the resources root that the input file is written into. Files go
 * below one scratch folder per process, made on first use and removed by EndScratch. Inputs clean
 * up after themselves so that one does not affect the next.
 */
#include "fuzz/FuzzEntries.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/JsonRecord.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "framework/service/SystemService.h"
#include "game/flow/SaveData.h"

namespace fuzz {
namespace fs = std::filesystem;

namespace {

std::string& ScratchDir() {
  static auto* dir = new std::string();  // still there for the exit handler that removes the folder
  return *dir;
}

void WriteFile(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A finding: the process stops so the fuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

// Comparing the two texts covers the fields that are written without needing an equality operator
// on the record. Problems reported by the reader count as a failure even when it returns a record.
template <class R>
void MustReadBack(const R& record, const char* name) {
  const std::string once = engine::JsonUtility::ToJson(record);
  std::string error;
  std::vector<std::string> problems;
  auto again = engine::JsonUtility::FromJson<R>(once, &error, &problems);
  if (!again) Fail(std::string(name) + " as written does not read back: " + error);
  if (!problems.empty()) Fail(std::string(name) + " as written reads back with problems: " + problems.front());
  if (engine::JsonUtility::ToJson(*again) != once) Fail(std::string(name) + " changes when written a second time");
}

}  // namespace

const std::string& Scratch() {
  std::string& dir = ScratchDir();
  if (dir.empty()) {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps parallel fuzzers apart. A folder left by an earlier process with the
    // same id is removed first.
    dir = (base / ("zv-fuzz-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
  }
  return dir;
}

void EndScratch() {
  std::error_code ec;
  if (!ScratchDir().empty()) fs::remove_all(ScratchDir(), ec);
  // An empty path means no folder, so a later call to Scratch makes a new one.
  ScratchDir().clear();
}

void QuietLog() {
  // ZV_FUZZ_LOG=1 shows the log, to see why a kept input failed.
  const char* show = std::getenv("ZV_FUZZ_LOG");
  engine::Debug::SetConsoleEnabled(show && *show == '1');
  // A fixed seed lets a kept input take the same path when it is run again.
  engine::Random::InitState(1);
}

// ---- assets -------------------------------------------------------------------

void AssetsSetUp(const std::string& assetsDir) {
  fs::path root = fs::path(Scratch()) / "assets";
  std::error_code ec;
  fs::create_directories(root / "Fuzz", ec);
  // The shipped folders by link, so an input's references find real assets.
  for (const auto& entry : fs::directory_iterator(assetsDir, ec)) {
    // Fuzz must be a real folder in the scratch tree; as a link, the inputs would be written into
    // the shipped assets.
    if (entry.path().filename() == "Fuzz") continue;
    // A relative link target is resolved from the folder of the link, not from the working
    // directory, hence the absolute path.
    fs::create_directory_symlink(fs::absolute(entry.path()), root / entry.path().filename(), ec);
  }
  engine::Resources::SetRoot(root.string());
}

void AssetInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = fs::path(engine::Resources::Root()) / "Fuzz" / "Input.json";
  WriteFile(file, data, size);
  // The name is the same for every input, so a copy cached from an earlier one must go before
  // loading.
  engine::Resources::Unload("Fuzz/Input");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A plain text search is enough to decide whether to try the input as a scene. The world has to
  // exist before the load and ends with this block, before the candidates are loaded below.
  if (text.find("\"scene\"") != std::string_view::npos) {
    engine::World world;
    engine::SceneManager::LoadScene("Fuzz/Input");
  }
  for (engine::Object* o : engine::Resources::LoadCandidates("Fuzz/Input")) {
    if (auto* go = dynamic_cast<engine::GameObject*>(o)) {
      // A copy and a print walk the whole hierarchy, as a level load does.
      std::unique_ptr<engine::GameObject> copy = engine::CloneTemplate(go);
      (void)engine::DescribeObject(copy.get(), false);
      break;
    }
  }
  engine::Resources::Unload("Fuzz/Input");
}

// ---- records ------------------------------------------------------------------

void RecordInput(const std::uint8_t* data, std::size_t size) {
  using Zorvane::HyperCasual::SystemService;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<std::string> problems;
  // Text that does not parse is no finding here. A record that does parse must survive a round
  // trip after Verify has worked on it.
  if (auto framework = engine::JsonUtility::FromJson<SystemService::SaveData>(text, &error, &problems)) {
    framework->Verify(96.0f);
    MustReadBack(*framework, "the framework record");
  }
  // The game's record as the framework hands it over: kept aside when damaged.
  static engine::Preferences* store = new engine::Preferences(std::string());
  SystemService service;
  service.SetPreferences(store);
  // The raw text is stored without being checked first, so LoadUserData also meets input that is
  // not valid JSON.
  service.SaveUserDataJson(text);
  game::SaveData record = service.LoadUserData<game::SaveData>();
  record.Migrate020();
  MustReadBack(record, "the game record");
  // The store outlives the call, so it is emptied for the next input.
  store->DeleteAll();
}

// ---- preferences --------------------------------------------------------------

namespace {

// Reads a length-prefixed piece of the input; empty when it runs out.
std::string Piece(const std::uint8_t*& p, const std::uint8_t* end) {
  if (p >= end) return {};
  const std::size_t wanted = *p++;
  // The length byte may promise more than is left; the piece is then cut short. The bytes 5, 'a',
  // 'b' give "ab" and leave p at the end.
  const std::size_t n = std::min(wanted, static_cast<std::size_t>(end - p));
  std::string s(reinterpret_cast<const char*>(p), n);
  p += n;
  return s;
}

void Operations(engine::Preferences& prefs, const std::uint8_t* p, const std::uint8_t* end) {
  int steps = 0;
  // At most 255 operations run, which bounds the time spent on a long input.
  while (p < end && ++steps < 256) {
    const std::uint8_t op = *p++;
    const std::string key = Piece(p, end);
    std::string text;
    switch (op % 7) {
      case 0: prefs.SetString(key, Piece(p, end)); break;
      case 1: {
        const std::string v = Piece(p, end);
        std::uint32_t n = 0;
        // Unsigned arithmetic wraps on long pieces, where a signed overflow would be undefined.
        // "ab" gives 97 * 31 + 98 = 3105.
        for (char c : v) n = n * 31u + static_cast<unsigned char>(c);
        prefs.SetInt(key, static_cast<int>(n));
        break;
      }
      case 2: (void)prefs.GetString(key, "fallback"); break;
      case 3: (void)prefs.GetInt(key, -1); break;
      case 4: (void)prefs.GetAny(key, text); break;
      case 5: prefs.DeleteKey(key); break;
      default: (void)prefs.HasKey(key); break;
    }
  }
}

}  // namespace

void PrefsInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The first byte picks the mode. 0 runs a list of operations on a store with an empty path; 1
  // and 2 take the remaining bytes as the database file itself, and 1 also opens it a second time.
  const std::uint8_t mode = data[0] % 3;
  const std::uint8_t* p = data + 1;
  const std::uint8_t* end = data + size;
  if (mode == 0) {
    engine::Preferences prefs{std::string()};
    Operations(prefs, p, end);
    return;
  }
  const fs::path dir = fs::path(Scratch()) / "prefs";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const std::string file = (dir / "prefs.db").string();
  WriteFile(file, p, static_cast<std::size_t>(end - p));
  {
    // The inner block closes this store before the file is opened again below.
    engine::Preferences prefs(file, mode == 2);
    std::string text;
    (void)prefs.GetAny(Zorvane::HyperCasual::SystemService::kSaveDataKey, text);
    (void)prefs.GetInt("levelIndex", 0);
    prefs.SetString(Zorvane::HyperCasual::SystemService::kSaveDataKey, "{}");
    // This must hold even if the file was damaged or could not be opened.
    if (prefs.GetString(Zorvane::HyperCasual::SystemService::kSaveDataKey) != "{}") Fail("a value written is not read back");
  }
  if (mode == 1) {
    // What was written is there at the next start, damaged file or not.
    engine::Preferences again(file);
    // A file that does not open the second time is not counted as a finding; one that opens must
    // hold the value.
    if (again.IsOpen() && again.GetString(Zorvane::HyperCasual::SystemService::kSaveDataKey) != "{}") Fail("a committed write was lost");
  }
  fs::remove_all(dir, ec);
}

}  // namespace fuzz
