// Start-up and the framework's stored record: first start, repair, damage,
// user data, reset and delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/platform/FileTimes.h"
#include "engine/platform/Preferences.h"

#include <sqlite3.h>
#include "tests/framework/service/ServiceFixture.h"

namespace Zorvane::HyperCasual::servicetest {
namespace {

using engine::Json;

// Its defaults are what a load must return when nothing usable is stored, so the tests compare
// against a plain GameRecord{}. The defaulted operator== compares the members one by one, the
// float exactly, so coins must survive a save and load without any rounding.
struct GameRecord {
  int level = 1;
  std::string weapon = "Pistol";
  std::vector<int> owned;
  float coins = 0.5f;
  bool operator==(const GameRecord&) const = default;
  static void Describe(engine::Fields<GameRecord>& f) {
    f.Field("level", &GameRecord::level)
        .Field("weapon", &GameRecord::weapon)
        .Field("owned", &GameRecord::owned)
        .Field("coins", &GameRecord::coins);
  }
};

}  // namespace

// Two runs share one store. The first must date the install and send the event; the second must
// find the record and do neither.
TEST_F(ServiceTest, FirstStartSendsFirstOpenOnceWithTheEarliestFolderDate) {
  StartRun(TwoTests());
  auto opens = EventsNamed("zv_first_open");
  ASSERT_EQ(opens.size(), 1u);
  ASSERT_EQ(ParamNames(opens[0]), std::vector<std::string>{"install_time"});
  ASSERT_TRUE(opens[0]["params"]["install_time"].is_number_integer());

  // The earliest non-zero creation date of the four folders, in whole-second microseconds.
  std::int64_t expected = std::numeric_limits<std::int64_t>::max();
  const std::string root = engine::Resources::Root();
  // The candidates are the data folder, the resources root and the parent of each. The root is
  // normalised first because parent_path works on the text alone and would treat a trailing ".."
  // as a plain folder name.
  for (const std::string& p : {fs::path(dataDir).parent_path().string(),
                               fs::path(root).lexically_normal().parent_path().string(), dataDir, root}) {
    // A folder without a date is skipped, and so is a zero date, which would otherwise win the
    // minimum. Seconds become microseconds: 3 s counts as 3000000.
    if (auto t = engine::DirectoryCreationTime(p); t && *t > 0) expected = std::min(expected, *t * 1000000);
  }
  EXPECT_EQ(opens[0]["params"]["install_time"].get<std::int64_t>(), expected);
  // This also fails if no folder gave a date: expected would still be the int64 maximum, which
  // ends in 775807 and so is no whole second.
  EXPECT_EQ(expected % 1000000, 0);
  EXPECT_FALSE(service->Data().firstOpenTime.empty());
  EXPECT_FALSE(Stored().empty());

  // A second run on the same store: the record is read back, nothing drawn or sent again.
  auto groups = *service->Data().testGroupValues;
  StartRun(TwoTests());
  // The count spans both runs, so one event means that the second run added none.
  EXPECT_EQ(EventsNamed("zv_first_open").size(), 1u);
  EXPECT_EQ(*service->Data().testGroupValues, groups);
}

TEST_F(ServiceTest, StoredRecordIsCompactJsonWithTheFieldNamesInOrder) {
  StartRun(TwoTests());
  std::string text = Stored();
  Json j = Json::parse(text);
  // Parsing and dumping again gives the same text only if the stored form has no extra whitespace
  // and the parser keeps the order of the keys.
  EXPECT_EQ(j.dump(), text) << "compact form";
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Vectors are compared element by element, so a field that is added, renamed or moved in the
  // record fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"totalPlayTime", "vibrationEnabled", "soundEnabled", "testGroupAssigned",
                                            "reviewRequested", "testGroupValues", "urpDpi", "msaa",
                                            "shadowCascadeEnabled", "firstOpenTime", "userData", "prevFps",
                                            "prevUrpDpi", "prevMsaa", "prevShadowCascadeEnabled", "dFpsPerReso"}));
  EXPECT_EQ(j["urpDpi"], 250.0);
  EXPECT_EQ(j["msaa"], 1);
  EXPECT_EQ(j["testGroupAssigned"], true);
  // An assertion rather than an expectation, because the lines below index into the array.
  ASSERT_EQ(j["testGroupValues"].size(), 3u);
  // The first group is drawn from two values, so either one is right; the other two entries have
  // one possible outcome here.
  EXPECT_TRUE(j["testGroupValues"][0] == "AdInterval_30" || j["testGroupValues"][0] == "AdInterval_60");
  EXPECT_EQ(j["testGroupValues"][1], "");
  EXPECT_EQ(j["testGroupValues"][2], "LevelTable_046HA");
}

