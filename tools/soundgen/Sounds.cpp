// The game's sounds. Every sound has its own fixed seed.
#include "Sounds.h"

#include <cmath>

namespace soundgen {
namespace {

// Ceilings handed to Finish as the last step of a sound. Quieter sounds scale kEffectPeak, as
// ButtonClick does with 0.6 to get 0.534, so changing it moves all the one-shot sounds together
// and leaves the two loops alone.
constexpr float kEffectPeak = 0.89f;  // -1 dBFS
constexpr float kMusicPeak = 0.8f;

// ---- gunshots ------------------------------------------------------------------

struct ShotShape {
  // Callers fill this struct by position in braces, so inserting or reordering a field shifts the
  // meaning of the numbers in every weapon below. Times are in seconds and frequencies in Hz.
  float seconds;
  float crackHz, crackDecay;      // the sharp front: high band noise
  float bodyHz, bodyDecay;        // the blast: low-passed noise
  float thumpFrom, thumpTo, thumpDecay;  // the punch: a falling sine
  float tailDecay, tailLevel;     // the room
  float drive;
};

// Sums four layers, each with its own envelope: band noise, low-passed noise, a falling sine and a
// longer noise tail. The result is not yet levelled, so callers can add echo or more layers before
// they call Finish. The same shape and seed are meant to give the same shot again.
Buffer Shot(const ShotShape& s, std::uint32_t seed) {
  Buffer b = Silence(s.seconds);
  Noise noise(seed);
  Svf crack, body, tail;
  Osc thump;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // One noise value per sample feeds all three filters, so the crack, body and tail are shaped
    // from the same burst. Drawing a value per filter would change the sound of every weapon.
    float n = noise.Next();
    crack.Step(n, s.crackHz, 1.2f);
    // The blast darkens as it fades: its cutoff heads for 40% of bodyHz over twice the body decay.
    // For the pistol that is 2200 Hz down to 880 Hz, with a glide time of 0.16 s.
    body.Step(n, Glide(s.bodyHz, s.bodyHz * 0.4f, t, s.bodyDecay * 2), 0.8f);
    tail.Step(n, 900.0f, 0.7f);
    float v = crack.band * 1.4f * Hit(t, 0.0005f, s.crackDecay);
    v += body.low * 1.6f * Hit(t, 0.001f, s.bodyDecay);
    v += 0.9f * Sine(thump.Step(Glide(s.thumpFrom, s.thumpTo, t, s.thumpDecay))) * Hit(t, 0.002f, s.thumpDecay);
    v += tail.low * s.tailLevel * Hit(t, 0.01f, s.tailDecay);
    b[i] = v;
  }
  // Drive comes after the layers are summed, so they distort together. Anything a caller adds
  // later, such as the zap in ChargeRelease, stays outside this clipping.
  SoftClip(b, s.drive);
  return b;
}

Buffer Pistol() { Buffer b = Shot({0.4f, 3200, 0.03f, 2200, 0.08f, 190, 70, 0.08f, 0.3f, 0.5f, 2.0f}, 101); Finish(b, kEffectPeak); return b; }
Buffer Uzi() { Buffer b = Shot({0.18f, 4500, 0.02f, 2800, 0.05f, 260, 110, 0.04f, 0.12f, 0.35f, 2.2f}, 102); Finish(b, kEffectPeak); return b; }
Buffer Ak() { Buffer b = Shot({0.5f, 2600, 0.035f, 1500, 0.11f, 150, 55, 0.1f, 0.35f, 0.6f, 2.6f}, 103); Finish(b, kEffectPeak); return b; }
Buffer Shotgun() {
  Buffer b = Shot({0.85f, 2000, 0.05f, 900, 0.2f, 110, 40, 0.2f, 0.55f, 0.8f, 3.0f}, 104);
  // The echo has to come before Finish, so that the final level takes the repeats into account.
  Echo(b, 0.09f, 0.3f, 0.25f);
  Finish(b, kEffectPeak);
  return b;
}
Buffer Sniper() {
  Buffer b = Shot({1.4f, 5200, 0.025f, 1700, 0.1f, 130, 45, 0.14f, 0.9f, 0.45f, 2.8f}, 105);
  Echo(b, 0.21f, 0.4f, 0.45f);
  Finish(b, kEffectPeak);
  return b;
}
Buffer Burst() {
  Buffer b = Silence(0.55f);
  for (int k = 0; k < 3; ++k) {
    // Each round is a little brighter and has its own seed, so the three don't sound like one
    // sample repeated: crackHz runs 3000, 3200, 3400 and the seeds 106, 107, 108.
    Buffer one = Shot({0.3f, 3000 + 200.0f * k, 0.025f, 1900, 0.06f, 170, 70, 0.06f, 0.2f, 0.4f, 2.4f},
                      106 + static_cast<std::uint32_t>(k));
    // Rounds start at 0, 0.08 and 0.16 s with gains 1.0, 0.92 and 0.84. Each lasts 0.3 s, so they
    // overlap, and the last ends at 0.46 s, inside the 0.55 s buffer.
    Mix(b, one, Samples(0.08f * k), 1.0f - 0.08f * k);
  }
  Finish(b, kEffectPeak);
  return b;
}

// Charge rifle: a rising hum that gets faster and brighter...
Buffer ChargeUp() {
  Buffer b = Silence(0.9f);
  Osc a, c, trem;
  Svf f;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float hz = Glide(160, 880, t, 0.85f);
    // The second saw runs 0.7% sharp, so the pair beats slowly, and the beating quickens as the
    // pitch climbs.
    float w = 0.5f * Saw(a.Step(hz)) + 0.5f * Saw(c.Step(hz * 1.007f));
    f.Step(w, 400 + 3000 * t, 2.5f);
    // The tremolo swings the level between 0.5 and 1.0, and its rate climbs from 6 Hz to 33 Hz by
    // the end.
    float tremolo = 0.75f + 0.25f * Sine(trem.Step(6 + 30 * t));
    // The level builds over 0.7 s, then drops to zero in the last 0.04 s so the cut doesn't click:
    // at 0.88 s the factor is 0.5. The 0.9 here is the buffer length, so change both together.
    float env = std::min(1.0f, t / 0.7f) * (t > 0.86f ? std::max(0.0f, (0.9f - t) / 0.04f) : 1.0f);
    b[i] = f.low * tremolo * env * (0.4f + 0.6f * t);
  }
  Finish(b, kEffectPeak * 0.8f);
  return b;
}

