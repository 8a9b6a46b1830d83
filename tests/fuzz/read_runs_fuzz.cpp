// The reader's runs over its parent's socket (ReadAheadSource, ParentBytes), read the ways a
// judgement and a decoder read: rows forwards and backwards, jumps and single reads, against totals
// that cut or do not. Whatever the pattern, every byte given is the picture's own, no read gives
// more than asked or past the picture, the parent is never asked past the total or for more than
// one request may ask, and with a total the reads cannot exhaust, a read within the picture gives
// all it asked for. The picture is made once from its offsets, so that it may be a few MiB.
#include "ParentBytes.h"
#include "ReaderWire.h"
#include "SocketWhole.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kMostPictureBytes = uint64_t{6} << 20;

// The picture's bytes, made once from their offsets: every byte differs from its neighbours.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> bytes(kMostPictureBytes);
    for (uint64_t at = 0; at < bytes.size(); ++at)
      bytes[at] = static_cast<uint8_t>(((at + 1) * 0x9E3779B97F4A7C15ull) >> 56);
    return bytes;
  }();
  return picture;
}

// The parent's side: each read answered within the picture and the total, until the reader's end
// of the socket closes.
void Serve(int fd, uint64_t size, uint64_t total) {
  uint64_t given = 0;
  std::vector<uint8_t> reply;
  for (uint8_t request[reader_wire::kReadRequestBytes]; ReadWhole(fd, request, sizeof request);) {
    if (request[0] != reader_wire::kReadKind) __builtin_trap();
    const reader_wire::ReadRequest asked = reader_wire::DecodeRequest(request + 1);
    if (asked.length == 0 || asked.length > reader_wire::kMostReadLength) __builtin_trap();
    const uint64_t within = asked.offset >= size ? 0 : std::min<uint64_t>(asked.length, size - asked.offset);
    // A reader that keeps to its total is never cut by the parent.
    if (within > total - given) __builtin_trap();
    const uint32_t got = static_cast<uint32_t>(within);
    given += got;
    reply.resize(reader_wire::kReadReplyBytes + got);
    reader_wire::Writer(reply.data()).Put(got);
    std::copy_n(Picture().data() + (got == 0 ? 0 : asked.offset), got, reply.data() + reader_wire::kReadReplyBytes);
    if (!WriteWhole(fd, reply.data(), reply.size())) return;
  }
}

uint32_t Number(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) value |= uint32_t{at[k]} << (8 * k);
  return value;
}

// One read, checked.
void ReadChecked(PictureSource& source, uint64_t size, bool ample, uint64_t at, size_t count, std::vector<uint8_t>& into) {
  into.resize(count);
  const size_t got = source.ReadAt(at, into.data(), count);
  if (got > count || (got > 0 && at + got > size)) __builtin_trap();
  if (ample && at < size && got != std::min<uint64_t>(count, size - at)) __builtin_trap();
  if (got > 0 && std::memcmp(into.data(), Picture().data() + at, got) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool decode = data[0] & 1;
  const uint64_t pictureBytes = 1 + Number(data + 1, 3) % kMostPictureBytes;
  // A total the reads cannot exhaust (the ops below stop once 16 MiB are read), or one that cuts.
  const uint64_t totals[] = {uint64_t{1} << 40, pictureBytes / 2 + 1, pictureBytes + 4096, uint64_t{65536} + data[0]};
  const uint64_t total = totals[(data[0] >> 1) & 3];
  const bool ample = total == totals[0];
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::thread parent(Serve, pair[1], pictureBytes, total);
  {
    ParentBytes bytes(pair[0], pictureBytes, total);
    ReadAheadSource source(bytes, decode ? ReadAheadSource::Reading::decode : ReadAheadSource::Reading::looks);
    std::vector<uint8_t> into;
    uint64_t at = 0, read = 0;
    for (size_t op = 4; op + 4 <= size && read < (uint64_t{16} << 20); op += 4) {
      const uint8_t* word = data + op;
      const size_t row = 1 + Number(word + 1, 2) % 40000;
      const unsigned rows = 1 + word[3] % 64;
      switch (word[0] % 4) {
        case 0:  // rows forwards from here
          for (unsigned k = 0; k < rows && at < pictureBytes; ++k, at += row) {
            ReadChecked(source, pictureBytes, ample, at, row, into);
            read += row;
          }
          break;
        case 1:  // rows backwards from here, as a bottom-up BMP's
          for (unsigned k = 0; k < rows && at > 0; ++k) {
            at -= std::min<uint64_t>(at, row);
            ReadChecked(source, pictureBytes, ample, at, row, into);
            read += row;
          }
          break;
        case 2:  // a jump
          at = Number(word + 1, 3) % (pictureBytes + 1);
          break;
        default:  // one read of up to 1.5 MiB here, as a whole-picture decoder's
          ReadChecked(source, pictureBytes, ample, at, size_t{Number(word + 1, 2)} * 24 + word[3], into);
          read += into.size();
          break;
      }
    }
    // As the program does before its answer: the parent then hears nothing unasked for.
    bytes.Settle();
  }
  close(pair[0]);
  parent.join();
  close(pair[1]);
  return 0;
}
