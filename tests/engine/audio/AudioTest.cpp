/*
 * Checks playback by listening to the mixer and by asking sources for their state. One fixture
 * opens OpenAL Soft's loopback output, where a world frame first passes source settings on and a
 * block of samples is then pulled and measured by its RMS level. The other runs with no device, so
 * playback has to follow the frames' time alone. Plain tests at the end cover decibel conversion
 * and the cache of clip files. Generated sine tones keep lengths and levels known in the playback
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

using namespace engine;

namespace {

// Makes a mono sine clip: 0.5 s at the default rate is 11025 samples. At the default amplitude its
// RMS is 0.5 divided by the square root of 2, about 0.35, which is what the level thresholds below
// have to be read against.
std::shared_ptr<AudioClip> Tone(float seconds, float hz = 440.0f, float amplitude = 0.5f, int rate = 22050) {
  std::vector<float> s(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = amplitude * std::sin(2.0f * Mathf::PI * hz * i / rate);
  return AudioClip::Create("tone", 1, rate, std::move(s));
}

struct Block {
  std::vector<float> samples;  // interleaved left, right
  // Without an argument both channels count; 0 takes the even samples, left, and 1 the odd ones,
  // right. An empty block gives 0 instead of a division by zero.
  float Rms(int channel = -1) const {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (channel >= 0 && static_cast<int>(i % 2) != channel) continue;
      sum += samples[i] * samples[i];
      ++n;
    }
    return n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
  }
};

// A world with the loopback output open; frames pull mixed samples.
class LoopbackAudio : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown still runs,
  // so Close is also reached when no output opened.
  void SetUp() override {
    if (!Audio::loopbackAvailable()) GTEST_SKIP() << "OpenAL Soft has no ALC_SOFT_loopback here";
    if (!Audio::Open(AudioOutput::Loopback)) GTEST_SKIP() << "the loopback output did not open";
    Audio::SetMasterVolume(0);
  }
  void TearDown() override { Audio::Close(); }

  AudioSource* Source(std::shared_ptr<AudioClip> clip, const char* name = "Speaker") {
    auto* go = world.CreateGameObject(name);
    auto* s = go->AddComponent<AudioSource>();
    // Set after AddComponent has enabled the source, so play-on-enable finds no clip and the
    // source stays quiet until Play.
    s->clip = std::move(clip);
    return s;
  }
  // A frame (which syncs the sources), then the mixer's output for its length.
  Block Render(float seconds) {
    // The order matters: a change to a source is passed on in the frame, so mixing first would
    // render the old settings.
    world.Frame(seconds);
    Block b;
    int frames = static_cast<int>(seconds * Audio::kLoopbackRate);
    b.samples.resize(static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(Audio::RenderLoopback(frames, b.samples.data()));
    return b;
  }

  World world;
};

TEST_F(LoopbackAudio, PlayingClipIsHeardAndStoppedOneIsSilent) {
  AudioSource* s = Source(Tone(1.0f));
  EXPECT_LT(Render(0.1f).Rms(), 1e-6f) << "nothing plays before Play";
  s->Play();
  Block playing = Render(0.2f);
  EXPECT_GT(playing.Rms(0), 0.15f);
  EXPECT_GT(playing.Rms(1), 0.15f);
  EXPECT_NEAR(playing.Rms(0), playing.Rms(1), 0.01f) << "a 2D source is centred";
  s->Stop();
  Render(0.05f);  // the mixer fades out
  EXPECT_LT(Render(0.1f).Rms(), 1e-6f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(LoopbackAudio, NonLoopingClipEndsAndLoopingOneGoesOn) {
  AudioSource* once = Source(Tone(0.5f), "Once");
  AudioSource* looped = Source(Tone(0.5f), "Looped");
  looped->loop = true;
  once->Play();
  looped->Play();
  // The clips last 0.5 s: at 0.4 s both play, at 0.6 s the plain one is over and its time is back
  // at 0.
  Render(0.4f);
  EXPECT_TRUE(once->isPlaying());
  EXPECT_GT(once->time(), 0.3f);
  Render(0.2f);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_FLOAT_EQ(once->time(), 0.0f);
  EXPECT_TRUE(looped->isPlaying());
  Render(1.0f);
  EXPECT_TRUE(looped->isPlaying());
  EXPECT_LT(looped->time(), 0.5f);
  looped->Stop();
  EXPECT_FALSE(looped->isPlaying());
  EXPECT_EQ(Audio::activeVoiceCount(), 0);
}

TEST_F(LoopbackAudio, PitchTwoEndsInHalfTheTime) {
  AudioSource* s = Source(Tone(0.5f));
  s->pitch = 2.0f;
  s->Play();
  Render(0.2f);
  EXPECT_TRUE(s->isPlaying());
  Render(0.1f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(LoopbackAudio, VolumeMuteAndMasterVolumeScaleTheOutput) {
  AudioSource* s = Source(Tone(2.0f));
  s->loop = true;
  s->Play();
  Render(0.1f);
  float full = Render(0.2f).Rms();
  s->volume = 0.5f;
  Render(0.1f);  // level changes glide over a short ramp
  EXPECT_NEAR(Render(0.2f).Rms() / full, 0.5f, 0.02f);
  s->volume = 1.0f;
  Audio::SetMasterVolume(-20.0f);
  Render(0.1f);
  EXPECT_NEAR(Render(0.2f).Rms() / full, 0.1f, 0.01f);
  Audio::SetMasterVolume(0.0f);
  s->mute = true;
  Render(0.1f);
  EXPECT_LT(Render(0.2f).Rms(), 1e-6f);
  EXPECT_TRUE(s->isPlaying()) << "a muted source still plays";
}

TEST_F(LoopbackAudio, OneShotsOverlapEachOtherAndTheMainClip) {
  auto tone = Tone(1.0f);
  AudioSource* s = Source(nullptr);
  s->PlayOneShot(tone);
  Render(0.05f);
  float one = Render(0.2f).Rms();
  s->PlayOneShot(tone);
  s->PlayOneShot(tone, 0.5f);
  EXPECT_EQ(Audio::activeVoiceCount(), 3);
  Render(0.05f);
  // In step, the three would give 1 + 1 + 0.5 = 2.5 times one; the bound of 1.3 leaves room for
  // phase differences.
  EXPECT_GT(Render(0.2f).Rms(), one * 1.3f);
  EXPECT_FALSE(s->isPlaying()) << "one-shots are not the source's clip";
  Render(1.0f);
  world.Frame(0.01f);
  EXPECT_EQ(Audio::activeVoiceCount(), 0) << "the frame after they end frees their voices";
}

TEST_F(LoopbackAudio, FullVoicesStealTheOldestOneShotNotMusic) {
  AudioSource* music = Source(Tone(1.0f), "Music");
  music->loop = true;
  music->Play();
  AudioSource* guns = Source(nullptr, "Guns");
  auto shot = Tone(1.0f);
  LogCounter log;
  // The music holds one voice, so kMaxVoices + 10 shots are 11 more than fit, and 11 earlier shots
  // lose their voice.
  for (int i = 0; i < Audio::kMaxVoices + 10; ++i) guns->PlayOneShot(shot);
  EXPECT_EQ(Audio::activeVoiceCount(), Audio::kMaxVoices);
  EXPECT_EQ(Audio::stolenVoiceCount(), 11);
  EXPECT_LE(log.Count(LogType::Log) + log.Count(LogType::Warning), 1) << "no line per stolen voice";
  Render(0.1f);
  EXPECT_TRUE(music->isPlaying());
  // Stopping a source ends its one-shots too, which leaves the music's voice.
  guns->Stop();
  EXPECT_EQ(Audio::activeVoiceCount(), 1);
}

TEST_F(LoopbackAudio, ThreeDSourcesPanAndFadeWithTheListener) {
  auto* ear = world.CreateGameObject("Ear");
  ear->AddComponent<AudioListener>();
  AudioSource* s = Source(Tone(2.0f));
  s->loop = true;
  s->spatialBlend = 1.0f;
  s->minDistance = 1.0f;
  s->transform()->SetPosition({1, 0, 0});  // to the listener's right
  s->Play();
  Render(0.1f);
  Block right = Render(0.2f);
  EXPECT_GT(right.Rms(1), right.Rms(0) * 2.0f);
  ear->transform()->SetRotation(Quaternion::Euler(0, 180, 0));  // turned round
  Render(0.1f);
  Block turned = Render(0.2f);
  EXPECT_GT(turned.Rms(0), turned.Rms(1) * 2.0f);
  float nearLevel = turned.Rms();
  // Same direction as before, so the pan is unchanged and the ratio shows distance alone:
  // minDistance / distance = 1 / 4. With maxDistance at 2 the distance is held there, giving 1 /
  // 2.
  s->transform()->SetPosition({4, 0, 0});
  Render(0.1f);
  EXPECT_NEAR(Render(0.2f).Rms() / nearLevel, 0.25f, 0.02f) << "inverse distance beyond minDistance";
  s->maxDistance = 2.0f;
  Render(0.1f);
  EXPECT_NEAR(Render(0.2f).Rms() / nearLevel, 0.5f, 0.03f) << "no quieter beyond maxDistance";
}

TEST_F(LoopbackAudio, MissingFileIsSilentWithOneLogLine) {
  LogCounter log;
  auto clip = AudioClip::Load("Sounds/NoSuchSound.wav");
  auto again = AudioClip::Load("Sounds/NoSuchSound.wav");
  auto outside = AudioClip::Load("../../etc/passwd");
  EXPECT_EQ(clip, again) << "cached by path";
  // A failed load gives an empty clip, not null, so callers can hand it to a source, where playing
  // it does nothing and logs nothing more.
  EXPECT_TRUE(clip->empty());
  EXPECT_TRUE(outside->empty());
  EXPECT_EQ(log.Errors(), 2) << "one line per bad path, not per load";
  AudioSource* s = Source(clip);
  s->Play();
  s->PlayOneShot(clip);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_LT(Render(0.2f).Rms(), 1e-6f);
  EXPECT_EQ(log.Errors(), 2);
}

TEST_F(LoopbackAudio, ResetKeepsLoopingMusicPlaying) {
  AudioSource* music = Source(Tone(1.0f), "Music");
  music->loop = true;
  music->Play();
  AudioSource* ended = Source(Tone(0.1f), "Ended");
  ended->Play();
  Block b;
  // 13230 frames are 0.3 s at 44100 per second, times 2 for the channels. The mixer runs on
  // without a world frame, so the sources have not been synced when Reset comes.
  b.samples.resize(2 * 13230);
  Audio::RenderLoopback(13230, b.samples.data());  // 0.3 s: "ended" is over, no frame has seen it yet
  ASSERT_TRUE(Audio::Reset());
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->time(), 0.3f, 0.05f) << "goes on where it was";
  EXPECT_FALSE(ended->isPlaying()) << "a clip that ended is not started again";
  Render(0.1f);
  EXPECT_GT(Render(0.2f).Rms(), 0.15f);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(Audio::activeVoiceCount(), 1);
}

TEST_F(LoopbackAudio, PauseHoldsThePlaceAndPlayOnAwakeStartsOnEnable) {
  AudioSource* s = Source(Tone(1.0f));
  s->Play();
  Render(0.3f);
  s->Pause();
  float at = s->time();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_LT(Render(0.2f).Rms(), 0.01f);
  EXPECT_NEAR(s->time(), at, 1e-3f);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  Render(0.1f);
  EXPECT_GT(s->time(), at + 0.05f);

  auto* go = world.CreateGameObject("Later");
  // Inactive before the component is added, so the clip can be in place when the source is first
  // enabled; that alone starts it, with no call to Play.
  go->SetActive(false);
  auto* later = go->AddComponent<AudioSource>();
  later->clip = Tone(1.0f);
  EXPECT_FALSE(later->isPlaying());
  go->SetActive(true);
  EXPECT_TRUE(later->isPlaying());
  go->SetActive(false);
  EXPECT_FALSE(later->isPlaying()) << "disabling stops it";
}

// ---- no device ---------------------------------------------------------------

class HeadlessAudio : public ::testing::Test {
 protected:
  // With no device there is nothing to mix, and world frames alone move playback on.
  void SetUp() override { Audio::Open(AudioOutput::None); }
  void TearDown() override { Audio::Close(); }
  AudioSource* Source(float seconds) {
    auto* s = world.CreateGameObject("Speaker")->AddComponent<AudioSource>();
    s->clip = Tone(seconds);
    return s;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
  // An eighth of a second is exact in binary, so four frames add up to 0.5 s with no rounding and
  // the frame counts below are sharp.
  static constexpr float kFrame = 0.125f;
  World world;
};

TEST_F(HeadlessAudio, ClipsEndAfterTheirLengthOverPitchInUnscaledTime) {
  // The clip takes 0.5 / pitch / 0.125 frames and still plays one frame before that: 4 - 1 = 3 at
  // pitch 1, 2 - 1 = 1 at pitch 2, 8 - 1 = 7 at pitch 0.5. Changing the time scale leaves it at 3.
  struct Case {
    float pitch;
    float timeScale;
    bool loop;
    int framesStillPlaying;  // the clip is 0.5 s; frames are 0.125 s
  } cases[] = {{1, 1, false, 3}, {2, 1, false, 1}, {0.5f, 1, false, 7}, {1, 0, false, 3}, {1, 4, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", time scale " << c.timeScale);
    Time::SetTimeScale(c.timeScale > 0 ? c.timeScale : 1e-6f);
    AudioSource* s = Source(0.5f);
    s->pitch = c.pitch;
    s->Play();
    EXPECT_FALSE(Audio::hasDevice());
    Frames(c.framesStillPlaying);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    Destroy(s->gameObject());
  }
  Time::SetTimeScale(1);
}

TEST_F(HeadlessAudio, LoopStopPauseAndTimeKeepTheirState) {
  AudioSource* s = Source(0.5f);
  s->loop = true;
  s->Play();
  Frames(10);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.25f, 1e-4f);  // 1.25 s into a 0.5 s loop
  s->Pause();
  Frames(3);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.25f, 1e-4f);
  s->UnPause();
  Frames(1);
  EXPECT_NEAR(s->time(), 0.375f, 1e-4f);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.0f);
  s->PlayOneShot(s->clip);  // nothing to hear, nothing to break
  EXPECT_EQ(Audio::activeVoiceCount(), 0);
}

TEST_F(HeadlessAudio, OpeningAnOutputLaterPicksUpPlayingSources) {
  if (!Audio::loopbackAvailable()) GTEST_SKIP() << "OpenAL Soft has no ALC_SOFT_loopback here";
  AudioSource* s = Source(1.0f);
  s->loop = true;
  s->Play();
  Frames(2);
  ASSERT_TRUE(Audio::Open(AudioOutput::Loopback));
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.25f, 0.02f);
  EXPECT_EQ(Audio::activeVoiceCount(), 1);
  // TearDown closes again after this, so Close has to accept a second call.
  Audio::Close();
  EXPECT_TRUE(s->isPlaying()) << "closing the output keeps the state";
}

// ---- decibels and assets -------------------------------------------------------

TEST(AudioDecibels, TableAndClamping) {
  // The factor is 10^(db / 20), held to 1 above 0 dB. At -80 dB and below it is exactly 0, where
  // the formula would still give 0.0001 at -80.
  struct Case {
    float db, linear;
  } cases[] = {{0, 1}, {-6, 0.501187f}, {-20, 0.1f}, {-40, 0.01f}, {-80, 0}, {-120, 0}, {6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(DecibelToLinear(c.db), c.linear, 1e-5f);
  }
  EXPECT_EQ(DecibelToLinear(-80.0f), 0.0f);
  EXPECT_EQ(LinearToDecibel(0.0f), -80.0f);
  EXPECT_EQ(LinearToDecibel(-1.0f), -80.0f);
  EXPECT_EQ(LinearToDecibel(1e-9f), -80.0f);
  EXPECT_EQ(LinearToDecibel(2.0f), 0.0f);
  EXPECT_NEAR(LinearToDecibel(0.5f), -6.0206f, 1e-3f);
  for (float db : {-79.0f, -33.3f, -6.0f, -0.5f}) EXPECT_NEAR(LinearToDecibel(DecibelToLinear(db)), db, 1e-3f);
  EXPECT_EQ(DecibelToLinear(std::nanf("")), 0.0f);
  Audio::SetMasterVolume(-100.0f);
  EXPECT_EQ(Audio::masterVolume(), -80.0f);
  Audio::SetMasterVolume(3.0f);
  EXPECT_EQ(Audio::masterVolume(), 0.0f);
}

TEST(AudioClipFiles, CommittedEffectLoadsAsMonoAt22050) {
  Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  LogCounter log;
  auto clip = AudioClip::Load("Sounds/Shot_Pistol.wav");
  EXPECT_EQ(log.Errors(), 0);
  ASSERT_FALSE(clip->empty());
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_GT(clip->length(), 0.1f);
}

}  // namespace

namespace {

TEST(AudioClipFiles, UncacheLetsTheNextLoadReadTheFileAgain) {
  Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  auto first = AudioClip::Load("Sounds/Coin.wav");
  std::weak_ptr<AudioClip> watch = first;
  EXPECT_EQ(AudioClip::Load("Sounds/Coin.wav"), first);
  AudioClip::Uncache("Sounds/Coin.wav");
  EXPECT_FALSE(first->empty()) << "holders keep their clip";
  auto again = AudioClip::Load("Sounds/Coin.wav");
  // The first clip is still held here, so the new one cannot have been given its address and
  // comparing pointers is enough.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->frameCount(), first->frameCount());
  // Drops the entry made by the second load. The first clip then hangs on its one local pointer,
  // so the weak pointer expires unless the cache kept a reference.
  AudioClip::Uncache("Sounds/Coin.wav");
  first.reset();
  EXPECT_TRUE(watch.expired()) << "no cache entry keeps it alive";
  AudioClip::Uncache("Sounds/NeverLoaded.wav");  // harmless
}

}  // namespace
