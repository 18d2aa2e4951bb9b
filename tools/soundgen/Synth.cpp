/*
 * Builds and shapes float sample buffers at the rate kRate. Waves and envelopes depend only on the
 * phase or time passed in, while the noise source and filters carry state between calls and so
 * need their samples in order. Mix, Echo, SoftClip and Finish rework whole buffers in place;
 * Finish sets the final level, so it belongs last.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

Buffer Silence(float seconds) { return Buffer(static_cast<std::size_t>(Samples(seconds)), 0.0f); }
int Samples(float seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
float Midi(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

float Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits divided by 2^23 give 0 to just under 2, shifted here to -1 to just under 1.
  return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
}

float Glide(float a, float b, float t, float seconds) {
  if (t >= seconds) return b;
  // Needs a and b non-zero with the same sign; halfway from 400 to 100 gives 200.
  return a * std::pow(b / a, t / seconds);
}

float Hit(float t, float attack, float decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  // 6.9078 is ln 1000, so the level reaches 0.001 decay seconds after the attack ends.
  return std::exp(-6.9078f * (t - attack) / decay);
}

float Sine(float p) { return std::sin(2.0f * kPi * p); }
float Saw(float p) { return 2.0f * p - 1.0f; }
float Square(float p, float duty) { return p < duty ? 1.0f : -1.0f; }
float Triangle(float p) { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; }

void Svf::Step(float in, float cutoffHz, float q) {
  // The cutoff is capped at 4410 Hz, which keeps f below about 1.18.
  float f = 2.0f * std::sin(kPi * std::min(cutoffHz, kRate * 0.2f) / kRate);
  float damp = 1.0f / std::max(q, 0.5f);
  low += f * band;
  high = in - low - damp * band;
  band += f * high;
}

float OnePole::Low(float in, float cutoffHz) {
  float a = 1.0f - std::exp(-2.0f * kPi * cutoffHz / kRate);
  y += a * (in - y);
  return y;
}

void Mix(Buffer& dst, const Buffer& src, int at, float gain, bool wrap) {
  const int n = static_cast<int>(dst.size());
  for (std::size_t i = 0; i < src.size(); ++i) {
    int j = at + static_cast<int>(i);
    if (wrap) {
      j %= n;
    } else if (j >= n) {
      break;
    }
    if (j >= 0) dst[static_cast<std::size_t>(j)] += src[i] * gain;
  }
}

void Echo(Buffer& b, float delaySeconds, float feedback, float mix) {
  const std::size_t d = static_cast<std::size_t>(Samples(delaySeconds));
  Buffer wet(b.size(), 0.0f);
  OnePole damp;
  // Reading back wet[i - d] makes echoes repeat, each pass duller through the low-pass; the tail
  // stops at the buffer's end.
  for (std::size_t i = d; i < b.size(); ++i) wet[i] = damp.Low(b[i - d] + wet[i - d] * feedback, 2500.0f);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] += wet[i] * mix;
}

void SoftClip(Buffer& b, float drive) {
  for (float& s : b) s = std::tanh(s * drive);
}

void Finish(Buffer& b, float peak, bool fadeEnd) {
  float m = 0;
  for (float s : b) m = std::max(m, std::fabs(s));
  if (m > 0) {
    for (float& s : b) s *= peak / m;
  }
  if (fadeEnd) {
    // Fades after scaling, over about 220 samples, with the very last one at exactly zero.
    std::size_t n = std::min<std::size_t>(b.size(), static_cast<std::size_t>(Samples(0.01f)));
    for (std::size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / n;
  }
}

}  // namespace soundgen
