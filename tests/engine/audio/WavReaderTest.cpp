// The WAV reader the browser build decodes with: encodings, chunk layouts,
// damaged files, and the committed sounds read the same as libsndfile reads them.
#include "engine/audio/detail/WavReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"

using engine::audio_detail::ReadWav;
using engine::audio_detail::WavData;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Low byte first, as WAV stores numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}
void PutAll(Bytes& b, const Bytes& more) {
  for (std::uint8_t x : more) b.push_back(x);
}

struct WavLayout {
  unsigned format = 1, channels = 1, rate = 8000, bits = 16;
  Bytes samples;
  Bytes extraChunk;          // placed before "fmt " when not empty (odd sizes get a pad byte)
  long dataSizeField = -1;   // what the data chunk claims; -1: its real size
  bool extensible = false;   // format 0xFFFE with `format` as the sub-format
};

WavLayout Layout(unsigned format, unsigned channels, unsigned bits, Bytes samples) {
  WavLayout s;
  s.format = format;
  s.channels = channels;
  s.bits = bits;
  s.samples = std::move(samples);
  return s;
}
// Works on its own copy, so a case table can build a variant inside one expression. The change is
// a plain function pointer, so the lambdas passed in cannot capture.
WavLayout With(WavLayout s, void (*change)(WavLayout&)) {
  change(s);
  return s;
}

// Without an extra chunk or the extensible form, the samples start at byte 44: 12 for the RIFF
// header, 8 + 16 for the format chunk, 8 for the data header. RefusesWhatItCannotReadSafely cuts
// and overwrites bytes by these positions, so a change of layout here must be carried over there.
Bytes MakeWav(const WavLayout& s) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, 0);  // readers need not trust it
  PutTag(b, "WAVE");
  if (!s.extraChunk.empty()) {
    PutTag(b, "LIST");
    Put32(b, static_cast<std::uint32_t>(s.extraChunk.size()));
    PutAll(b, s.extraChunk);
    // The pad byte is not counted in the size above: three bytes claim 3 and take up 4, so a
    // reader that skips only the claimed size lands one byte early.
    if (s.extraChunk.size() & 1) b.push_back(0);
  }
  PutTag(b, "fmt ");
  // 40 is the basic 16, plus 2 for the extension size and the 22 bytes of extension written below.
  Put32(b, s.extensible ? 40 : 16);
  Put16(b, s.extensible ? 0xFFFE : s.format);
  Put16(b, s.channels);
  Put32(b, s.rate);
  Put32(b, s.rate * s.channels * s.bits / 8);
  Put16(b, s.channels * s.bits / 8);
  Put16(b, s.bits);
  if (s.extensible) {
    Put16(b, 22);
    Put16(b, s.bits);
    Put32(b, 0);
    Put16(b, s.format);
    for (int i = 0; i < 14; ++i) b.push_back(0);  // the rest of the sub-format GUID
  }
  PutTag(b, "data");
  Put32(b, s.dataSizeField >= 0 ? static_cast<std::uint32_t>(s.dataSizeField)
                                : static_cast<std::uint32_t>(s.samples.size()));
  PutAll(b, s.samples);
  return b;
}

Bytes FloatBytes(std::initializer_list<float> values) {
  Bytes b;
  for (float f : values) {
    // Copies the bit pattern, not the value: 0.25f is 0x3E800000 and is stored as 00 00 80 3E.
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Put32(b, u);
  }
  return b;
}

