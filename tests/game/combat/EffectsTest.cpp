/*
 * Checks the sounds and decals that shots produce: pooled sound sources that are handed out,
 * returned and reused, hit sounds that react to a projectile's collision, and decals that pick a
 * material and fade or stay. Two small bench templates build a world with one generator or one
 * decal in it, and the tests then call Play or step frames and look at the result. The last two
 * tests load the game's own templates through Resources and check that their parts are wired up.
 * Random state, the layer settings and the sound manager's Instance live outside the benches, so
 * tests seed or load them before relying on them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/DecalProjector.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "framework/sound/SoundManager.h"
#include "game/combat/ProjectileBase019.h"
#include "game/combat/WeaponBase019.h"
#include "game/combat/effects/Decals.h"
#include "game/combat/effects/PooledSound.h"
#include "game/combat/effects/SoundGenerator021.h"

using engine::Vector3;

namespace {

constexpr float kFrame = 0.05f;

// Makes a clip of constant samples whose length is exact: 0.25 s at 8000 samples a second gives
// 2000. The cast drops a fraction of a sample.
std::shared_ptr<engine::AudioClip> Tone(float seconds) {
  const int rate = 8000;
  return engine::AudioClip::Create("tone", 1, rate, std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.1f));
}

// A weapon-like holder with a generator of type G and its template source.
template <class G>
struct SoundBench {
  engine::World world;
  engine::GameObject* root = nullptr;
  engine::AudioSource* templateSource = nullptr;
  G* generator = nullptr;

  // The source is fully set up before ManualStart, so the generator starts from the final clip,
  // volume and pitch. The pitch given here is the start pitch that the random pitch test measures
  // from. With playOnAwake off the template source does not sound by itself.
  explicit SoundBench(std::shared_ptr<engine::AudioClip> clip, float pitch = 1) {
    root = world.CreateGameObject("Weapon");
    templateSource = root->AddComponent<engine::AudioSource>();
    templateSource->playOnAwake = false;
    templateSource->clip = std::move(clip);
    templateSource->pitch = pitch;
    templateSource->volume = 0.7f;
    templateSource->spatialBlend = 0.5f;
    generator = root->AddComponent<G>();
    generator->ManualStart(root->transform());
  }

  // Passing true includes inactive children, which matters because a returned sound is switched
  // off but stays under the root. Tests index the result, relying on older sounds coming first.
  std::vector<game::PooledSound*> Sounds() const {
    std::vector<game::PooledSound*> out;
    root->GetComponentsInChildren(out, true);
    return out;
  }

  // Steps whole frames, so a time between two frames is rounded up: 0.12 s runs three frames of
  // 0.05 s.
  void RunSeconds(float seconds) {
    for (float t = 0; t < seconds; t += kFrame) world.Frame(kFrame);
  }
};

TEST(SoundGeneratorTest, TwoShotsInOneFrameMakeASecondSoundAndBothReturnWhenDone) {
  SoundBench<game::SoundGeneratorBase> bench(Tone(0.25f));
  bench.generator->Play({1, 0, 0});
  bench.generator->Play({2, 0, 0});  // the first source is still playing
  auto sounds = bench.Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(bench.generator->SoundCount(), 2);
  EXPECT_EQ(bench.generator->IdleSoundCount(), 0);
  for (auto* s : sounds) {
    EXPECT_EQ(s->gameObject()->name(), "Sound");
    EXPECT_EQ(s->transform()->parent(), bench.root->transform());
    EXPECT_TRUE(s->gameObject()->activeSelf());
    ASSERT_NE(s->AudioSource(), nullptr);
    EXPECT_TRUE(s->AudioSource()->isPlaying());
    EXPECT_FLOAT_EQ(s->AudioSource()->volume, 0.7f);
    EXPECT_FLOAT_EQ(s->AudioSource()->spatialBlend, 0.5f);
    EXPECT_FALSE(s->AudioSource()->playOnAwake) << "taking it again must not start it twice";
  }
  // The second Play must not move the first sound: each source stays at the point it was given.
  EXPECT_EQ(sounds[0]->transform()->position(), Vector3(1, 0, 0));
  EXPECT_EQ(sounds[1]->transform()->position(), Vector3(2, 0, 0));

  // Two frames reach 0.1 s of the 0.25 s tone. The next run goes to about 0.5 s, well past its
  // end, so the exact frame of the return does not matter.
  bench.RunSeconds(0.1f);
  EXPECT_EQ(bench.generator->IdleSoundCount(), 0) << "still playing";
  bench.RunSeconds(0.4f);
  EXPECT_EQ(bench.generator->IdleSoundCount(), 2);
  for (auto* s : sounds) EXPECT_FALSE(s->gameObject()->activeSelf());

  // Both are taken again rather than new ones made.
  bench.generator->Play({});
  // No frame has run since the last Play, so the first source is still busy and this call has to
  // take the other idle one.
  bench.generator->Play({});
  EXPECT_EQ(bench.generator->SoundCount(), 2);
  EXPECT_EQ(bench.Sounds().size(), 2u);
}

TEST(SoundGeneratorTest, ShotsFollowTheSoundManagersMasterAndEffectLevels) {
  struct Case {
    float masterDb, seDb, volume;
  };
  // Decibels become a factor of 10^(dB/20) on the template's 0.7: -6 gives 0.50119 and -20 gives
  // 0.1, hence 0.07. At -80 the formula gives 0.00007, which is within the tolerance of 0, so the
  // row holds with or without a hard cut to silence.
  const Case cases[] = {{0, 0, 0.7f}, {-6, 0, 0.7f * 0.50119f}, {0, -20, 0.07f}, {-80, 0, 0}};
  for (const Case& c : cases) {
    // At most one level per row is nonzero, so the sum names the row.
    SCOPED_TRACE(c.masterDb + c.seDb);
    // A new bench for each row keeps the pool empty, so the one sound found below was made under
    // this row's levels.
    SoundBench<game::SoundGeneratorBase> bench(Tone(0.25f));
    auto* manager = bench.world.CreateGameObject("Sound Manager")->AddComponent<Zorvane::SoundManager>();
    manager->ManualStart();
    manager->SetMasterVolume(c.masterDb);
    manager->SetSeVolume(c.seDb);
    bench.generator->Play({});
    ASSERT_EQ(bench.Sounds().size(), 1u);
    EXPECT_NEAR(bench.Sounds()[0]->AudioSource()->volume, c.volume, 1e-4f);
  }
  // Each bench's world has been destroyed by now and its manager with it. A stale Instance would
  // dangle and reach into later tests.
  EXPECT_EQ(Zorvane::SoundManager::Instance, nullptr);
}

// No frame runs in this test, so the return has to happen inside Play itself. Otherwise the second
// Play would find no idle source and the count would rise to 2.
TEST(SoundGeneratorTest, ASourceWithoutAClipReturnsAtOnce) {
  SoundBench<game::SoundGeneratorBase> bench(nullptr);
  bench.generator->Play({});
  EXPECT_EQ(bench.generator->SoundCount(), 1);
  EXPECT_EQ(bench.generator->IdleSoundCount(), 1);
  bench.generator->Play({});
  EXPECT_EQ(bench.generator->SoundCount(), 1) << "the returned source is taken again";
}

// The object has no AudioSource to copy, so Play raises its count but makes no pooled sound.
TEST(SoundGeneratorTest, AGeneratorWithoutASourceCountsItsPlaysAndStaysSilent) {
  engine::World world;
  auto* go = world.CreateGameObject("Weapon");
  auto* generator = go->AddComponent<game::SoundGenerator021>();
  generator->ManualStart(go->transform());
  generator->Play({});
  EXPECT_EQ(generator->PlayCount(), 1);
  EXPECT_EQ(generator->SoundCount(), 0);
}

TEST(SoundGenerator021Test, RandomPitchLandsInRangeAndAReusedSourceKeepsItsPitch) {
  // Several seeds give the range checks different draws. Seeding comes before the bench so that
  // each pass can be repeated from its traced seed.
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    engine::Random::InitState(seed);
    SoundBench<game::SoundGenerator021> bench(Tone(0.1f), 1.0f);
    EXPECT_FLOAT_EQ(bench.generator->minPitch, -0.2f);
    EXPECT_FLOAT_EQ(bench.generator->maxPitch, 0.5f);

    bench.generator->Play({});
    auto sounds = bench.Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    const float first = sounds[0]->AudioSource()->pitch;
    // The limits are the start pitch plus the two offsets: 1 - 0.2 = 0.8 and 1 + 0.5 = 1.5.
    EXPECT_GE(first, 0.8f);
    EXPECT_LE(first, 1.5f);
    EXPECT_FLOAT_EQ(bench.templateSource->pitch, first) << "drawn around the start pitch, onto the template";

    // Even slowed to a pitch of 0.8, the 0.1 s tone lasts 0.125 s, so it is over and idle by now.
    bench.RunSeconds(0.5f);
    ASSERT_EQ(bench.generator->IdleSoundCount(), 1);
    bench.generator->Play({});  // draws a new template pitch, reuses the source
    ASSERT_EQ(bench.Sounds().size(), 1u);
    EXPECT_FLOAT_EQ(sounds[0]->AudioSource()->pitch, first);
    // Adding offsets to the last draw would let the pitch wander: after 1.4, an offset of 0.5
    // would give 1.9.
    EXPECT_GE(bench.templateSource->pitch, 0.8f) << "from the start pitch, not the last drawn one";
    EXPECT_LE(bench.templateSource->pitch, 1.5f);

    // The reused source is still playing because no frame has passed, which forces a second one to
    // be made.
    bench.generator->Play({});  // a new source copies the latest draw
    auto after = bench.Sounds();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FLOAT_EQ(after[1]->AudioSource()->pitch, bench.templateSource->pitch);
  }
}

TEST(HitSoundTest, PlaysAtTheContactOnlyWhenAProjectileHits) {
  engine::World world;
  auto* target = world.CreateGameObject("Crate");
  target->AddComponent<engine::BoxCollider>();
  auto* source = target->AddComponent<engine::AudioSource>();
  source->playOnAwake = false;
  source->clip = Tone(0.2f);
  auto* generator = target->AddComponent<game::SoundGenerator021>();
  auto* hitSound = target->AddComponent<game::HitSound>();
  world.Frame(kFrame);  // starts the hit sound, which starts the generator

  auto* bullet = world.CreateGameObject("Bullet");
  auto* bulletCollider = bullet->AddComponent<engine::SphereCollider>();
  // This component is what sets the bullet apart from the stone, since both carry a sphere
  // collider.
  bullet->AddComponent<game::Projectile022>();
  auto* stone = world.CreateGameObject("Stone");
  auto* stoneCollider = stone->AddComponent<engine::SphereCollider>();

  // Builds the collision by hand and calls the handler directly, so no physics step is needed and
  // the contact point is known exactly. The collision is a local that ends with the call.
  auto hit = [&](engine::Collider* other) {
    engine::Collision c;
    c.collider = other;
    c.gameObject = other->gameObject();
    c.transform = other->transform();
    c.contacts.push_back({Vector3(0.5f, 0.2f, 0), Vector3(1, 0, 0)});
    hitSound->OnCollisionEnter(c);
  };
  // The stone goes first, so a count of 0 and then 1 shows which of the two hits played.
  hit(stoneCollider);
  EXPECT_EQ(generator->PlayCount(), 0);
  hit(bulletCollider);
  ASSERT_EQ(generator->PlayCount(), 1);
  auto* sound = target->GetComponentInChildren<game::PooledSound>();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->transform()->parent(), target->transform());
  EXPECT_EQ(sound->transform()->position(), Vector3(0.5f, 0.2f, 0));
}

// A decal template as a projectile hit makes it: a projector and the component.
template <class D>
struct DecalBench {
  engine::World world;
  // Three separate objects, so a test can tell by address which one was picked. They are members
  // so that they live as long as the bench.
  engine::Material red, green, blue;
  engine::GameObject* decal = nullptr;
  D* component = nullptr;
  engine::DecalProjector* projector = nullptr;

  // The materials are listed before any frame runs; the tests read the projector's choice only
  // after stepping the world.
  DecalBench() {
    decal = world.CreateGameObject("Decal");
    projector = decal->AddComponent<engine::DecalProjector>();
    component = decal->AddComponent<D>();
    component->materials = {&red, &green, &blue};
  }
};

TEST(BulletHoleDecalTest, ShowsForLifeTimeFadesOverFadeTimeThenGoesTheFrameAfter) {
  DecalBench<game::BulletHoleDecal> bench;
  // Steps of 1/8 s add up exactly: 8 frames reach lifeTime (1), the ninth
  // still counts life (the timer is not past it yet), then four fading frames.
  struct Frame {
    int frame;
    float fade;
  };
  // The fade takes four frames of 0.125 s, or 0.5 s, so each one removes a quarter. Frame 14 still
  // finds the hole, fully faded, and it goes on frame 15.
  const Frame frames[] = {{1, 1},     {8, 1},  {9, 1},  {10, 0.75f}, {11, 0.5f},
                          {12, 0.25f}, {13, 0}, {14, 0}};
  const float dt = 0.125f;
  int frame = 0;
  // The handle turns false once the object is destroyed, while the bench's raw pointers would
  // dangle. That is why it is asserted before the projector is read.
  engine::Handle<engine::GameObject> hole(bench.decal);
  // The frame counter carries on from row to row, so rows must be in rising order: going from row
  // 1 to row 8 steps seven frames.
  for (const Frame& f : frames) {
    while (frame < f.frame) {
      bench.world.Frame(dt);
      ++frame;
    }
    SCOPED_TRACE(f.frame);
    ASSERT_TRUE(hole) << "still there while fading";
    EXPECT_FLOAT_EQ(bench.projector->fadeFactor, f.fade);
    EXPECT_FLOAT_EQ(bench.projector->finalColor().a, f.fade);
  }
  bench.world.Frame(dt);
  EXPECT_FALSE(hole) << "destroyed on the first frame after the fade";
}

TEST(BulletHoleDecalTest, PicksEachListedMaterialAndNothingElse) {
  std::set<int> seen;
  // Seeded once, outside the loop. Seeding inside it would make each bench repeat the same pick.
  // Missing one of three materials in forty uniform draws has a chance of about 3 in ten million,
  // and the fixed seed makes the outcome repeatable.
  engine::Random::InitState(42);
  for (int i = 0; i < 40; ++i) {
    DecalBench<game::BulletHoleDecal> bench;
    bench.world.Frame(kFrame);
    const engine::Material* m = bench.projector->material.get();
    ASSERT_TRUE(m == &bench.red || m == &bench.green || m == &bench.blue);
    seen.insert(m == &bench.red ? 0 : m == &bench.green ? 1 : 2);
  }
  EXPECT_EQ(seen.size(), 3u) << "uniform over three: forty draws reach each";
}

TEST(BloodDecalTest, TakesAListedMaterialAndStays) {
  DecalBench<game::BloodDecal> bench;
  engine::Handle<engine::GameObject> blood(bench.decal);
  // Far longer than the 1.5 s a bullet hole takes to live and fade, so a blood decal that shared
  // that timing would be gone.
  for (int i = 0; i < 200; ++i) bench.world.Frame(kFrame);  // ten seconds
  ASSERT_TRUE(blood);
  const engine::Material* m = bench.projector->material.get();
  EXPECT_TRUE(m == &bench.red || m == &bench.green || m == &bench.blue);
  EXPECT_FLOAT_EQ(bench.projector->fadeFactor, 1);
}

TEST(EffectTemplatesTest, DecalTemplatesPickFromTheirMaterialsAndWeaponsPlayThroughPooledSounds) {
  struct Case {
    const char* path;
    std::function<const std::vector<engine::Handle<engine::Material>>*(const engine::GameObject*)> materials;
  };
  // The two decal components are separate types, so each row brings its own way to reach the list.
  // A null result means the component is absent from the template, and the assert below reports
  // the path.
  const Case cases[] = {
      {"Weapons/Effects/BulletHole",
       [](const engine::GameObject* go) {
         auto* d = go->GetComponent<game::BulletHoleDecal>();
         return d ? &d->materials : nullptr;
       }},
      {"Weapons/Effects/BloodDecal",
       [](const engine::GameObject* go) {
         auto* d = go->GetComponent<game::BloodDecal>();
         return d ? &d->materials : nullptr;
       }},
  };
  engine::LayerMask::LoadSettings();  // the projectiles name the game's layers
  for (const Case& c : cases) {
    const auto* tpl = engine::Resources::Load<engine::GameObject>(c.path);
    ASSERT_NE(tpl, nullptr) << c.path;
    EXPECT_NE(tpl->GetComponent<engine::DecalProjector>(), nullptr) << c.path;
    const auto* materials = c.materials(tpl);
    ASSERT_NE(materials, nullptr) << c.path;
    // With fewer than two materials there would be nothing to choose between.
    EXPECT_GE(materials->size(), 2u) << c.path;
    for (const auto& m : *materials) EXPECT_TRUE(m) << c.path;
  }

  // Made before Instantiate, which is passed no world of its own.
  engine::World world;
  const auto* pistol = engine::Resources::Load<game::WeaponBase019>("Weapons/Pistol_Pistol");
  ASSERT_NE(pistol, nullptr);
  auto* weapon = engine::Instantiate(pistol);
  weapon->ManualStart(game::WeaponData{});
  weapon->Aim({0, 0, 10});
  weapon->Fire({0, 0, 10});
  // Looked up right after Fire with no frame in between, so the sound must start within the shot
  // itself.
  auto* sound = weapon->GetComponentInChildren<game::PooledSound>();
  ASSERT_NE(sound, nullptr) << "the shot plays through a pooled source";
  EXPECT_EQ(sound->gameObject()->name(), "Sound");
  EXPECT_TRUE(sound->AudioSource()->isPlaying());
}

}  // namespace

// Shots that land are heard where they land: every physics bone of every
// enemy (a ding on the head) and the stage floor carry a hit sound.
TEST(EffectTemplatesTest, EnemyBonesAndTheFloorSoundWhenAShotLands) {
  engine::LayerMask::LoadSettings();
  // Returns the clip's name only if the object has the hit sound, the generator and a source whose
  // clip holds samples, and an empty string otherwise. One comparison with the expected name
  // therefore checks the whole chain.
  auto clipOf = [](const engine::GameObject* go) -> std::string {
    if (!go->GetComponent<game::HitSound>() || !go->GetComponent<game::SoundGenerator021>()) return "";
    auto* source = go->GetComponent<engine::AudioSource>();
    return source && source->clip && source->clip->frameCount() > 0 ? source->clip->name() : "";
  };
  for (const char* path : {"Enemies/EnemyRed", "Enemies/EnemyBlue", "Enemies/EnemyFat", "Enemies/EnemySelfDriven"}) {
    const auto* tpl = engine::Resources::Load<engine::GameObject>(path);
    ASSERT_NE(tpl, nullptr) << path;
    std::vector<engine::Rigidbody*> bones;
    // Inactive children are included, so a bone that starts switched off is checked as well.
    tpl->GetComponentsInChildren(bones, true);
    // Without this, a template with no bodies would skip the loop and pass unchecked.
    ASSERT_FALSE(bones.empty()) << path;
    for (const engine::Rigidbody* bone : bones) {
      const engine::GameObject* go = bone->gameObject();
      // The match is on the exact object name, so a renamed head bone would be expected to carry
      // the body sound.
      const bool head = go->name() == "Head";
      EXPECT_EQ(clipOf(go), head ? "Sounds/HeadShot_Ding.wav" : "Sounds/Hit_Body.wav") << path << " " << go->name();
    }
  }
  const auto* stage = engine::Resources::Load<engine::GameObject>("Objects/Stage");
  ASSERT_NE(stage, nullptr);
  const engine::Transform* floor = stage->transform()->Find("Ground Collider");
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(clipOf(floor->gameObject()), "Sounds/Hit_Wall.wav");
}
