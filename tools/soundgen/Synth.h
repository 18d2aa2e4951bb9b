#pragma once
// Small synthesis kit for the game's sounds: oscillators, envelopes, filters
// and a seeded noise source, all at one sample rate, all deterministic.
#include <cstdint>
#include <vector>

namespace soundgen {

constexpr int kRate = 22050;
constexpr float kPi = 3.14159265358979f;

using Buffer = std::vector<float>;

Buffer Silence(float seconds);
int Samples(float seconds);
float Midi(float note);  // note number to Hz (69 = A4 = 440)

// xorshift: the same seed gives the same noise on every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next();  // -1..1
 private:
  std::uint32_t state_;
};

// Exponential glide from a to b over `seconds`, then held.
float Glide(float a, float b, float t, float seconds);
// Attack then exponential decay to -60 dB over `decay` seconds.
float Hit(float t, float attack, float decay);

// Phase-accumulating oscillator; waves take a phase in 0..1.
struct Osc {
  double phase = 0;
  float Step(float hz) {
    phase += hz / kRate;
    phase -= static_cast<long long>(phase);
    return static_cast<float>(phase);
  }
};
float Sine(float phase);
float Saw(float phase);
float Square(float phase, float duty = 0.5f);
float Triangle(float phase);

// Chamberlin state-variable filter: low, band and high pass at once.
struct Svf {
  float low = 0, band = 0, high = 0;
  void Step(float in, float cutoffHz, float q);
};

struct OnePole {
  float y = 0;
  float Low(float in, float cutoffHz);
  float High(float in, float cutoffHz) { return in - Low(in, cutoffHz); }
};

// A sound of `seconds`, sample by sample from sample(t) with t in seconds.
template <class F>
Buffer Render(float seconds, F&& sample) {
  Buffer b = Silence(seconds);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = sample(static_cast<float>(i) / kRate);
  return b;
}

// Adds `src` into `dst` from sample `at`, scaled; wraps round when `wrap`.
void Mix(Buffer& dst, const Buffer& src, int at, float gain = 1.0f, bool wrap = false);
// Feedback echo, for the tails of big sounds.
void Echo(Buffer& b, float delaySeconds, float feedback, float mix);
void SoftClip(Buffer& b, float drive);
// Scales so the largest sample is `peak`; fades the last few ms to zero.
void Finish(Buffer& b, float peak, bool fadeEnd = true);

}  // namespace soundgen