TEST_F(ServiceTest, LoadedRecordWithZeroMsaaAndDensityIsRepaired) {
  prefs->SetString(SystemService::kSaveDataKey,
                   R"({"totalPlayTime":12.5,"testGroupAssigned":true,"testGroupValues":["AdInterval_60"],)"
                   R"("urpDpi":0,"msaa":0,"firstOpenTime":"01/02/2024 03:04:05"})");
  // The run is built by hand instead of with StartRun, because the default density has to be set
  // before ManualStart loads and repairs the record.
  service = NewRun();
  service->resolutionSettings.defaultUrpDpi = 300;
  service->ManualStart(kit, TwoTests());
  Frames(2);
  EXPECT_EQ(service->MsaaSamples(), 1);
  EXPECT_EQ(service->ScreenDpi(), 300.0f);
  EXPECT_EQ(service->Data().firstOpenTime, "01/02/2024 03:04:05");
  // The number comes from the end of the stored group name: "AdInterval_60" gives 60. The last
  // argument, 0, is what a failed lookup would show.
  EXPECT_EQ(service->GetAbTestValueList().GetTestGroupIntValue(0, "AdInterval", 0), 60) << "groups not redrawn";
  // The stored record already has a firstOpenTime, so this start does not count as the first one.
  EXPECT_TRUE(EventsNamed("zv_first_open").empty());
  // The repair reaches the store with the next save.
  EXPECT_EQ(Json::parse(Stored())["urpDpi"], 0);
  // Starting a level saves the record. Until then the store still holds the old zero, while the
  // running service already uses 300.
  service->OnLevelStart(false, false);
  EXPECT_EQ(Json::parse(Stored())["urpDpi"], 300.0);
  EXPECT_EQ(Json::parse(Stored())["msaa"], 1);
}

TEST_F(ServiceTest, DamagedStoredRecordIsLoggedKeptAsideAndReplaced) {
  // One text is cut off, two are valid JSON but not objects, and one is no JSON at all. All must
  // take the same path.
  for (const char* damaged : {"{\"totalPlayTime\": 3", "[1, 2]", "42", "not json at all"}) {
    SCOPED_TRACE(damaged);
    prefs->DeleteAll();
    prefs->SetString(SystemService::kSaveDataKey, damaged);
    // The event log is a file that outlives a run. Without removing it, the first-open events of
    // earlier rounds would add up and the count of one below would fail.
    fs::remove(fs::path(dataDir) / LocalEventLog::kFileName);
    // The counter must exist before the start, since the damage is reported while the record
    // loads.
    engine::LogCounter log;
    StartRun(TwoTests());
    EXPECT_GE(log.Count(engine::LogType::Exception), 1);
    EXPECT_EQ(prefs->GetString(SystemService::kDamagedSaveDataKey, ""), damaged);
    // Two frames of 0.02 s give 0.04. The first damaged text carries a play time of 3, so a partly
    // read record would show up here.
    EXPECT_NEAR(service->Data().totalPlayTime, 0.04, 1e-6) << "fresh record, two frames played";
    EXPECT_TRUE(service->Data().testGroupAssigned);
    EXPECT_EQ(EventsNamed("zv_first_open").size(), 1u);
    EXPECT_TRUE(Json::parse(Stored()).is_object());
  }
}

TEST_F(ServiceTest, UserDataRoundTripsAndDefaultsWhenAbsent) {
  StartRun();
  EXPECT_FALSE(service->HasUserData());
  EXPECT_EQ(service->LoadUserData<GameRecord>(), GameRecord{});

  // 0.1f has no exact binary form, which makes it a good probe for how floats are written.
  GameRecord saved{7, "Sniper", {1, 4, 9}, 0.1f};
  EXPECT_TRUE(service->SaveUserData(saved));
  EXPECT_TRUE(service->HasUserData());
  EXPECT_EQ(service->LoadUserData<GameRecord>(), saved);

  // Inside the stored record, the game's record is one indented JSON text.
  Json stored = Json::parse(Stored());
  // The game's record is nested as text, not as an object, so reading it takes a second parse.
  ASSERT_TRUE(stored["userData"].is_string());
  std::string inner = stored["userData"];
  EXPECT_NE(inner.find('\n'), std::string::npos);
  // The float is written in its short form, 0.1. Widened to double first, it would be stored as
  // about 0.10000000149 and differ from the literal.
  EXPECT_EQ(Json::parse(inner)["coins"], 0.1);

  StartRun();
  EXPECT_EQ(service->LoadUserData<GameRecord>(), saved) << "read back in the next run";
}