// ...and its release: a falling zap over a shot.
Buffer ChargeRelease() {
  Buffer b = Shot({0.65f, 3800, 0.03f, 2000, 0.07f, 220, 60, 0.12f, 0.3f, 0.4f, 2.0f}, 111);
  Osc zap, ring;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // The zap and the steady 660 Hz ring are added to the finished shot layers, which is why
    // Finish waits until after this loop.
    b[i] += 0.45f * Square(zap.Step(Glide(1400, 140, t, 0.28f)), 0.3f) * Hit(t, 0.001f, 0.3f);
    b[i] += 0.25f * Sine(ring.Step(660)) * Hit(t, 0.005f, 0.5f);
  }
  Finish(b, kEffectPeak);
  return b;
}

// RPG: a thump, then a whoosh whose band rises as the rocket leaves.
Buffer Rpg() {
  Buffer b = Shot({1.1f, 1800, 0.04f, 800, 0.12f, 100, 40, 0.15f, 0.3f, 0.3f, 2.0f}, 121);
  // A different seed from the shot's 121 keeps the whoosh from following the same noise as the
  // blast beneath it.
  Noise noise(122);
  Svf whoosh;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    whoosh.Step(noise.Next(), Glide(350, 2600, t, 0.9f), 3.0f);
    // The ramp delays the whoosh until the thump has spoken. The envelope tops out near 0.74 at
    // 0.12 s, then decays to about 0.06 by the end.
    float env = std::min(1.0f, t / 0.12f) * std::exp(-2.5f * t);
    b[i] += whoosh.band * 1.2f * env;
  }
  Finish(b, kEffectPeak);
  return b;
}

