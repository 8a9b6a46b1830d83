#pragma once
// AMR-NB speech files ("#!AMR\n", one channel) to and from WAV files of 16-bit mono PCM at
// 8000 Hz. opencore-amr codes the frames; this reads and writes the containers.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

// Samples of one 20 ms speech frame at 8000 Hz.
inline constexpr int kPCMFrameSamples = 160;
inline constexpr size_t kWAVEHeaderBytes = 48;

// Frames written; 0 when the AMR file is refused or a file does not open.
int DecodeAMRFileToWAVEFile(const std::string& amrPath, const std::string& wavPath);
// Frames encoded at 12.2 kbit/s; 0 when a file does not open or holds no "data" chunk.
int EncodeWAVEFileToAMRFile(const std::string& wavPath, const std::string& amrPath, int channels, int bitsPerSample);

void WriteWAVEFileHeader(FILE* file, int frames);
// Positions the file at the first sample of its "data" chunk; false when there is none.
bool SkipToPCMAudioData(FILE* file);
// 160 mono samples out of `channels` x 8 or 16 bits; answers the items read, 0 at the end.
size_t ReadPCMFrame(int16_t* samples, FILE* file, int channels, int bitsPerSample);
// The first frame: table-of-contents byte, then the rest of a frame of its mode. False for a
// mode without a speech frame length (above 7) or a short read.
bool ReadAMRFrameFirst(FILE* file, uint8_t* frame, int* frameLength, uint8_t* toc);
// Skips to the next byte equal to `toc` and reads a frame of `frameLength` bytes from there.
bool ReadAMRFrame(FILE* file, uint8_t* frame, int frameLength, uint8_t toc);

class VoiceConverter {
 public:
  static bool ConvertAmrToWav(const std::string& amrPath, const std::string& wavSavePath);
  static bool ConvertWavToAmr(const std::string& wavPath, const std::string& amrSavePath);
  // The recording settings that produce such WAV files (sample rate 8000, linear PCM, 16 bits, 1 channel).
  static std::map<std::string, double> GetAudioRecorderSettingDict();
};