TEST_F(ServiceTest, UserDataThatDoesNotParseGivesDefaultsAndStaysStored) {
  StartRun();
  // The text is stored as given, without a check that it parses; the error appears only when a
  // typed load reads it.
  EXPECT_TRUE(service->SaveUserDataJson("{\"level\": 4,"));
  engine::LogCounter log;
  EXPECT_EQ(service->LoadUserData<GameRecord>(), GameRecord{});
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
  // The failed load returns defaults but leaves the text in the record, so the player's data is
  // not overwritten by reading it.
  EXPECT_EQ(Json::parse(Stored())["userData"], "{\"level\": 4,");
}

TEST_F(ServiceTest, ResetStoresAFreshRecordAndRefusesEverySaveAfter) {
  StartRun(TwoTests());
  ASSERT_TRUE(service->SaveUserData(GameRecord{9, "Rocket", {}, 2}));
  // Moves a setting off its default, so that the check after the reset can tell a fresh record
  // from the old one.
  service->SetEnableVibration(false);

  service->ResetSaveData();
  Json fresh = Json::parse(Stored());
  EXPECT_EQ(fresh["userData"], "") << "the game's data goes with the reset";
  EXPECT_EQ(fresh["vibrationEnabled"], true);
  // The fresh record has its test groups drawn already; a reset does not leave that to the next
  // start.
  EXPECT_EQ(fresh["testGroupAssigned"], true);
  EXPECT_EQ(fresh["testGroupValues"].size(), 3u);
  EXPECT_EQ(fresh["testGroupValues"][2], "LevelTable_046HA");

  // After a reset the running service must not write again, or its state would replace the fresh
  // record. This copy shows that none of the calls below reached the store.
  const std::string before = Stored();
  engine::LogCounter log;
  service->SetEnableVibration(false);
  EXPECT_FALSE(service->SaveUserData(GameRecord{}));
  service->OnLevelStart(true, false);
  EXPECT_FALSE(service->Save());
  EXPECT_EQ(Stored(), before);
  // One error for each refused save: the vibration setting, the user data, the level start and the
  // direct Save.
  EXPECT_EQ(log.Count(engine::LogType::Error), 4);
  EXPECT_TRUE(log.Saw("SaveData has been reseted. REBOOT APPLICATION. Save() is ignored."));
}

TEST_F(ServiceTest, ResetWithoutTestEntriesIsRefused) {
  // Without test entries a reset could not draw groups for the fresh record, so it is refused as a
  // whole and the current record stays in use.
  StartRun(std::nullopt);
  ASSERT_TRUE(service->SaveUserData(GameRecord{3, "Shotgun", {}, 0}));
  engine::LogCounter log;
  service->ResetSaveData();
  EXPECT_TRUE(log.Saw("No AB TestEntries Set. ResetSaveData() is ignored."));
  EXPECT_TRUE(service->Save()) << "not in the reset state";
  EXPECT_EQ(service->LoadUserData<GameRecord>().level, 3);
}

TEST_F(ServiceTest, DeleteRemovesTheStoredKeyOnly) {
  StartRun();
  service->DeleteSaveData();
  EXPECT_FALSE(prefs->HasKey(SystemService::kSaveDataKey));
  // Only the stored key goes. The record in memory is untouched, so the next Save writes the key
  // again, unlike after a reset.
  EXPECT_TRUE(service->Data().testGroupAssigned);
  EXPECT_TRUE(service->Save());
  EXPECT_TRUE(prefs->HasKey(SystemService::kSaveDataKey));
}

TEST_F(ServiceTest, MissingFolderHasNoCreationDate) {
  StartRun();
  // Zero stands for "no date" here, so callers must not take it for a real time.
  EXPECT_EQ(service->GetDirectoryCreateTimestamp((dir / "absent").string()), 0);
  std::int64_t t = service->GetDirectoryCreateTimestamp(dataDir);
  EXPECT_GT(t, 0);
  EXPECT_EQ(t % 1000000, 0);
}

}  // namespace Zorvane::HyperCasual::servicetest