Buffer Explosion() {
  Buffer b = Silence(1.9f);
  Noise noise(131);
  Svf rumble, crack;
  Osc sub;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    float n = noise.Next();
    rumble.Step(n, Glide(900, 120, t, 1.2f), 0.7f);
    crack.Step(n, 2500, 1.0f);
    float v = rumble.low * 2.2f * Hit(t, 0.004f, 1.5f);
    v += crack.band * 1.2f * Hit(t, 0.001f, 0.08f);
    v += 1.0f * Sine(sub.Step(Glide(75, 28, t, 0.6f))) * Hit(t, 0.003f, 0.7f);
    // Debris: sparse clicks that thin out.
    if (noise.Next() > 0.9985f - 0.002f * std::exp(-3 * t)) v += 0.6f * noise.Next() * std::exp(-2 * t);
    b[i] = v;
  }
  Echo(b, 0.15f, 0.35f, 0.3f);
  SoftClip(b, 1.8f);
  Finish(b, kEffectPeak);
  return b;
}

// ---- hits --------------------------------------------------------------------------

Buffer HitBody() {
  Noise noise(141);
  Svf squelch;
  OnePole lp;
  Osc thud;
  // The lambda is called with the time of each sample, while the noise, filters and oscillator
  // live outside it and are captured by reference. Declaring them inside would restart them on
  // every sample.
  Buffer b = Render(0.28f, [&](float t) {
    float n = noise.Next();
    squelch.Step(n, Glide(1100, 500, t, 0.1f), 3.0f);
    return 0.9f * Sine(thud.Step(Glide(150, 65, t, 0.08f))) * Hit(t, 0.002f, 0.12f) +
           1.5f * lp.Low(n, 700) * Hit(t, 0.001f, 0.05f) + 0.5f * squelch.band * Hit(t, 0.01f, 0.12f);
  });
  Finish(b, kEffectPeak);
  return b;
}

// A struck bar: inharmonic partials that die at their own rates.
Buffer HitMetal() {
  // The three tables are read by the same index. At a base of 640 Hz the partials fall at 640,
  // 1766, 3456 and 5715 Hz, and the higher ones are quieter and die sooner.
  const float ratios[] = {1.0f, 2.76f, 5.40f, 8.93f};
  const float decays[] = {0.6f, 0.35f, 0.2f, 0.1f};
  const float levels[] = {0.5f, 0.35f, 0.22f, 0.12f};
  Osc partial[4];
  Noise noise(151);
  OnePole hp;
  Buffer b = Render(0.7f, [&](float t) {
    float v = 0.8f * hp.High(noise.Next(), 3000) * Hit(t, 0.0005f, 0.015f);
    for (int k = 0; k < 4; ++k) v += levels[k] * Sine(partial[k].Step(640 * ratios[k])) * Hit(t, 0.001f, decays[k]);
    return v;
  });
  Finish(b, kEffectPeak * 0.9f);
  return b;
}

Buffer HitWall() {
  Noise noise(161);
  Svf chip;
  OnePole debris;
  Osc thud;
  Buffer b = Render(0.35f, [&](float t) {
    float n = noise.Next();
    chip.Step(n, 1400, 1.5f);
    // A very short band-passed chip gives the impact, and the low-passed noise outlasts it as
    // falling debris, with a decay of 0.18 s against 0.04 s.
    return 1.2f * chip.band * Hit(t, 0.0005f, 0.04f) + 1.4f * debris.Low(n, 450) * Hit(t, 0.004f, 0.18f) +
           0.5f * Sine(thud.Step(115)) * Hit(t, 0.001f, 0.06f);
  });
  Finish(b, kEffectPeak * 0.9f);
  return b;
}

