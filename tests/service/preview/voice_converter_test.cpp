// AMR-NB to WAV and back on samples made by SoX (tests/fixtures/audio/make_voice_samples.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "CarvingTestSupport.h"
#include "ScanProbeRun.h"
#include "VoiceConverter.h"

namespace {

// Ends in a slash, so the tests append bare file names.
const std::string kAudio = std::string(MIRENDALE_FIXTURE_DIR) + "/audio/";

// The top byte is widened before its shift because a promoted int would shift into the sign bit.
// Nothing checks the range: at + 3 must lie inside the vector.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a converter opens it.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// dataAt must not exceed the file's size, or the unsigned subtraction wraps to a huge count. An
// odd last byte is dropped, and the copy takes the host's byte order, which has to be
// little-endian to match WAV.
std::vector<int16_t> Samples(const std::vector<uint8_t>& wav, size_t dataAt) {
  std::vector<int16_t> samples((wav.size() - dataAt) / 2);
  std::memcpy(samples.data(), wav.data() + dataAt, samples.size() * 2);
  return samples;
}

// Root mean square as a measure of loudness; no samples give 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// A 16-bit mono WAV of `samples` samples, with an extra chunk before "data" when asked.
std::vector<uint8_t> MonoWav(size_t samples, bool withData = true) {
  // The LIST chunk is in every result and pushes "data" from offset 36 to 48, so a reader has to
  // walk the chunks to find it; withData only decides whether "data" follows. The RIFF size stays
  // zero.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                              16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,
                              2,   0,   16,  0,   'L', 'I', 'S', 'T', 4,    0,    0,   0,   'a',  'b',  'c', 'd'};
  if (!withData) return wav;
  const uint32_t bytes = static_cast<uint32_t>(samples * 2);
  // The top size byte is fixed at 0, so the samples must take less than 16 MiB. For 400 samples
  // the size is 800, stored as 0x20, 0x03, 0, 0.
  const uint8_t header[] = {'d', 'a', 't', 'a', uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), 0};
  wav.insert(wav.end(), std::begin(header), std::end(header));
  for (size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(i * 0.2));
    wav.push_back(uint8_t(s));
    wav.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return wav;
}

TEST(VoiceConverter, AmrSampleDecodesIntoTheDocumentedWaveLayout) {
  ScratchFolder scratch;
  ASSERT_TRUE(VoiceConverter::ConvertAmrToWav(kAudio + "voice.amr", scratch / "out.wav"));
  const std::vector<uint8_t> wav = ReadWholeFile(scratch / "out.wav");
  // Past the 6-byte magic each frame takes 32 bytes and decodes to 160 samples of 2 bytes, hence
  // the 320 below.
  const size_t frames = (ReadWholeFile(kAudio + "voice.amr").size() - 6) / 32;  // 12.2 kbit/s frames
  ASSERT_EQ(wav.size(), kWAVEHeaderBytes + frames * 320);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: a 48-byte header less 8 is the 40. The format
  // chunk is 20 bytes long rather than 16, which puts "data" at 0x28.
  EXPECT_EQ(LE32(wav, 4), frames * 320 + 40);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(LE32(wav, 0x10), 20u);
  EXPECT_EQ(LE32(wav, 0x18), 8000u);
  EXPECT_EQ(LE32(wav, 0x1C), 16000u);
  EXPECT_EQ(std::string(wav.begin() + 0x28, wav.begin() + 0x2C), "data");
  EXPECT_EQ(LE32(wav, 0x2C), frames * 320);
  // The tone comes back: about as loud as the source.
  const double source = Rms(Samples(ReadWholeFile(kAudio + "voice.wav"), 44));
  // The codec is lossy, so loudness is compared within half to one and a half times the source,
  // not sample by sample.
  const double decoded = Rms(Samples(wav, kWAVEHeaderBytes));
  EXPECT_GT(decoded, source * 0.5);
  EXPECT_LT(decoded, source * 1.5);
}

