/*
 * Checks the sound manager from decibel arithmetic to mixed samples: channel choice for effects,
 * fades, music changes, reservations and clean-up. Levels are in decibels and add up as master,
 * group and sound, with -80 as silence. Effects share a pool of four channels, while music
 * alternates between two so that an old and a new track can overlap. Time advances only through
 * the fixture's steps, 0.05 s by default, so the comments beside the steps give the time passed.
 */
#include "framework/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "framework/sound/SoundFixture.h"

namespace {

using engine::LogCounter;
using engine::LogType;
using Zorvane::Channel;
using Zorvane::SoundManager;
using zvtest::SoundTest;

// ---- decibels ----------------------------------------------------------------------

TEST(SoundDecibels, ConversionsAndTheirEdges) {
  // The logarithm of zero is minus infinity and that of a negative number is not a number. Both
  // are replaced by the lowest finite float, so sums and comparisons of levels stay usable.
  EXPECT_EQ(SoundManager::ToDecibel(0), -3.4028235e38f);
  EXPECT_EQ(SoundManager::ToDecibel(-1), -std::numeric_limits<float>::max());
  EXPECT_FLOAT_EQ(SoundManager::ToDecibel(1), 0);
  // A gain g is 20 * log10(g) decibels, so halving it gives -6.0206 and doubling it the same
  // amount upward.
  EXPECT_NEAR(SoundManager::ToDecibel(0.5f), -6.0206f, 1e-4f);
  EXPECT_NEAR(SoundManager::ToDecibel(2), 6.0206f, 1e-4f) << "not capped";
  EXPECT_NEAR(SoundManager::FromDecibel(-6.0206f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(SoundManager::FromDecibel(0), 1);
  // 10^(-80 / 20) is 0.0001.
  EXPECT_NEAR(SoundManager::FromDecibel(-80), 0.0001f, 1e-9f) << "silence is a tiny gain, not zero";
  for (float db : {-79.5f, -40.0f, -12.5f, -0.1f}) EXPECT_NEAR(SoundManager::ToDecibel(SoundManager::FromDecibel(db)), db, 1e-3f);
}

// ---- start and end ---------------------------------------------------------------------

TEST_F(SoundTest, StartMakesNamedChannelObjectsAndDestroyReleasesEverything) {
  EXPECT_EQ(SoundManager::Instance, manager);
  engine::Transform* root = manager->transform();
  // Two music channels and four effect channels, each on a child object of its own, music first.
  ASSERT_EQ(root->childCount(), 6);
  std::vector<std::string> names;
  for (int i = 0; i < root->childCount(); ++i) {
    engine::GameObject* child = root->GetChild(i)->gameObject();
    names.push_back(child->name());
    EXPECT_NE(child->GetComponent<engine::AudioSource>(), nullptr);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"BgmChannel0", "BgmChannel1", "SeChannel0", "SeChannel1", "SeChannel2",
                                             "SeChannel3"}));
  Loaded({"Len4", "MusicA"});
  manager->PlayBgm("MusicA");
  manager->PlaySe("Len4");
  // The test shares ownership of the entry, so it can still read the count and the sound after the
  // manager is gone.
  std::shared_ptr<Zorvane::Clip> music = manager->GetClipManager()->Find("MusicA");
  EXPECT_EQ(music->ReferenceCount(), 1);
  // The handle reads as null once its object is destroyed, where a raw pointer would dangle.
  engine::Handle<engine::GameObject> channelObject = root->GetChild(0)->gameObject();
  engine::Destroy(manager->gameObject());
  // The step carries out the destruction that was requested above.
  Step();
  EXPECT_EQ(SoundManager::Instance, nullptr);
  EXPECT_EQ(channelObject.get(), nullptr);
  EXPECT_EQ(music->ReferenceCount(), 0);
  EXPECT_EQ(music->AudioClip, nullptr) << "the cache let its sounds go";
}

TEST_F(SoundTest, CallsBeforeStartDoNothing) {
  auto* go = world.CreateGameObject("Unstarted");
  // The component exists but ManualStart was not called, so it has no channels or cache to use and
  // must not replace the running Instance.
  auto* idle = go->AddComponent<SoundManager>();
  idle->ManualUpdate(0.1f);
  idle->PlayBgm("MusicA");
  EXPECT_EQ(idle->PlaySe("Len1"), SoundManager::kNoChannel);
  EXPECT_FALSE(idle->BgmPlaying());
  EXPECT_FALSE(idle->IsClipLoading("Len1"));
  EXPECT_EQ(SoundManager::Instance, manager);
}

// ---- effects ----------------------------------------------------------------------------

TEST_F(SoundTest, FullPoolTakesTheChannelThatEndsFirstAndLoopsLast) {
  struct Case {
    const char* what;
    std::vector<std::string> playing;  // on channels 0..3
    bool loop;
    int expected;
  } cases[] = {
      {"ending at 1, 2, 3, 4 s", {"Len1", "Len2", "Len3", "Len4"}, false, 0},
      {"ending at 4, 2, 1, 3 s", {"Len4", "Len2", "Len1", "Len3"}, false, 2},
      {"all looping", {"Len2", "Len1", "Len4", "Len3"}, true, 0},
  };
  Loaded({"Len1", "Len2", "Len3", "Len4", "Half"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Idle channels are taken from the lowest index up, so sound i lands on channel i. The cases
    // depend on that.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(manager->PlaySe(c.playing[i], 0, c.loop), i);
    Step();
    // The pool is full, so one sound has to give way. In the second case Len1 on channel 2 has the
    // least time left and is replaced. Loops have no end, so among four of them the first channel
    // is taken.
    EXPECT_EQ(manager->PlaySe("Half"), c.expected);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Se(i).ClipName(), i == c.expected ? "Half" : c.playing[i]) << i;
    manager->StopAllSe();
  }
}

TEST_F(SoundTest, StopSameReusesTheChannelOfThatEffect) {
  Loaded({"Len1", "Len2", "Len3"});
  manager->PlaySe("Len1");
  manager->PlaySe("Len2");
  manager->PlaySe("Len3");
  manager->StopAllLoopSe();  // none loops: nothing stops
  EXPECT_TRUE(Se(0).Busy());
  // Leaves two candidates for the next request: the idle channel 0 and channel 2, which already
  // plays Len3.
  Se(0).StopImmediately();
  EXPECT_EQ(manager->PlaySe("Len3", 0, false, true), 2) << "the same effect, though channel 0 is idle";
  // The replaced sound gave back its reference before the new one counted, so the total is 1 and
  // not 2.
  EXPECT_EQ(manager->GetClipManager()->Find("Len3")->ReferenceCount(), 1);
  EXPECT_EQ(manager->PlaySe("Len3", 0, false, false), 0) << "without stopSame the idle channel";
}

TEST_F(SoundTest, LevelsAtOrBelowSilenceAreDropped) {
  // The sum decides, not a single level: -40 - 30 - 10 is exactly -80 and is dropped, while -79.9
  // still plays. Levels that are each audible can thus add up to silence.
  struct Case {
    float master, se, volume;
    bool plays;
  } cases[] = {{-40, -30, -10, false}, {0, 0, -80, false}, {-40, -30, -9.9f, true}, {0, 0, 0, true}};
  Loaded({"Len1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.master << " + " << c.se << " + " << c.volume);
    manager->SetMasterVolume(c.master);
    manager->SetSeVolume(c.se);
    std::int32_t index = manager->PlaySe("Len1", c.volume);
    EXPECT_EQ(index != SoundManager::kNoChannel, c.plays);
    EXPECT_EQ(Se(0).Busy(), c.plays);
    if (c.plays) {
      EXPECT_NEAR(Se(0).Source()->volume, SoundManager::FromDecibel(c.master + c.se + c.volume), 1e-6f);
    }
    manager->StopAllSe();
  }
}

TEST_F(SoundTest, OneShotReturnsToIdleWhenItEndsEvenIfShorterThanAFrame) {
  Loaded({"Half", "Short", "Len1"});
  int half = manager->PlaySe("Half");
  int shortOne = manager->PlaySe("Short");
  int looped = manager->PlaySe("Len1", 0, true);
  EXPECT_TRUE(Se(half).Playing) << "a loaded clip with no delay starts in the same call";
  Steps(4);  // 0.2 s
  // The whole clip fits into one 0.05 s frame, so its end has to be noticed even if no update saw
  // it in the middle.
  EXPECT_FALSE(Se(shortOne).Busy()) << "a 0.02 s clip must not hold its channel";
  EXPECT_TRUE(Se(half).Playing);
  Steps(8);  // 0.6 s
  EXPECT_FALSE(Se(half).Busy());
  EXPECT_EQ(Se(half).Clip, nullptr);
  EXPECT_EQ(manager->GetClipManager()->Find("Half")->ReferenceCount(), 0);
  // Now 1.6 s have passed, longer than the 1 s clip, so the loop has gone round at least once.
  Steps(20);
  EXPECT_TRUE(Se(looped).Playing) << "a loop plays until stopped";
  manager->StopAllLoopSe();
  EXPECT_FALSE(Se(looped).Busy());
}

TEST_F(SoundTest, DelayedEffectWaitsAndAStopBeforeItStartsCancelsIt) {
  Loaded({"Len1", "Len2"});
  // The last two arguments are a pitch of 1 and a delay of 0.25 s. At 0.2 s it must still wait; at
  // 0.4 s it must play.
  int delayed = manager->PlaySe("Len1", 0, false, false, 1, 0.25f);
  EXPECT_TRUE(Se(delayed).PlayRequested());
  Steps(4);  // 0.2 s
  EXPECT_FALSE(Se(delayed).Playing);
  Steps(4);
  EXPECT_TRUE(Se(delayed).Playing);

  int cancelled = manager->PlaySe("Len2", 0, false, false, 1, 0.5f);
  // The 1 s fade has nothing to work on, since the sound has not begun. The request is dropped at
  // once and its reference released.
  manager->StopSe(cancelled, 1.0f);
  EXPECT_FALSE(Se(cancelled).Busy());
  Steps(20);
  EXPECT_FALSE(Se(cancelled).Playing) << "a stopped request never starts";
  EXPECT_EQ(manager->GetClipManager()->Find("Len2")->ReferenceCount(), 0);
}

TEST_F(SoundTest, StopWithoutFadeEndsAtTheNextNonZeroFrame) {
  Loaded({"Len4"});
  int i = manager->PlaySe("Len4");
  Step();
  manager->StopSe(i, 0);
  // A stop without a fade combined with a frame of no length could end in a division of zero by
  // zero or an infinite step, so the levels are checked to be finite.
  manager->ManualUpdate(0);
  EXPECT_TRUE(Se(i).Playing) << "a zero frame does not stop it";
  EXPECT_TRUE(std::isfinite(Se(i).FadedVolume()));
  EXPECT_TRUE(std::isfinite(Se(i).Source()->volume));
  manager->ManualUpdate(0.016f);
  EXPECT_FALSE(Se(i).Busy());
}

TEST_F(SoundTest, StopByNameFadesOutOnlyThatEffect) {
  Loaded({"Len4", "Len3"});
  int a = manager->PlaySe("Len4");
  int b = manager->PlaySe("Len4");
  int other = manager->PlaySe("Len3");
  manager->StopSe("Len4", 0.5f);
  // Falling from 0 to -80 dB in 0.5 s is -160 dB per second, so after 0.25 s the level is -40.
  EXPECT_FLOAT_EQ(Se(a).FadeSpeed(), -160.0f);
  Steps(5);  // 0.25 s: half way down
  EXPECT_NEAR(Se(a).FadedVolume(), -40.0f, 0.01f);
  EXPECT_TRUE(Se(b).Playing);
  Steps(6);
  EXPECT_FALSE(Se(a).Busy());
  EXPECT_FALSE(Se(b).Busy());
  EXPECT_TRUE(Se(other).Playing);
  manager->SetSePitch(other, 1.5f);
  // With an index this sets the level of one sound; with one argument the same name sets the whole
  // effect group.
  manager->SetSeVolume(other, -12);
  manager->SetSePitch(99, 2);  // outside the pool: ignored
  // Like 99 above, -1 is outside the pool, so an unchecked result of PlaySe can be passed on.
  manager->StopSe(-1, 0);
  Step();
  EXPECT_FLOAT_EQ(Se(other).Source()->pitch, 1.5f);
  // Master and effect group are both at 0, so the sum is the sound's own -12.
  EXPECT_NEAR(Se(other).Volume, -12.0f, 1e-6f);
  manager->StopAll(true);
  EXPECT_FALSE(Se(other).Busy());
}

// ---- levels and fades ---------------------------------------------------------------------

TEST_F(SoundTest, FadeInRisesFromSilenceToTheRequestedLevel) {
  Loaded({"MusicA"});
  manager->PlayBgm("MusicA", -20, true, 0, 2);
  Channel& c = *manager->BgmChannel(0);
  // From -80 up to -20 in 2 s is 60 / 2 = 30 dB per second, which gives -50 after 1 s.
  EXPECT_FLOAT_EQ(c.FadeSpeed(), 30.0f);
  EXPECT_FLOAT_EQ(c.FadedVolume(), -80.0f);
  Steps(20);  // 1 s
  EXPECT_NEAR(c.FadedVolume(), -50.0f, 0.01f);
  Steps(20);
  EXPECT_NEAR(c.FadedVolume(), -20.0f, 0.01f);
  Steps(20);
  EXPECT_FLOAT_EQ(c.FadedVolume(), -20.0f) << "stays at its level, not on to 0 dB";
  // The source takes a linear gain: 10^(-20 / 20) is 0.1.
  EXPECT_NEAR(c.Source()->volume, 0.1f, 1e-5f);
}

TEST_F(SoundTest, MasterFadeIsLinearHoldsItsTargetAndIsCancelledByAWrite) {
  Loaded({"Len4"});
  manager->SetBgmVolume(-3);
  manager->SetSeVolume(-6);
  int i = manager->PlaySe("Len4", -4);
  // From 0 to -40 in 2 s, so the master is at -20 after 20 steps.
  manager->FadeMasterVolume(-40, 2);
  Steps(20);
  EXPECT_NEAR(manager->MasterVolume(), -20.0f, 0.01f);
  // -20 for the master, -6 for the effects and -4 for the sound make -30. The music level of -3
  // must not enter.
  EXPECT_NEAR(Se(i).Volume, -30.0f, 0.01f) << "master + SE + sound";
  EXPECT_NEAR(Se(i).Source()->volume, SoundManager::FromDecibel(-30), 1e-5f);
  // Two more seconds, though the fade needs one: it must stop at its target and not run on.
  Steps(40);
  EXPECT_FLOAT_EQ(manager->MasterVolume(), -40.0f);
  // A direct write ends the fade; otherwise the next updates would pull the level away from -5
  // again.
  manager->SetMasterVolume(-5);
  Steps(10);
  EXPECT_FLOAT_EQ(manager->MasterVolume(), -5.0f);
  manager->FadeMasterVolume(-80, 0);
  EXPECT_FLOAT_EQ(manager->MasterVolume(), -80.0f) << "a fade of no time lands at once";
  EXPECT_EQ(manager->PlaySe("Len4"), SoundManager::kNoChannel) << "faded to silence: nothing new starts";
  manager->PlayBgm("Len4");
  EXPECT_FALSE(manager->BgmChannel(0)->Busy());
  EXPECT_FALSE(manager->BgmChannel(1)->Busy());
}

// ---- music --------------------------------------------------------------------------------

TEST_F(SoundTest, SameTrackIsIgnoredOrRestartedOnTheOtherChannel) {
  Loaded({"MusicA"});
  manager->PlayBgm("MusicA");
  // The index names the channel for the next track, so 1 shows that MusicA took channel 0.
  EXPECT_EQ(manager->NextBgmChannelIndex(), 1);
  Steps(4);
  // The last argument asks to ignore a track that is already playing. The unchanged index and the
  // running time show that it was not restarted.
  manager->PlayBgm("MusicA", 0, true, 0, 0, 0, true);
  EXPECT_EQ(manager->NextBgmChannelIndex(), 1);
  EXPECT_TRUE(manager->BgmChannel(0)->Playing);
  EXPECT_GT(manager->BgmChannel(0)->Time(), 0.0f);
  // Without that flag the track starts over on the other channel, and the index flips back to 0.
  manager->PlayBgm("MusicA", 0, true, 0, 0, 0, false);
  EXPECT_EQ(manager->NextBgmChannelIndex(), 0);
  EXPECT_TRUE(manager->BgmChannel(1)->Playing);
  EXPECT_EQ(manager->BgmName(), "MusicA");
  Step();
  EXPECT_FALSE(manager->BgmChannel(0)->Busy()) << "the old one stopped without a fade";
  EXPECT_TRUE(manager->BgmLooping());
}

TEST_F(SoundTest, CrossFadeStartsTheNewTrackAfterFadeOutLessOverlap) {
  Loaded({"MusicA", "MusicB"});
  manager->PlayBgm("MusicA");
  Steps(2);
  manager->PlayBgm("MusicB", 0, true, 1.0f, 0, 0.3f);
  Channel& oldTrack = *manager->BgmChannel(0);
  Channel& newTrack = *manager->BgmChannel(1);
  // The old track fades for 1 s and the two may overlap for 0.3 s, so the new one starts after 1 -
  // 0.3 = 0.7 s.
  EXPECT_NEAR(newTrack.Delay(), 0.7f, 1e-6f);
  Steps(13);  // 0.65 s
  EXPECT_FALSE(newTrack.Playing);
  // The fade runs at -80 dB per second: 0.65 * -80 is -52.
  EXPECT_NEAR(oldTrack.FadedVolume(), -52.0f, 0.01f);
  Steps(3);  // 0.8 s
  EXPECT_TRUE(newTrack.Playing);
  EXPECT_TRUE(oldTrack.Playing);
  Steps(5);  // 1.05 s
  EXPECT_FALSE(oldTrack.Busy());
  EXPECT_EQ(manager->BgmName(), "MusicB");

  manager->StopBgm(0.5f);
  Steps(11);
  EXPECT_FALSE(manager->BgmPlaying());
  EXPECT_EQ(manager->BgmName(), "");
}

TEST_F(SoundTest, ReservedTrackWaitsForTheOneShotTrackToEnd) {
  Loaded({"Len1", "MusicB"});
  // The third argument turns looping off, so the track ends by itself and can hand over to the
  // reserved one.
  manager->PlayBgm("Len1", 0, false);
  Steps(2);
  Channel& first = *manager->BgmChannel(0);
  Channel& reserved = *manager->BgmChannel(1);
  // Kept to show that a reservation, unlike PlayBgm, starts no fade on the current track.
  float level = first.Volume;
  manager->ReserveBgm("MusicB");
  EXPECT_TRUE(first.Playing) << "the current track is left alone";
  EXPECT_FLOAT_EQ(first.FadeSpeed(), 0);
  EXPECT_FLOAT_EQ(first.Volume, level);
  EXPECT_TRUE(reserved.Paused());
  EXPECT_EQ(manager->BgmName(), "MusicB");
  int frames = 0;
  // The limit of 100 frames makes the test fail instead of hang if the track does not end.
  while (first.Busy() && frames < 100) {
    EXPECT_TRUE(manager->BgmReserved());
    EXPECT_FALSE(reserved.Playing);
    Step();
    ++frames;
  }
  // Two frames were played before the count began, so about 0.9 s of the 1 s clip remain. The
  // tolerance covers this and the frame in which the end is noticed.
  EXPECT_NEAR(frames * 0.05f, 1.0f, 0.16f);
  EXPECT_FALSE(manager->BgmReserved()) << "un-paused in the update that saw the end";
  EXPECT_FALSE(reserved.Paused());
  EXPECT_FALSE(reserved.Playing);
  // Releasing the pause and starting to play are two separate updates, so the reserved track is
  // heard one frame later.
  Step();
  EXPECT_TRUE(reserved.Playing);
}

TEST_F(SoundTest, NewRequestsDropAPendingReservationAndReachThePlayingTrack) {
  Loaded({"MusicA", "MusicB", "MusicC"});
  // A reserved track behind a loop waits; a second reservation replaces it.
  manager->PlayBgm("MusicA");
  Step();
  // Two reservations in a row: MusicC takes the place of MusicB, whose reference must be returned
  // or it could not be unloaded.
  manager->ReserveBgm("MusicB");
  manager->ReserveBgm("MusicC");
  Steps(4);
  EXPECT_TRUE(manager->BgmChannel(0)->Playing) << "the loop still plays";
  EXPECT_EQ(manager->BgmName(), "MusicC");
  EXPECT_EQ(manager->GetClipManager()->Find("MusicB")->ReferenceCount(), 0);
  // Stopping the music stops the loop that is heard, not just the reserved track.
  manager->StopBgm(0.5f);
  EXPECT_FALSE(manager->BgmReserved());
  // Eleven steps are 0.55 s, just past the 0.5 s fade.
  Steps(11);
  EXPECT_FALSE(manager->BgmPlaying());
  EXPECT_FALSE(manager->BgmChannel(0)->Busy());
  EXPECT_FALSE(manager->BgmChannel(1)->Busy());

  // Playing a new track during a reservation fades the heard loop into it.
  manager->PlayBgm("MusicA");
  Step();
  manager->ReserveBgm("MusicB");
  // There are only two music channels, so the reserved MusicB has to give up its place to MusicC
  // while MusicA fades out on the other.
  manager->PlayBgm("MusicC", 0, true, 0.5f);
  Steps(12);
  EXPECT_EQ(manager->BgmName(), "MusicC");
  EXPECT_TRUE(manager->BgmPlaying());
  // Both earlier tracks must be released, the one that was heard and the one that only waited.
  EXPECT_EQ(manager->GetClipManager()->Find("MusicA")->ReferenceCount(), 0);
  EXPECT_EQ(manager->GetClipManager()->Find("MusicB")->ReferenceCount(), 0);
}

TEST_F(SoundTest, ReserveWithNothingPlayingStartsAtTheNextUpdate) {
  Loaded({"MusicB"});
  // Even with no track to wait for, the reservation goes through the paused state: the first
  // update releases it and the next one starts it.
  manager->ReserveBgm("MusicB");
  EXPECT_TRUE(manager->BgmReserved());
  Step();
  EXPECT_FALSE(manager->BgmReserved());
  Step();
  EXPECT_TRUE(manager->BgmPlaying());
}

// ---- heard through the mixer ----------------------------------------------------------------

TEST_F(SoundTest, MixedOutputFollowsTheDecibelLevels) {
  // Opens the audio again with an output whose samples can be read back, and skips the test where
  // there is none.
  if (!engine::Audio::loopbackAvailable() || !engine::Audio::Open(engine::AudioOutput::Loopback)) {
    GTEST_SKIP() << "no loopback output here";
  }
  // Advances the scene once by the given time, then renders the same length of sound. The factor 2
  // is for the two interleaved channels, so the frame count passed on is half the vector's size.
  auto rms = [&](float seconds) {
    Step(seconds);
    std::vector<float> out(static_cast<std::size_t>(seconds * engine::Audio::kLoopbackRate) * 2);
    engine::Audio::RenderLoopback(static_cast<int>(out.size() / 2), out.data());
    double sum = 0;
    for (float s : out) sum += s * s;
    return std::sqrt(sum / out.size());
  };
  Loaded({"Len4"});
  int i = manager->PlaySe("Len4", 0, true);
  // The first 0.1 s is thrown away here and after the changes below, so that the start or the
  // change of level does not blur the measurement.
  rms(0.1);
  double full = rms(0.2);
  EXPECT_GT(full, 0.1);
  manager->SetSeVolume(i, -20);
  rms(0.1);
  // Ratios to the full level are compared, so the wave's own loudness does not matter: -20 dB is a
  // tenth.
  EXPECT_NEAR(rms(0.2) / full, 0.1, 0.01);
  manager->SetSeVolume(i, 0);
  manager->SetMasterVolume(-6.0206f);
  rms(0.1);
  // The sound is back at 0 and the master at -6.0206, which halves the amplitude.
  EXPECT_NEAR(rms(0.2) / full, 0.5, 0.02);
}

}  // namespace
