#pragma once
// Found pictures made to cost a reader far more than their bytes: tags that make libtiff read a
// blob again and again, pixels cut short of what the header claims, sides that take hundreds of
// MiB from a few bytes, scans that take minutes, records carved far larger than what they hold.
// Each is made in memory on the spot, small and fast, with what it must become. The table is a
// plain vector, for any test: the reader's, the service's, the application's.

#include "PictureVerdict.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What a hostile picture must end as. notDrawn: too large or no picture, whichever the reader
// finds first (a cut or bloated file may fail its decode before it runs out of memory); never
// drawn.
enum class HostileEnd { draw, tooLarge, notPicture, notDrawn };

struct HostilePicture {
  std::string name;
  // Makes the bytes found of it (the picture, or the start of the record that holds it).
  std::vector<uint8_t> (*make)() = nullptr;
  // The record's size as carved, when larger than the bytes: what follows them is the disk's
  // (zeros here). 0: the bytes are the record.
  uint64_t claimedBytes = 0;
  HostileEnd must = HostileEnd::notDrawn;
  // The sides its header claims (0 for a format no header reader here reads).
  uint32_t width = 0;
  uint32_t height = 0;
  // For one that must be drawn: the colour of every pixel, 0xRRGGBBAA.
  uint32_t drawnRgba = 0;
  // For one that must be drawn: where its data end, when before the end of its bytes (0).
  uint64_t dataEnd = 0;
  // For one that must be drawn: turned a quarter by its Orientation, its sides shown swapped.
  bool turned = false;
};

const std::vector<HostilePicture>& HostilePictures();

// Whether `verdict` is what `must` asks for.
bool EndsAs(HostileEnd must, PictureVerdict verdict);
const char* HostileEndName(HostileEnd end);
const char* PictureVerdictName(PictureVerdict verdict);

// The record a hostile picture was found as: its bytes, then zeros up to the size claimed.
// Counts what it serves, so a test knows what a reader made the disk read.
class HostileRecord {
 public:
  HostileRecord(const HostilePicture& picture);
  HostileRecord(std::vector<uint8_t> bytes, uint64_t claimedBytes);

  const std::vector<uint8_t>& bytes() const { return m_Bytes; }
  // The record's size: the claim, or the bytes.
  uint64_t size() const { return m_Size; }
  // Answers a read of the reader (a PictureByteReader).
  uint64_t Read(uint64_t offset, uint8_t* into, uint64_t length);
  PictureByteReader Reader();

  uint64_t servedBytes() const { return m_Served.load(); }
  uint64_t largestRead() const { return m_Largest.load(); }
  uint64_t reads() const { return m_Reads.load(); }
  void ResetCounts();

 private:
  std::vector<uint8_t> m_Bytes;
  uint64_t m_Size = 0;
  std::atomic<uint64_t> m_Served{0};
  std::atomic<uint64_t> m_Largest{0};
  std::atomic<uint64_t> m_Reads{0};
};
