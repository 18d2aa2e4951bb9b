/*
 * Checks how loaded sounds are cached, counted, evicted and reported when they fail, and how a
 * SoundPlayer picks an effect. Sounds are requested through the manager, which hands them to its
 * clip cache; a request only finishes in a later update, so the tests step a frame between asking
 * and checking. Channels hold references while they use a clip, and these references decide what
 * may be unloaded. Several tests replace the fixture's manager to start one with other settings.
 */
#include "framework/sound/Clip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "framework/sound/SoundFixture.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundPlayer.h"

namespace {

using engine::LogCounter;
using engine::LogType;
using Zorvane::ClipManager;
using Zorvane::SoundManager;
using zvtest::SoundTest;

std::string Idle(int i) { return "Idle" + std::to_string(i); }

// ---- cache -------------------------------------------------------------------------

TEST_F(SoundTest, ThirtyThirdClipEvictsTheLeastRecentlyRequestedIdleOne) {
  ClipManager& clips = *manager->GetClipManager();
  // Thirty-two clips fill the cache exactly, so nothing is evicted yet.
  for (int i = 0; i < 32; ++i) manager->Preload(Idle(i));
  Step();
  EXPECT_EQ(clips.Count(), 32);
  manager->Preload(Idle(0));  // requested again: now the most recent
  // A weak pointer, so that the test does not keep the sound alive itself. It expires only when
  // the last owner has let go.
  std::weak_ptr<engine::AudioClip> evictedSound = clips.Find(Idle(1))->AudioClip;
  manager->Preload(Idle(32));
  EXPECT_EQ(clips.Count(), 33) << "eviction waits for the update";
  Step();
  EXPECT_EQ(clips.Count(), 32);
  EXPECT_EQ(clips.Find(Idle(1)), nullptr);
  EXPECT_NE(clips.Find(Idle(0)), nullptr);
  EXPECT_NE(clips.Find(Idle(32)), nullptr);
  EXPECT_TRUE(evictedSound.expired()) << "the sound itself is freed, also from the engine's cache";
  // Ranked from the most to the least recent request: 32, then 0, then 31 down to 2. Idle1 was the
  // oldest and is gone.
  std::vector<std::string> ranked = clips.RankedNames();
  EXPECT_EQ(ranked.front(), Idle(32));
  EXPECT_EQ(ranked[1], Idle(0));
  EXPECT_EQ(ranked.back(), Idle(2));
}

TEST_F(SoundTest, EvictionSkipsReferencedClipsAndUnloadUnusedSkipsLoadingOnes) {
  // The cache size is set before ManualStart, so the manager the fixture has already started is
  // removed and a new one made.
  world.DestroyImmediate(manager->gameObject());
  Make([](SoundManager& m) { m.clipCacheSize = 2; });
  ClipManager& clips = *manager->GetClipManager();
  Loaded({"Len1"});
  // It loops, so it cannot end by itself and drop its reference during the steps below.
  manager->PlaySe("Len1", 0, true);  // the oldest, but in use
  // Three clips against a limit of two: Len1 is the oldest but referenced, so the next oldest,
  // Len2, goes instead.
  Loaded({"Len2", "Len3"});
  EXPECT_NE(clips.Find("Len1"), nullptr);
  EXPECT_EQ(clips.Find("Len2"), nullptr);
  EXPECT_NE(clips.Find("Len3"), nullptr);

  manager->Preload("Len4");
  EXPECT_TRUE(manager->IsClipLoading("Len4"));
  EXPECT_TRUE(manager->IsAnyClipLoading({"Len3", "Len4"}));
  // Two loaded clips and an unknown name: a name that was not requested does not count as loading.
  EXPECT_FALSE(manager->IsAnyClipLoading({"Len1", "Len3", "Nowhere"}));
  manager->UnloadUnused();
  EXPECT_NE(clips.Find("Len4"), nullptr) << "still loading";
  EXPECT_NE(clips.Find("Len1"), nullptr) << "in use";
  EXPECT_EQ(clips.Find("Len3"), nullptr);
  Step();
  EXPECT_FALSE(manager->IsClipLoading("Len4"));
  EXPECT_FLOAT_EQ(clips.GetClipLength("Len4"), 4.0f);
  // A clip that is not cached has length 0, so callers cannot tell it from an empty one by length
  // alone.
  EXPECT_FLOAT_EQ(clips.GetClipLength("Len3"), 0.0f);
  // Stopping releases the last reference, to Len1, and by now Len4 has loaded, so the second
  // unload can empty the cache.
  manager->StopAllSe();
  manager->UnloadUnused();
  EXPECT_EQ(clips.Count(), 0);
}

TEST_F(SoundTest, TryUnloadDropsOneReferenceAndUnloadsAtZero) {
  ClipManager& clips = *manager->GetClipManager();
  Loaded({"Len2"});
  manager->PlaySe("Len2");
  manager->PlaySe("Len2");
  // Holding the entry lets the test look at it after the cache has dropped it.
  std::shared_ptr<Zorvane::Clip> clip = clips.Find("Len2");
  EXPECT_EQ(clip->ReferenceCount(), 2);
  // The count goes from 2 to 1 and the clip stays; the second call takes it to 0, which removes
  // the entry and releases its sound.
  clips.TryUnload("Len2");
  EXPECT_EQ(clips.Find("Len2"), clip);
  clips.TryUnload("Len2");
  EXPECT_EQ(clips.Find("Len2"), nullptr);
  EXPECT_EQ(clip->AudioClip, nullptr);
  clips.TryUnload("Len2");  // no longer cached: nothing happens
  // No step follows, so the load is still pending and the count is 0. The loading state alone
  // protects the clip.
  manager->Preload("Len1");
  clips.TryUnload("Len1");
  EXPECT_NE(clips.Find("Len1"), nullptr) << "a loading clip stays";
}

TEST_F(SoundTest, ClipNamesWithExtensionsAndOggFilesResolve) {
  world.DestroyImmediate(manager->gameObject());
  // Uses the game's real sounds. TearDown puts the earlier root back.
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  Make([](SoundManager& m) { m.assetRootPath = "Sounds"; });
  LogCounter log;
  Loaded({"Shot_Pistol", "Music_Main", "Coin.wav"});
  ClipManager& clips = *manager->GetClipManager();
  for (const char* n : {"Shot_Pistol", "Music_Main", "Coin.wav"}) {
    SCOPED_TRACE(n);
    EXPECT_GT(clips.GetClipLength(n), 0.05f);
  }
  EXPECT_EQ(log.Errors(), 0);
}

// ---- failures ------------------------------------------------------------------------

TEST_F(SoundTest, FailedLoadsAreLoggedOnceAndPlayNothing) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"Nowhere", "can't load asset name=Nowhere"},
      {"Table", "the asset is not AudioClip type=GameObject"},
      {"Broken", "can't load asset name=Broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCounter log;
    // The request gets channel 0 and waits there. The failure is found in the next update, which
    // frees the channel again.
    std::int32_t first = manager->PlaySe(c.name);
    EXPECT_EQ(first, 0) << "not known to fail yet: the request waits for the load";
    Step();
    EXPECT_EQ(log.Count(LogType::Exception), 1);
    EXPECT_TRUE(log.Saw(c.message)) << log.Last();
    std::shared_ptr<Zorvane::Clip> clip = manager->GetClipManager()->Find(c.name);
    ASSERT_NE(clip, nullptr) << "a failed clip stays cached";
    ASSERT_TRUE(clip->Exception.has_value());
    EXPECT_EQ(std::string(clip->Exception->what()), c.message);
    EXPECT_FALSE(clip->Loading());
    EXPECT_EQ(clip->ReferenceCount(), 0) << "the channel let it go";
    EXPECT_FALSE(Se(0).Busy());

    // From here the failure is known. Each further request must be turned down from the cached
    // result, without touching the file or logging again.
    int errorsBefore = log.Errors();
    EXPECT_EQ(manager->PlaySe(c.name), SoundManager::kNoChannel);
    manager->PlayBgm(c.name);
    manager->Preload(c.name);
    Steps(3);
    EXPECT_EQ(log.Errors(), errorsBefore) << "no retry, no second line";
    EXPECT_FALSE(manager->BgmPlaying());
    manager->UnloadUnused();
    EXPECT_EQ(manager->GetClipManager()->Find(c.name), nullptr) << "evictable";
  }
}

