// The picture reader's own parsers over hostile bytes, read as the reader reads them: through its
// parent on a socket (ParentBytes, BlockSource), within a read total. The first byte chooses the
// request (a part of a larger file or the whole; a total that cuts or one that does not), the rest
// is the picture. A judgement never sends more than the total, never ends its data past the file,
// never reads past the picture; the blocks give exactly the picture's bytes.
#include "BmpPixels.h"
#include "DeclaredEnd.h"
#include "Judgement.h"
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

namespace {

// The parent's side: each read answered within the picture and the total, until the reader's end
// of the socket closes.
void Serve(int fd, const uint8_t* picture, uint64_t size, uint64_t total) {
  uint64_t given = 0;
  for (uint8_t request[reader_wire::kReadRequestBytes]; ReadWhole(fd, request, sizeof request);) {
    if (request[0] != reader_wire::kReadKind) __builtin_trap();
    const reader_wire::ReadRequest asked = reader_wire::DecodeRequest(request + 1);
    if (asked.length > reader_wire::kMostReadLength) __builtin_trap();
    const uint64_t within = asked.offset >= size ? 0 : std::min<uint64_t>(asked.length, size - asked.offset);
    const uint32_t got = static_cast<uint32_t>(std::min(within, total - given));
    given += got;
    uint8_t reply[reader_wire::kReadReplyBytes];
    std::memcpy(reply, &got, sizeof got);
    if (!WriteWhole(fd, reply, sizeof reply) || !WriteWhole(fd, picture + (got == 0 ? 0 : asked.offset), got)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const uint8_t* picture = data + 1;
  const uint64_t pictureBytes = size - 1;
  PictureReaderRequest request;
  request.task = PictureReaderTask::judge;
  request.size = pictureBytes;
  request.fileBytes = choice & 1 ? pictureBytes * 2 + 1 : pictureBytes;
  request.limits.mostReadBytes = choice & 2 ? std::max<uint64_t>(pictureBytes / 2, 1) : 64ull << 20;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  std::thread parent(Serve, pair[1], picture, pictureBytes, request.limits.mostReadBytes);
  {
    ParentBytes bytes(pair[0], pictureBytes, request.limits.mostReadBytes);
    BlockSource source(bytes);
    const Judgement judged = JudgePictureBytes(source, bytes, request);
    // Both ends lie within the file, as the parent's check of an answer asks; a header's end may
    // lie past what the reader could read (its declared size), and only its first bytes are sent.
    if (judged.headerBytes > std::max(request.size, request.fileBytes)) __builtin_trap();
    if (judged.dataEnd > std::max(request.size, request.fileBytes)) __builtin_trap();
    BmpRunsComplete(source);
    DeclaredDataEnd(source, judged.qtFormat.empty() ? std::string("ico") : judged.qtFormat, bytes.Furthest());
    if (bytes.Furthest() > pictureBytes) __builtin_trap();
    // What the blocks give is the picture's bytes, as far as the total let them be read.
    uint8_t held[97];
    const uint64_t at = pictureBytes == 0 ? 0 : (uint64_t{choice} * 131) % pictureBytes;
    const size_t got = source.ReadAt(at, held, sizeof held);
    if (got > sizeof held || at + got > pictureBytes || std::memcmp(held, picture + at, got) != 0) __builtin_trap();
  }
  close(pair[0]);
  parent.join();
  close(pair[1]);
  return 0;
}