TEST(WavReader, ReadsEachEncodingToTheSameScale) {
  struct Case {
    const char* what;
    WavLayout layout;
    std::vector<float> expected;
  };
  // Integers are divided by half their range, so the lowest value is -1 and the highest stays just
  // under 1. 8-bit is centred on 128: (192 - 128) / 128 = 0.5. The last row has five bytes for a
  // claimed 4000; a stereo frame takes four, so one frame is read and the fifth byte is dropped.
  const Case cases[] = {
      {"8-bit unsigned", Layout(1, 1, 8, {0, 128, 192, 255}), {-1.0f, 0.0f, 0.5f, 127.0f / 128.0f}},
      {"16-bit", Layout(1, 1, 16, {0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0xff, 0x7f}),
       {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
      {"24-bit, sign-extended", Layout(1, 1, 24, {0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x00, 0x00, 0x40}),
       {-1.0f, -1.0f / 8388608.0f, 0.5f}},
      {"32-bit integer", Layout(1, 1, 32, {0, 0, 0, 0x80, 0, 0, 0, 0x40}), {-1.0f, 0.5f}},
      {"32-bit float", Layout(3, 1, 32, FloatBytes({0.25f, -0.75f})), {0.25f, -0.75f}},
      {"extensible 16-bit", With(Layout(1, 1, 16, {0x00, 0x40}), [](WavLayout& s) { s.extensible = true; }), {0.5f}},
      {"extensible float", With(Layout(3, 1, 32, FloatBytes({-0.5f})), [](WavLayout& s) { s.extensible = true; }), {-0.5f}},
      {"odd chunk before fmt", With(Layout(1, 1, 16, {0x00, 0x40}), [](WavLayout& s) { s.extraChunk = {1, 2, 3}; }), {0.5f}},
      {"stereo, interleaved", Layout(1, 2, 16, {0x00, 0x40, 0x00, 0xc0}), {0.5f, -0.5f}},
      {"data shorter than it claims: whole frames only",
       With(Layout(1, 2, 16, {0x00, 0x40, 0x00, 0xc0, 0x00}), [](WavLayout& s) { s.dataSizeField = 4000; }),
       {0.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavData out;
    std::string error;
    ASSERT_TRUE(ReadWav(MakeWav(c.layout), out, error)) << error;
    EXPECT_EQ(out.channels, static_cast<int>(c.layout.channels));
    EXPECT_EQ(out.rate, 8000);
    // Exact comparison works because each expected value is a fraction with a power of two below
    // it, which a float holds without rounding.
    EXPECT_EQ(out.samples, c.expected);
  }
}

TEST(WavReader, RefusesWhatItCannotReadSafely) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* errorPart;
  };
  Bytes noData = MakeWav(Layout(1, 1, 16, {}));
  noData.resize(noData.size() - 8);  // drop the data chunk header
  Bytes shortFmt = MakeWav(Layout(1, 1, 16, {0, 0}));
  shortFmt.resize(12 + 8 + 10);  // the format chunk cut inside
  Bytes hugeChunk = MakeWav(With(Layout(1, 1, 16, {0, 0}), [](WavLayout& s) { s.extraChunk = {9}; }));
  // Bytes 12 to 15 hold the LIST tag and 16 to 19 its size. The format chunk lies behind it, so it
  // is never reached and the error is about the missing format. Added to a 32-bit offset of 20,
  // this size would wrap round to 19.
  hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = hugeChunk[19] = 0xff;  // LIST claims 4 GiB
  const Case cases[] = {
      {"empty", {}, "RIFF"},
      {"not a WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "RIFF"},
      {"no data chunk", noData, "no data"},
      {"format chunk cut short", shortFmt, "too short"},
      {"a chunk larger than the file", hugeChunk, "no format"},
      {"ADPCM", MakeWav(Layout(2, 1, 4, {0, 0})), "not supported"},
      {"12-bit", MakeWav(Layout(1, 1, 12, {0, 0})), "not supported"},
      {"64-bit float", MakeWav(Layout(3, 1, 64, Bytes(8, 0))), "not supported"},
      {"three channels", MakeWav(Layout(1, 3, 16, Bytes(6, 0))), "channels"},
      {"no channels", MakeWav(Layout(1, 0, 16, Bytes(2, 0))), "channels"},
      {"rate 0", MakeWav(With(Layout(1, 1, 16, {0, 0}), [](WavLayout& s) { s.rate = 0; })), "sample rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavData out;
    // Starts with a sample in it, so the last check shows that a refused read empties the output.
    out.samples = {1.0f};
    std::string error;
    EXPECT_FALSE(ReadWav(c.bytes, out, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_TRUE(out.samples.empty());
  }
}

TEST(WavReader, CommittedSoundsReadAsLibsndfileReadsThem) {
  namespace fs = std::filesystem;
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ZV_SOURCE_ASSETS_DIR) / "Sounds")) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavData ours;
    std::string error;
    ASSERT_TRUE(ReadWav(bytes, ours, error)) << error;
    // Without this, a clip decoded by an earlier test could be returned instead of reading the
    // file.
    engine::AudioClip::ClearCache();
    auto clip = engine::AudioClip::Load("Sounds/" + entry.path().filename().string());
    ASSERT_TRUE(clip);
    EXPECT_EQ(ours.channels, clip->channels());
    EXPECT_EQ(ours.rate, clip->frequency());
    EXPECT_EQ(ours.samples, clip->samples());
    ++files;
  }
  engine::AudioClip::ClearCache();
  // Keeps the test from passing when the folder holds no WAV file at all.
  EXPECT_GT(files, 0);
}

}  // namespace