// Head shot: a bright bell, two strikes a fifth apart.
Buffer HeadShotDing() {
  Buffer b = Silence(1.0f);
  const float ratios[] = {1.0f, 2.0f, 3.0f, 4.16f};
  const float levels[] = {0.6f, 0.25f, 0.12f, 0.06f};
  for (int strike = 0; strike < 2; ++strike) {
    // Each strike is rendered into its own buffer with fresh oscillators, then mixed in, so the
    // first bell keeps ringing under the second.
    Buffer one = Silence(0.95f);
    Osc p[4];
    float base = strike == 0 ? Midi(88) : Midi(95);  // E6 then B6
    for (std::size_t i = 0; i < one.size(); ++i) {
      float t = static_cast<float>(i) / kRate;
      // Higher partials fade faster: the decay is 0.8, 0.4, 0.27 and 0.2 s for k from 0 to 3. The
      // 4.16 ratio is off the harmonic series, which adds the metallic edge.
      for (int k = 0; k < 4; ++k) one[i] += levels[k] * Sine(p[k].Step(base * ratios[k])) * Hit(t, 0.002f, 0.8f / (k + 1));
    }
    Mix(b, one, Samples(0.07f * strike), strike == 0 ? 0.8f : 1.0f);
  }
  Finish(b, kEffectPeak * 0.85f);
  return b;
}

// Enemy death: a falling, closing "wah" groan.
Buffer EnemyDeath() {
  Buffer b = Silence(0.9f);
  Osc o1, o2, vib;
  Svf f;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // A 7 Hz vibrato of 3% either way wavers the falling pitch. The square in the next step runs
    // an octave below the saw for weight.
    float hz = Glide(330, 85, t, 0.75f) * (1.0f + 0.03f * Sine(vib.Step(7)));
    f.Step(0.5f * Saw(o1.Step(hz)) + 0.5f * Square(o2.Step(hz * 0.5f), 0.4f), Glide(2400, 300, t, 0.8f), 4.0f);
    float env = std::min(1.0f, t / 0.02f) * (t > 0.6f ? std::max(0.0f, (0.9f - t) / 0.3f) : 1.0f);
    b[i] = f.low * env;
  }
  Finish(b, kEffectPeak * 0.85f);
  return b;
}

// ---- interface ---------------------------------------------------------------------

Buffer Coin() {
  Buffer b = Silence(0.45f);
  Osc o;
  OnePole lp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    bool second = t >= 0.07f;
    float hz = second ? Midi(88) : Midi(83);  // B5 then E6
    // The first note rises in 2 ms and holds at full level until 0.07 s; the second gets a struck
    // envelope timed from its own start. One oscillator plays both notes, without restarting at
    // the change.
    float env = second ? Hit(t - 0.07f, 0.002f, 0.35f) : std::min(1.0f, t / 0.002f);
    b[i] = lp.Low(Square(o.Step(hz), 0.5f), 5000) * env * 0.5f;
  }
  Finish(b, kEffectPeak * 0.7f);
  return b;
}

Buffer ButtonClick() {
  Noise noise(171);
  OnePole hp;
  Osc a, c;
  Buffer b = Render(0.07f, [&](float t) {
    return 0.6f * hp.High(noise.Next(), 4000) * Hit(t, 0.0002f, 0.004f) +
           0.6f * Sine(a.Step(1850)) * Hit(t, 0.0005f, 0.025f) + 0.4f * Sine(c.Step(920)) * Hit(t, 0.001f, 0.04f);
  });
  Finish(b, kEffectPeak * 0.6f);
  return b;
}

// A brassy note: detuned saws through a filter that opens on the attack.
Buffer Brass(float hz, float seconds, float release = 0.15f) {
  Buffer b = Silence(seconds + release);
  Osc a, c, vib;
  Svf f;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // Vibrato waits until 0.25 s, and its oscillator isn't stepped before then. The 0.15 s run
    // notes in the fanfare end too soon to have any.
    float v = 1.0f + (t > 0.25f ? 0.006f * Sine(vib.Step(5.5f)) : 0.0f);
    float env = std::min(1.0f, t / 0.02f) * (t > seconds ? std::max(0.0f, 1.0f - (t - seconds) / release) : 1.0f);
    f.Step(0.5f * Saw(a.Step(hz * v)) + 0.5f * Saw(c.Step(hz * v * 1.004f)), 600 + 2600 * Hit(t, 0.03f, 0.5f), 1.2f);
    b[i] = f.low * env;
  }
  return b;
}