namespace Zorvane::HyperCasual::servicetest {

// However the progress is found unusable, its text is kept under a key of its
// own and one log line names what was found and where it is kept.
TEST_F(ServiceTest, UnusableStoredProgressIsKeptAsideAndNamedBeforeFreshProgressStarts) {
  // 8 << 20 is 8388608, the byte count that the matching case expects in its log line.
  const std::string huge(8u << 20, 'x');  // far more than a log line may hold
  // dump escapes the inner text, so even broken JSON can sit in userData while the outer record
  // stays valid.
  auto record = [](const std::string& userData) {
    return Json{{"testGroupAssigned", true}, {"userData", userData}}.dump();
  };
  struct Case {
    const char* what;
    std::function<void(engine::Preferences&)> store;
    const char* keptUnder;  // the key that must hold the old text afterwards
    std::string kept;       // that text
    const char* said;
    GameRecord loaded;      // what the game is given
  };
  auto storeText = [](std::string text) {
    // The text is captured by value, because the closure runs later, when the argument is gone.
    return [text](engine::Preferences& p) { p.SetString(SystemService::kSaveDataKey, text); };
  };
  // The first two cases make the whole record unusable, so all of its text is kept. In the others
  // only userData is at fault and only that text is kept. A bad field does not spoil its
  // neighbours: with "level":"7" the level falls back to 1 but the weapon "UZI" is loaded. Whole
  // numbers beyond int are clamped, while 3.7 is refused instead of rounded.
  const Case cases[] = {
      {"a record stored as an integer", [](engine::Preferences& p) { p.SetInt(SystemService::kSaveDataKey, 42); },
       SystemService::kDamagedSaveDataKey, "42", "stored as a number or null", GameRecord{}},
      {"userData given as a number", storeText(R"({"testGroupAssigned":true,"userData":5})"),
       SystemService::kDamagedSaveDataKey, R"({"testGroupAssigned":true,"userData":5})", "userData: expected a text",
       GameRecord{}},
      {"userData not JSON", storeText(record("{\"level\": 4,")), SystemService::kDamagedUserDataKey, "{\"level\": 4,",
       "cannot be read", GameRecord{}},
      {"userData an array", storeText(record("[4]")), SystemService::kDamagedUserDataKey, "[4]", "not a JSON object",
       GameRecord{}},
      {"userData a huge string", storeText(record(huge)), SystemService::kDamagedUserDataKey,
       huge, "(8388608 bytes) is kept", GameRecord{}},
      {"a level as text", storeText(record(R"({"level":"7","weapon":"UZI"})")), SystemService::kDamagedUserDataKey,
       R"({"level":"7","weapon":"UZI"})", "level: expected an integer", GameRecord{1, "UZI", {}, 0.5f}},
      {"a level of 10^12", storeText(record(R"({"level":1000000000000})")), SystemService::kDamagedUserDataKey,
       R"({"level":1000000000000})", "clamped to 2147483647", GameRecord{2147483647, "Pistol", {}, 0.5f}},
      {"a level of 1e300", storeText(record(R"({"level":1e300})")), SystemService::kDamagedUserDataKey,
       R"({"level":1e300})", "clamped to 2147483647", GameRecord{2147483647, "Pistol", {}, 0.5f}},
      {"a level of 3.7", storeText(record(R"({"level":3.7})")), SystemService::kDamagedUserDataKey,
       R"({"level":3.7})", "level: expected an integer", GameRecord{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs->DeleteAll();
    c.store(*prefs);
    engine::LogCounter log;
    StartRun(TwoTests());
    // The typed load must run before the log and the store are checked, since faults in single
    // fields depend on the type being read.
    const GameRecord loaded = service->LoadUserData<GameRecord>();
    EXPECT_EQ(loaded, c.loaded);
    // The line is cut to 300 characters so that a failure does not flood the test output.
    EXPECT_TRUE(log.Saw(c.said)) << log.Last().substr(0, 300);
    EXPECT_TRUE(log.Saw(c.keptUnder)) << "the line names where the old text is";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, which may
    // be 8 MB each.
    EXPECT_TRUE(prefs->GetString(c.keptUnder, "") == c.kept) << "kept byte for byte";
  }
}

TEST_F(ServiceTest, ARecordStoredAsABlobIsReadAsText) {
  prefs->SetString(SystemService::kSaveDataKey, R"({"testGroupAssigned":true,"userData":"{\"level\":6}"})");
  {
    // Another writer kept the same text as bytes.
    sqlite3* db = nullptr;
    // The database is opened beside the running store and closed again before the service starts,
    // so the change is in place when the record is read.
    ASSERT_EQ(sqlite3_open((fs::path(dataDir) / "prefs.db").string().c_str(), &db), SQLITE_OK);
    // The cast changes the storage type of the value and keeps its bytes.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = CAST(value AS BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  engine::LogCounter log;
  StartRun(TwoTests());
  EXPECT_TRUE(log.Saw("is a blob; it is read as text"));
  EXPECT_EQ(service->LoadUserData<GameRecord>().level, 6);
}

}  // namespace Zorvane::HyperCasual::servicetest
