#pragma once
// The sound output and the game's decibel scale (0 dB full, -80 dB silence).

namespace engine {

enum class AudioOutput {
  None,      // headless: no device; sources still keep their state
  Device,    // the default output device; silent (one log line) when none opens
  Loopback,  // mixed into memory by RenderLoopback, for tests
};

// -80 dB and below give exactly 0; 0 dB and above give 1.
float DecibelToLinear(float decibels);
// 0 and below give -80 dB; 1 and above give 0 dB.
float LinearToDecibel(float linear);

class Audio {
 public:
  static constexpr float kSilenceDb = -80.0f;
  static constexpr int kMaxVoices = 32;
  static constexpr int kLoopbackRate = 44100;

  // Closes any open output first. False when the output did not open (the
  // game then runs as with None).
  static bool Open(AudioOutput mode);
  static void Close();
  // Closes and reopens the output; sources that were playing go on from
  // where they were (looping music keeps playing).
  static bool Reset();

  static AudioOutput mode();       // as asked for in Open
  static bool hasDevice();         // a mixer is running
  static bool loopbackAvailable(); // the loopback extension exists

  // Mixes frameCount stereo frames at kLoopbackRate into interleaved floats
  // (left, right). False, with silence written, unless the output is Loopback.
  static bool RenderLoopback(int frameCount, float* interleavedStereo);

  static void SetMasterVolume(float decibels);  // clamped to -80..0
  static float masterVolume();

  // Mixer voices in use (at most kMaxVoices).
  static int activeVoiceCount();
  // One-shots cut short to make room since Open.
  static int stolenVoiceCount();
};

}  // namespace engine
