#include "CFileMP3Support.h"

#include "CFileBytes.h"

#include <cstring>
#include <limits>

namespace {
const uint8_t kId3Sign[] = {'I', 'D', '3'};

// MPEG-1 Layer III bit rates (bits per second) by index; 0 marks the free and the invalid index.
const uint32_t kBitRates[16] = {0,      32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                112000, 128000, 160000, 192000, 224000, 256000, 320000, 0};
const uint32_t kSampleRates[4] = {44100, 48000, 32000, 0};

// Length of the MPEG-1 Layer III frame whose third header byte is given; 0 when it has none.
uint64_t FrameLength(uint8_t third) {
  const uint32_t bitRate = kBitRates[third >> 4];
  const uint32_t sampleRate = kSampleRates[(third >> 2) & 3];
  if (bitRate == 0 || sampleRate == 0) return 0;
  const uint64_t length = 144ULL * bitRate / sampleRate + ((third >> 1) & 1);
  return length < 5 ? 0 : length;
}
}  // namespace

CFileMP3Support::CFileMP3Support() : CTableFileSupport("FILE_TYPE_MP3", kId3Sign, sizeof kId3Sign) {}

bool CFileMP3Support::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  if (file.U8(3) != 3) return false;
  uint64_t tag = 0;
  for (uint64_t k = 6; k < 10; ++k) tag = tag << 7 | (file.U8(k) & 0x7F);
  uint64_t total = tag + 10;
  uint64_t pos = total;
  bool monkeysAudio = false;
  // Every step moves on; the walk ends when a step would not, or when it leaves the device.
  while (file.OnDevice(pos, 4)) {
    uint8_t head[4];
    file.Copy(pos, head, sizeof head);
    uint64_t step = 0;
    if (std::memcmp(head, "TAG", 3) == 0 || std::memcmp(head, "tag", 3) == 0) {
      total += 128;
      break;
    } else if (std::memcmp(head, "MAC ", 4) == 0) {
      const uint32_t low =
          file.Le32(pos + 20) + file.Le32(pos + 24) + file.Le32(pos + 32) + 4 * file.Le32(pos + 64) + 15;
      const uint64_t data = static_cast<uint64_t>(file.Le32(pos + 28)) << 32 | low;
      if (data > std::numeric_limits<uint64_t>::max() - 76) break;
      step = data + 76;
    } else if (std::memcmp(head, "APET", 4) == 0) {
      step = static_cast<uint64_t>(file.Le32(pos + 12)) + 32;
    } else if (std::memcmp(head, "QMCI", 4) == 0) {
      step = 133;
    } else if (head[0] == 0xFF && (head[1] == 0xFA || head[1] == 0xFB)) {
      step = FrameLength(head[2]);
    }
    if (step == 0 || pos + step <= pos) break;
    monkeysAudio |= std::memcmp(head, "MAC ", 4) == 0;
    total += step;
    pos += step;
  }
  Accept(info, total, monkeysAudio ? "ape" : "mp3");
  return true;
}