TEST_F(SoundTest, FailedClipDoesNotStealABusyChannel) {
  world.DestroyImmediate(manager->gameObject());
  Make([](SoundManager& m) { m.seChannelCount = 1; });
  // The step inside Loaded lets "Nowhere" fail first. With the only channel busy, a request that
  // took a channel before checking the clip would cut off Len4.
  Loaded({"Len4", "Nowhere"});
  manager->PlaySe("Len4");
  EXPECT_EQ(manager->PlaySe("Nowhere"), SoundManager::kNoChannel);
  EXPECT_EQ(Se(0).ClipName(), "Len4");
  EXPECT_TRUE(Se(0).Playing);
}

// ---- sound player ----------------------------------------------------------------------

TEST_F(SoundTest, SoundPlayerPlaysARandomEffectFromItsRanges) {
  Loaded({"Len1", "Len2"});
  auto* go = world.CreateGameObject("Player");
  // Kept inactive while the fields are set, because enabling the object triggers the first sound.
  go->SetActive(false);
  auto* player = go->AddComponent<Zorvane::SoundPlayer>();
  player->clipNames = {"Len1", "Len2"};
  // Equal ends turn a random range into a fixed value that can be checked.
  player->volumeMin = player->volumeMax = -6;
  player->pitchMin = player->pitchMax = 1.25f;
  go->SetActive(true);  // not manual: plays when enabled
  ASSERT_TRUE(Se(0).Busy());
  EXPECT_TRUE(Se(0).ClipName() == "Len1" || Se(0).ClipName() == "Len2");
  EXPECT_FLOAT_EQ(Se(0).BaseVolume, -6);
  EXPECT_FLOAT_EQ(Se(0).Source()->pitch, 1.25f);

  // With one name left, the choice is certain to repeat the effect on channel 0, which is then
  // reused.
  player->clipNames = {Se(0).ClipName()};
  player->Play();
  EXPECT_FALSE(Se(1).Busy()) << "the same effect replaces itself";

  player->clipNames = {"Len2"};
  player->manual = true;
  player->delayMin = player->delayMax = 0.3f;
  manager->StopAllSe();
  // Off and on again repeats the enabling that played a sound above; with manual set it must stay
  // silent.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_FALSE(Se(0).Busy()) << "manual: only Play plays";
  player->Play();
  EXPECT_TRUE(Se(0).PlayRequested());
  EXPECT_FLOAT_EQ(Se(0).Delay(), 0.3f);

  player->clipNames.clear();
  manager->StopAllSe();
  player->Play();
  EXPECT_FALSE(Se(0).Busy());

  player->clipNames = {"Len1"};
  world.DestroyImmediate(manager->gameObject());
  ASSERT_EQ(SoundManager::Instance, nullptr);
  LogCounter log;
  player->Play();  // no manager: nothing to play on, nothing to report
  Step();
  EXPECT_EQ(log.Errors(), 0);
}

}  // namespace
