/*
 * Converts speech between AMR-NB and WAV files, frame by frame, each frame being 160 samples.
 * Decoding checks the magic, takes the frame length from the first frame and looks for later
 * frames by that same leading byte, then rewrites the WAV header once the count is known. Encoding
 * walks the WAV chunks to the samples and feeds the encoder whole frames until a read comes up
 * short. The frame count is also the result: VoiceConverter treats 0 as failure.
 */
#include "VoiceConverter.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ServiceLog.h"

namespace {

constexpr char kAMRMagic[] = "#!AMR\n";
constexpr size_t kAMRMagicBytes = 6;
constexpr int kMaxFrameBytes = 32;
constexpr int kBitRates[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

// Lets every early return below close its files.
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Table-of-contents byte, then the speech bits of one 20 ms frame at the mode's bit rate.
int FrameLength(uint8_t toc) {
  // The mode sits in bits 3 to 6. For 0x3C it is 7: 12200 / 50 / 8 = 30.5 bytes, rounded up to 31,
  // plus the leading byte makes 32, which is the largest frame and fills kMaxFrameBytes. Modes 4
  // and 6 also land on a half, so the rounding must go away from zero.
  const int mode = (toc >> 3) & 0x0F;
  if (mode > 7) return 0;
  return static_cast<int>(std::lround(kBitRates[mode] / 50.0 / 8.0)) + 1;
}

// Writes the low byte first whatever the host's byte order: 8000 in 4 bytes becomes 40 1F 00 00 in
// hex.
void PutLE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLE32(const uint8_t* at) {
  // The bytes are widened before the shift, since a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}

void DecodeFrameInto(void* decoder, const uint8_t* frame, FILE* wav) {
  int16_t samples[kPCMFrameSamples] = {};
  // The final 0 tells the decoder that the frame is not a damaged one.
  Decoder_Interface_Decode(decoder, frame, samples, 0);
  std::fwrite(samples, sizeof samples, 1, wav);
}

}  // namespace

// The header has the same 48 bytes for any count, so it can be written first with 0 frames and
// overwritten later. Three frames give 3 * 160 * 2 = 960 data bytes and a RIFF size of 1000, which
// is the 1008-byte file less its first 8 bytes.
void WriteWAVEFileHeader(FILE* file, int frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames) * kPCMFrameSamples * 2;
  uint8_t header[kWAVEHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  PutLE(header + 0x04, dataBytes + 40, 4);
  std::memcpy(header + 0x08, "WAVEfmt ", 8);
  PutLE(header + 0x10, 20, 4);  // format chunk of 20 bytes, its last 4 zero
  PutLE(header + 0x14, 1, 2);
  PutLE(header + 0x16, 1, 2);
  PutLE(header + 0x18, 8000, 4);
  // Bytes per second: 8000 samples of 2 bytes.
  PutLE(header + 0x1C, 16000, 4);
  PutLE(header + 0x20, 2, 2);
  PutLE(header + 0x22, 16, 2);
  std::memcpy(header + 0x28, "data", 4);
  PutLE(header + 0x2C, dataBytes, 4);
  std::fwrite(header, sizeof header, 1, file);
}

bool ReadAMRFrameFirst(FILE* file, uint8_t* frame, int* frameLength, uint8_t* toc) {
  if (std::fread(toc, 1, 1, file) != 1) return false;
  *frameLength = FrameLength(*toc);
  if (*frameLength == 0) return false;
  frame[0] = *toc;
  return std::fread(frame + 1, 1, static_cast<size_t>(*frameLength - 1), file) == static_cast<size_t>(*frameLength - 1);
}

bool ReadAMRFrame(FILE* file, uint8_t* frame, int frameLength, uint8_t toc) {
  int byte = 0;
  // Kept as an int so that EOF stays distinct from a 0xFF byte.
  while ((byte = std::fgetc(file)) != EOF && byte != toc) {}
  if (byte == EOF) return false;
  frame[0] = toc;
  // A last frame cut short gives false, so the decode loop ends without counting it.
  return std::fread(frame + 1, 1, static_cast<size_t>(frameLength - 1), file) == static_cast<size_t>(frameLength - 1);
}

int DecodeAMRFileToWAVEFile(const std::string& amrPath, const std::string& wavPath) {
  File amr(std::fopen(amrPath.c_str(), "rb"));
  if (!amr) return 0;
  char magic[kAMRMagicBytes] = {};
  if (std::fread(magic, 1, kAMRMagicBytes, amr.get()) != kAMRMagicBytes ||
      std::memcmp(magic, kAMRMagic, kAMRMagicBytes) != 0) {
    return 0;
  }
  uint8_t frame[kMaxFrameBytes] = {};
  int frameLength = 0;
  uint8_t toc = 0;
  // A first frame of a mode without speech gives no frame length to follow: refused.
  const bool first = ReadAMRFrameFirst(amr.get(), frame, &frameLength, &toc);
  // With nothing after the magic, toc is still 0 and the file passes; a first frame cut short
  // passes too, because its length is already set.
  if (!first && frameLength == 0 && toc != 0) return 0;
  File wav(std::fopen(wavPath.c_str(), "wb"));
  if (!wav) return 0;
  WriteWAVEFileHeader(wav.get(), 0);

  void* decoder = Decoder_Interface_init();
  // A header followed by nothing still gives one frame: the decoded empty frame.
  DecodeFrameInto(decoder, frame, wav.get());
  int frames = 1;
  if (first) {
    while (ReadAMRFrame(amr.get(), frame, frameLength, toc)) {
      DecodeFrameInto(decoder, frame, wav.get());
      ++frames;
    }
  }
  ServiceLog("frame = %d\n", frames);
  Decoder_Interface_exit(decoder);
  // Closing flushes the samples before the same path is opened again.
  wav.reset();

  // Opened for update, since "wb" would empty the file of the samples just written.
  File update(std::fopen(wavPath.c_str(), "r+b"));
  if (update) WriteWAVEFileHeader(update.get(), frames);
  return frames;
}

bool SkipToPCMAudioData(FILE* file) {
  uint8_t riff[12];
  uint8_t chunk[8];
  if (std::fread(riff, 1, sizeof riff, file) != sizeof riff ||
      std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) {
    return false;
  }
  uint8_t format[20];
  const size_t formatBytes = GetLE32(chunk + 4) <= 16 ? 16 : 20;
  if (std::fread(format, 1, formatBytes, file) != formatBytes) return false;
  // Each step reads a chunk header, so the walk ends with the file.
  while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
    if (std::memcmp(chunk, "data", 4) == 0) return true;
    // Seeking past the end can succeed, but the next chunk header then reads short and ends the
    // walk.
    if (std::fseek(file, static_cast<long>(GetLE32(chunk + 4)), SEEK_CUR) != 0) return false;
  }
  return false;
}

size_t ReadPCMFrame(int16_t* samples, FILE* file, int channels, int bitsPerSample) {
  const size_t items = static_cast<size_t>(channels) * kPCMFrameSamples;
  if (bitsPerSample == 8 && (channels == 1 || channels == 2)) {
    // Only one or two channels get here, so at most 320 bytes are read into this room.
    uint8_t bytes[2 * kPCMFrameSamples];
    const size_t read = std::fread(bytes, 1, items, file);
    if (read < items) return 0;
    for (int i = 0; i < kPCMFrameSamples; ++i) samples[i] = static_cast<int16_t>(bytes[i * channels] << 7);
    return read;
  }
  if (bitsPerSample == 16 && channels == 1) {
    const size_t read = std::fread(samples, sizeof(int16_t), items, file);
    return read < items ? 0 : read;
  }
  if (bitsPerSample == 16 && channels == 2) {
    int16_t pairs[2 * kPCMFrameSamples];
    const size_t read = std::fread(pairs, sizeof(int16_t), items, file);
    if (read < items) return 0;
    for (int i = 0; i < kPCMFrameSamples; ++i) {
      const auto sum =
          static_cast<int16_t>(static_cast<uint16_t>(pairs[2 * i]) + static_cast<uint16_t>(pairs[2 * i + 1]));
      samples[i] = static_cast<int16_t>(sum >> 1);
    }
    return read;
  }
  // Any other layout, such as 24 bits, looks like the end of the data, and the encoder's caller
  // gets 0 frames.
  return 0;
}

int EncodeWAVEFileToAMRFile(const std::string& wavPath, const std::string& amrPath, int channels, int bitsPerSample) {
  File wav(std::fopen(wavPath.c_str(), "rb"));
  if (!wav) return 0;
  File amr(std::fopen(amrPath.c_str(), "wb"));
  if (!amr) return 0;
  std::fwrite(kAMRMagic, 1, kAMRMagicBytes, amr.get());
  if (!SkipToPCMAudioData(wav.get())) return 0;

  void* encoder = Encoder_Interface_init(0);
  int frames = 0;
  int16_t samples[kPCMFrameSamples];
  uint8_t frame[kMaxFrameBytes + 32];
  // Samples that do not fill a frame are left out: 1000 mono samples give 6 frames, and the last
  // 40 are not encoded.
  while (ReadPCMFrame(samples, wav.get(), channels, bitsPerSample) > 0) {
    const int bytes = Encoder_Interface_Encode(encoder, MR122, samples, frame, 0);
    if (bytes <= 0) break;
    std::fwrite(frame, 1, static_cast<size_t>(bytes), amr.get());
    ++frames;
  }
  Encoder_Interface_exit(encoder);
  return frames;
}

bool VoiceConverter::ConvertAmrToWav(const std::string& amrPath, const std::string& wavSavePath) {
  return DecodeAMRFileToWAVEFile(amrPath, wavSavePath) > 0;
}

bool VoiceConverter::ConvertWavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
  // The channel count and sample width are fixed here, not taken from the WAV's format chunk, so
  // the input must already be 16-bit mono.
  return EncodeWAVEFileToAMRFile(wavPath, amrSavePath, 1, 16) > 0;
}

std::map<std::string, double> VoiceConverter::GetAudioRecorderSettingDict() {
  return {{"AVSampleRateKey", 8000.0},
          {"AVFormatIDKey", 0x6C70636D},  // 'lpcm'
          {"AVLinearPCMBitDepthKey", 16},
          {"AVNumberOfChannelsKey", 1}};
}