TEST(VoiceConverter, WavSampleEncodesAndDecodesBack) {
  ScratchFolder scratch;
  ASSERT_TRUE(VoiceConverter::ConvertWavToAmr(kAudio + "voice.wav", scratch / "out.amr"));
  const std::vector<uint8_t> amr = ReadWholeFile(scratch / "out.amr");
  // 8000 samples: 50 frames of 32 bytes (mode 7) after the magic.
  ASSERT_EQ(amr.size(), 6u + 50 * 32);
  EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");
  // The frame type sits in bits 3 to 6 of a frame's first byte: 0x3C shifted right by 3 is 7.
  EXPECT_EQ((amr[6] >> 3) & 0x0F, 7);
  EXPECT_EQ(DecodeAMRFileToWAVEFile(scratch / "out.amr", scratch / "back.wav"), 50);
  const double source = Rms(Samples(ReadWholeFile(kAudio + "voice.wav"), 44));
  const double back = Rms(Samples(ReadWholeFile(scratch / "back.wav"), kWAVEHeaderBytes));
  EXPECT_GT(back, source * 0.5);
}

TEST(VoiceConverter, AmrHeadersAndFirstFrames) {
  const std::vector<uint8_t> sample = ReadWholeFile(kAudio + "voice.amr");
  const struct {
    // The comfort-noise case starts with 0x44, whose type bits give 8 instead of a speech mode,
    // and decoding stops with no frames. The last case cuts the sample after 6 + 96 bytes, exactly
    // three frames.
    const char* what;
    std::vector<uint8_t> bytes;
    int frames;
  } cases[] = {
      {"wide-band magic", {'#', '!', 'A', 'M', 'R', '-', 'W', 'B', '\n'}, 0},
      {"one byte changed", {'#', '!', 'A', 'm', 'R', '\n', 0x3C}, 0},
      {"too short", {'#', '!', 'A'}, 0},
      {"magic and nothing", {'#', '!', 'A', 'M', 'R', '\n'}, 1},
      {"comfort-noise first frame", {'#', '!', 'A', 'M', 'R', '\n', 0x44, 1, 2, 3, 4, 5}, 0},
      {"three frames", std::vector<uint8_t>(sample.begin(), sample.begin() + 6 + 3 * 32), 3},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    Write(scratch / "in.amr", c.bytes);
    EXPECT_EQ(DecodeAMRFileToWAVEFile(scratch / "in.amr", scratch / "out.wav"), c.frames) << c.what;
    if (c.frames == 3) {
      // Three frames of 320 bytes after the 48-byte header.
      EXPECT_EQ(ReadWholeFile(scratch / "out.wav").size(), 48u + 960);
    }
  }
  EXPECT_EQ(DecodeAMRFileToWAVEFile("/nonexistent/in.amr", "/nonexistent/out.wav"), 0);
}

// A frame takes 160 samples and a partial one is dropped: 400 samples make 2 frames with 80 left
// over, and 159 make none. Input without a data chunk or a full header counts 0 as well.
TEST(VoiceConverter, WavFramesCountWholeFramesAfterTheDataChunk) {
  const struct {
    const char* what;
    std::vector<uint8_t> wav;
    int frames;
  } cases[] = {
      {"400 samples", MonoWav(400), 2},
      {"159 samples", MonoWav(159), 0},
      {"no data chunk", MonoWav(0, false), 0},
      {"not even a header", {'R', 'I'}, 0},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    Write(scratch / "in.wav", c.wav);
    EXPECT_EQ(EncodeWAVEFileToAMRFile(scratch / "in.wav", scratch / "out.amr", 1, 16), c.frames) << c.what;
  }
}

// at() throws on a missing key, so a renamed setting fails the test.
TEST(VoiceConverter, RecorderSettingsAreMono16BitAt8000) {
  const auto settings = VoiceConverter::GetAudioRecorderSettingDict();
  EXPECT_EQ(settings.at("AVSampleRateKey"), 8000.0);
  EXPECT_EQ(settings.at("AVLinearPCMBitDepthKey"), 16);
  EXPECT_EQ(settings.at("AVNumberOfChannelsKey"), 1);
}

}  // namespace