Buffer Kick(float seconds = 0.3f) {
  Osc o;
  return Render(seconds, [&](float t) { return Sine(o.Step(Glide(130, 45, t, 0.12f))) * Hit(t, 0.002f, 0.25f); });
}

Buffer Cymbal(std::uint32_t seed, float seconds, float decay) {
  Noise noise(seed);
  OnePole hp;
  return Render(seconds, [&](float t) { return hp.High(noise.Next(), 5000) * Hit(t, 0.002f, decay); });
}

Buffer RewardFanfare() {
  Buffer b = Silence(2.4f);
  const float run[] = {60, 64, 67};  // C5 E5 G5, then the chord
  // Each run note lasts 0.15 s but the next starts after 0.13 s, so they join smoothly. The last
  // ends at 0.41 s, just before the chord, kick and cymbal land together at 0.42 s.
  for (int k = 0; k < 3; ++k) Mix(b, Brass(Midi(run[k]), 0.1f, 0.05f), Samples(0.13f * k), 0.8f);
  const float chord[] = {60, 64, 67, 72};
  for (float n : chord) Mix(b, Brass(Midi(n), 1.3f, 0.5f), Samples(0.42f), 0.45f);
  Mix(b, Kick(0.5f), Samples(0.42f), 0.9f);
  Mix(b, Cymbal(181, 1.6f, 1.4f), Samples(0.42f), 0.35f);
  Finish(b, kEffectPeak);
  return b;
}

Buffer Lead(float hz, float seconds, float duty = 0.25f) {
  Buffer b = Silence(seconds + 0.08f);
  Osc o;
  OnePole lp;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // The level settles from 1.0 towards 0.7 while the note is held, then fades out after it. The
    // 0.08 s fade matches the extra length given to the buffer above, so the two must change
    // together.
    float env = std::min(1.0f, t / 0.005f) * (t > seconds ? std::max(0.0f, 1.0f - (t - seconds) / 0.08f) : 1.0f) *
                (0.7f + 0.3f * Hit(t, 0.001f, 0.3f));
    b[i] = lp.Low(Square(o.Step(hz), duty), 4500) * env;
  }
  return b;
}

Buffer Pluck(float hz, float seconds, float decay) {
  Buffer b = Silence(seconds);
  Osc o, s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    float t = static_cast<float>(i) / kRate;
    // Unlike Lead, this note fits wholly inside its given length: the last 20 ms fade to zero, so
    // a slow decay can be cut off without a click.
    float release = t > seconds - 0.02f ? std::max(0.0f, (seconds - t) / 0.02f) : 1.0f;
    b[i] = (0.7f * Triangle(o.Step(hz)) + 0.3f * Sine(s.Step(hz * 2))) * Hit(t, 0.003f, decay) * release;
  }
  return b;
}

Buffer LevelClear() {
  Buffer b = Silence(2.6f);
  const float beat = 0.2f;  // eighths at 150 bpm
  struct N { float at, len, note; };
  const N tune[] = {{0, 1, 67}, {1, 1, 72}, {2, 1, 76}, {3, 2, 79}, {5, 1, 76}, {6, 6, 79}};
  // Notes sound for 90% of their slot plus Lead's 0.08 s fade. A one-beat note lasts 0.18 + 0.08 =
  // 0.26 s against a 0.2 s step, so the fade runs under the next note.
  for (const N& n : tune) Mix(b, Lead(Midi(n.note), n.len * beat * 0.9f), Samples(n.at * beat), 0.35f);
  const N bass[] = {{0, 3, 48}, {3, 3, 43}, {6, 6, 48}};
  for (const N& n : bass) Mix(b, Pluck(Midi(n.note), n.len * beat, 0.6f), Samples(n.at * beat), 0.6f);
  Buffer ding = HeadShotDing();
  // The bell lands with the final long note, at 1.2 s. It has already been through Finish, so 0.35
  // scales a levelled sound.
  Mix(b, ding, Samples(6 * beat), 0.35f);
  Finish(b, kEffectPeak);
  return b;
}

