#pragma once
// Large pictures made at run time, a row at a time, so that making one costs its file and not its
// pixels (a progressive JPEG costs its coefficients while it is written): a baseline, dense or
// progressive JPEG, an 8-bit and a 16-bit RGB PNG and an uncompressed 32 or 24-bit BMP written
// sparse (its pixels are a hole of zeros: black). And what the kernel says of a process's memory
// (its reads: ProcText.h).

#include <sys/types.h>

#include "ProcText.h"

#include <cstdint>
#include <string>

// A large picture a benchmark makes: its label, its extension, its sides and its writer.
struct LargePicture {
  const char* label;
  const char* extension;
  uint32_t width, height;
  bool (*write)(const std::string& path, uint32_t width, uint32_t height);
};

// Each false when the file cannot be written.
bool WriteLargeJpeg(const std::string& path, uint32_t width, uint32_t height);
// Of strong grain at a high quality: about eight times the bytes of WriteLargeJpeg's.
bool WriteDenseJpeg(const std::string& path, uint32_t width, uint32_t height);
bool WriteProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height);
// Its chroma not sampled down (4:4:4): its coefficients half as many again as 4:2:0's.
bool WriteProgressiveJpeg444(const std::string& path, uint32_t width, uint32_t height);
// Progressive, with five comment segments of 64 KiB before its frame header.
bool WritePaddedProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height);
bool WriteLargePng(const std::string& path, uint32_t width, uint32_t height);
// RGB of 16 bits a channel, stored uncompressed: its file is six bytes a pixel.
bool WriteLargePng16(const std::string& path, uint32_t width, uint32_t height);
bool WriteSparseBmp(const std::string& path, uint32_t width, uint32_t height);
// The same of three bytes a pixel.
bool WriteSparseBmp24(const std::string& path, uint32_t width, uint32_t height);

// A "<field>:" line of /proc/<pid>/status in KiB (VmRSS, VmHWM); -1 when it cannot be read.
int64_t ProcessStatusKiB(pid_t pid, const char* field);
// Starts the peak resident size (VmHWM) of the process over from its resident size now.
bool ResetPeakResident(pid_t pid);
