/*
 * Walks the chunks of a WAVE file held in memory, noting the format fields and where the sample
 * data lies, then checks them and converts the samples to floats. The checks wait until the walk
 * ends, so no sample is decoded before encoding, channels and rate are known to be usable. Numbers
 * are put together byte by byte from little-endian order, so the host's byte order and alignment
 * do not matter.
 */
#include "engine/audio/detail/WavReader.h"

#include <cstring>

namespace engine::audio_detail {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Integer samples are divided by half their range: at 16 bits, -32768 gives -1 and 32767 just
// under 1. Floats pass through as stored, without clamping.
float Sample(const std::uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    std::uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  switch (bits) {
    // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
      std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                        static_cast<std::uint32_t>(p[2]) << 16;
      // The left shift puts the 24-bit sign in bit 31 for the shift back to spread: 0x800000
      // becomes -8388608, so -1.
      return static_cast<float>(static_cast<std::int32_t>(u << 8) >> 8) / 8388608.0f;  // sign-extended
    }
    default: return static_cast<float>(static_cast<std::int32_t>(U32(p))) / 2147483648.0f;
  }
}

}  // namespace

bool ReadWav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error) {
  out = WavData{};
  const std::size_t n = bytes.size();
  const std::uint8_t* b = bytes.data();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    error = "it is not a RIFF/WAVE file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataBytes = 0;
  for (std::size_t pos = 12; pos + 8 <= n;) {
    std::uint32_t size = U32(b + pos + 4);
    const std::uint8_t* body = b + pos + 8;
    std::size_t available = n - (pos + 8);
    if (std::memcmp(b + pos, "fmt ", 4) == 0) {
      // The declared size may exceed what the file holds, so both are tested before offsets up to
      // 15 are read.
      if (size < 16 || available < 16) {
        error = "its format chunk is too short";
        return false;
      }
      format = U16(body);
      channels = U16(body + 2);
      rate = U32(body + 4);
      bits = U16(body + 14);
      if (format == 0xFFFE && size >= 26 && available >= 26) format = U16(body + 24);  // extensible: the sub-format
    } else if (std::memcmp(b + pos, "data", 4) == 0) {
      data = body;
      dataBytes = size < available ? size : available;
      // Stops here, so a format chunk placed after the data is not seen.
      break;
    }
    if (size > available) break;
    // A chunk of size 5 moves on by 8 + 5 + 1 = 14 bytes.
    pos += 8 + static_cast<std::size_t>(size) + (size & 1);  // chunks are padded to even sizes
  }
  if (!format) {
    error = "it has no format chunk";
    return false;
  }
  if (!data) {
    error = "it has no data chunk";
    return false;
  }
  bool isFloat = format == 3;
  if (!(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) && !(isFloat && bits == 32)) {
    error = "its encoding (format " + std::to_string(format) + ", " + std::to_string(bits) + " bits) is not supported";
    return false;
  }
  if (channels < 1 || channels > 2) {
    error = "it has " + std::to_string(channels) + " channels; mono or stereo only";
    return false;
  }
  if (rate == 0 || rate > 384000) {
    error = "its sample rate " + std::to_string(rate) + " is not usable";
    return false;
  }
  const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
  // The checks above keep the divisor from being zero. Division drops a partial frame: 10 bytes of
  // 16-bit stereo give 2 frames.
  const std::size_t frames = dataBytes / (bytesPerSample * static_cast<std::size_t>(channels));
  out.channels = channels;
  out.rate = static_cast<int>(rate);
  out.samples.resize(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = Sample(data + i * bytesPerSample, bits, isFloat);
  return true;
}

}  // namespace engine::audio_detail