// ---- music loops -------------------------------------------------------------------
// Notes that run past the end wrap round to the start, so each loop is seamless.

struct Note { float beat, beats, note; };

Buffer Snare(std::uint32_t seed) {
  Noise noise(seed);
  Svf f;
  Osc o;
  return Render(0.2f, [&](float t) {
    f.Step(noise.Next(), 2200, 0.8f);
    return f.band * 1.3f * Hit(t, 0.001f, 0.14f) + 0.5f * Sine(o.Step(190)) * Hit(t, 0.001f, 0.06f);
  });
}

// The notes array must hold at least count entries. Lengths under 0.3 s never reach full level,
// because the fades in and out take 0.15 s each.
Buffer Pad(const float* notes, int count, float seconds) {
  Buffer b = Silence(seconds);
  for (int k = 0; k < count; ++k) {
    Osc a, c;
    OnePole lp;
    float hz = Midi(notes[k]);
    for (std::size_t i = 0; i < b.size(); ++i) {
      float t = static_cast<float>(i) / kRate;
      float env = std::min(1.0f, t / 0.15f) * std::min(1.0f, (seconds - t) / 0.15f);
      // Dividing by count keeps the level about the same however many notes the chord has.
      b[i] += lp.Low(0.5f * Saw(a.Step(hz)) + 0.5f * Saw(c.Step(hz * 1.005f)), 1100) * env / count;
    }
  }
  return b;
}

// Upbeat loop for play: A minor, 120 bpm, 8 bars, bass, pad, lead, drums.
Buffer MusicMain() {
  const float beat = 0.5f;
  // The buffer must be exactly 32 beats, here 16 s, since this length is the wrap point. The last
  // lead note starts at 15.5 s and lasts 0.505 s, so its final 5 ms land at the start.
  Buffer b = Silence(32 * beat);
  const float roots[] = {45, 41, 48, 43, 45, 41, 43, 40};  // Am F C G Am F G E
  const float chords[8][3] = {{69, 72, 76}, {65, 69, 72}, {67, 72, 76}, {67, 71, 74},
                              {69, 72, 76}, {65, 69, 72}, {67, 71, 74}, {68, 71, 76}};
  for (int bar = 0; bar < 8; ++bar) {
    float start = bar * 4.0f;
    Mix(b, Pad(chords[bar], 3, 4 * beat), Samples(start * beat), 0.22f, true);
    // Semitones above the bar's root: 12 is the octave and 7 the fifth, so one pattern follows
    // every chord. Each pluck lasts 0.25 s, exactly one eighth, so neighbours don't overlap.
    const float pattern[] = {0, 0, 12, 0, 0, 7, 12, 7};
    for (int e = 0; e < 8; ++e) {
      Mix(b, Pluck(Midi(roots[bar] + pattern[e]), beat * 0.5f, 0.25f), Samples((start + e * 0.5f) * beat), 0.5f,
          true);
    }
    for (int q = 0; q < 4; ++q) {
      if (q % 2 == 0) Mix(b, Kick(), Samples((start + q) * beat), 0.6f, true);
      // Each drum hit gets its own seed so repeats differ slightly. Snares use 201 to 231 and
      // cymbals 300 to 363, so the ranges don't meet; more bars would need the gap checked.
      if (q % 2 == 1) Mix(b, Snare(200 + static_cast<std::uint32_t>(bar * 4 + q)), Samples((start + q) * beat), 0.35f, true);
    }
    for (int e = 0; e < 8; ++e) {
      Mix(b, Cymbal(300 + static_cast<std::uint32_t>(bar * 8 + e), 0.06f, 0.04f), Samples((start + e * 0.5f) * beat),
          e % 2 ? 0.12f : 0.2f, true);
    }
  }
  const Note tune[] = {
      {0, 1, 76}, {1, 0.5f, 74}, {1.5f, 0.5f, 72}, {2, 1, 74}, {3, 1, 76},
      {4, 1.5f, 77}, {5.5f, 0.5f, 76}, {6, 2, 72},
      {8, 1, 72}, {9, 0.5f, 74}, {9.5f, 0.5f, 76}, {10, 1, 79}, {11, 1, 76},
      {12, 1, 74}, {13, 1, 71}, {14, 2, 67},
      {16, 1, 76}, {17, 0.5f, 74}, {17.5f, 0.5f, 72}, {18, 1, 74}, {19, 1, 76},
      {20, 1.5f, 77}, {21.5f, 0.5f, 76}, {22, 1, 74}, {23, 1, 72},
      {24, 1, 74}, {25, 1, 76}, {26, 1, 74}, {27, 1, 71},
      {28, 2, 68}, {30, 1, 71}, {31, 1, 74}};
  for (const Note& n : tune) Mix(b, Lead(Midi(n.note), n.beats * beat * 0.85f), Samples(n.beat * beat), 0.22f, true);
  Finish(b, kMusicPeak, false);
  return b;
}

// Calm loop for menus: C major bells over a soft bass, 96 bpm, 4 bars.
Buffer MusicMenu() {
  const float beat = 60.0f / 96.0f;
  Buffer b = Silence(16 * beat);
  const float roots[] = {36, 45, 41, 43};  // C Am F G
  const float arps[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
  for (int bar = 0; bar < 4; ++bar) {
    float start = bar * 4.0f;
    Mix(b, Pluck(Midi(roots[bar]), 4 * beat, 2.5f), Samples(start * beat), 0.6f, true);
    for (int e = 0; e < 8; ++e) {
      // The index runs up the four notes and back down: 0 1 2 3 3 2 1 0. Adding 12 lifts the bells
      // an octave, so the first bar plays 72 76 79 84 84 79 76 72.
      float note = arps[bar][e < 4 ? e : 7 - e] + 12;
      Buffer bell = Silence(1.2f);
      Osc p1, p2;
      for (std::size_t i = 0; i < bell.size(); ++i) {
        float t = static_cast<float>(i) / kRate;
        bell[i] = (0.8f * Sine(p1.Step(Midi(note))) + 0.2f * Sine(p2.Step(Midi(note) * 3.0f))) * Hit(t, 0.004f, 1.1f);
      }
      // Bells ring for 1.2 s but start every 0.3125 s, so they overlap. The last starts at 9.6875
      // s in a 10 s loop, and wrapping carries its remaining 0.89 s or so into the first bar.
      Mix(b, bell, Samples((start + e * 0.5f) * beat), 0.18f, true);
    }
    // Only the first three notes are used, because the fourth repeats the first an octave higher.
    Mix(b, Pad(arps[bar], 3, 4 * beat), Samples(start * beat), 0.12f, true);
  }
  Finish(b, kMusicPeak, false);
  return b;
}

}  // namespace

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid until the program shuts down. Entries hold the functions themselves, so building the list
// renders no audio. The flag is true just for the two loops; a new sound needs an entry here to be
// found.
const std::vector<Sound>& AllSounds() {
  static const std::vector<Sound> sounds = {
      {"Shot_Pistol", false, Pistol},     {"Shot_UZI", false, Uzi},
      {"Shot_AK", false, Ak},             {"Shot_Shotgun", false, Shotgun},
      {"Shot_Sniper", false, Sniper},     {"Shot_Burst", false, Burst},
      {"Charge_Up", false, ChargeUp},     {"Shot_Charge", false, ChargeRelease},
      {"Shot_RPG", false, Rpg},           {"Explosion", false, Explosion},
      {"Hit_Body", false, HitBody},       {"Hit_Metal", false, HitMetal},
      {"Hit_Wall", false, HitWall},       {"HeadShot_Ding", false, HeadShotDing},
      {"Enemy_Death", false, EnemyDeath}, {"Coin", false, Coin},
      {"Button_Click", false, ButtonClick}, {"Reward_Fanfare", false, RewardFanfare},
      {"Level_Clear", false, LevelClear}, {"Music_Main", true, MusicMain},
      {"Music_Menu", true, MusicMenu},
  };
  return sounds;
}

}  // namespace soundgen
