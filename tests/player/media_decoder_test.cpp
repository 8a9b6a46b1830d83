// The player's decoder in this process, its reads served over a socket pair as its parent serves
// them, and every socket it would make counted (and refused, as its filter refuses them): a file of
// a kind the previews do not show is refused at its open before its demuxer reaches for a socket.

#include "MediaBytes.h"
#include "MediaDecoder.h"
#include "ParentReads.h"
#include "PlayerWire.h"
#include "RefusedKinds.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> socketsAsked{0};

}  // namespace

// FFmpeg's network code, here as in the player, asks for a socket through this.
extern "C" int socket(int, int, int) {
  ++socketsAsked;
  errno = EPERM;
  return -1;
}

namespace {

// Answers the decoder's reads of `bytes` until it closes its end.
class Served {
 public:
  explicit Served(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    decoderEnd_ = pair[0];
    servedEnd_ = pair[1];
    thread_ = std::thread([this] { Serve(); });
  }
  ~Served() {
    shutdown(decoderEnd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(decoderEnd_);
    close(servedEnd_);
  }
  int DecoderEnd() const { return decoderEnd_; }

 private:
  void Serve() {
    const MediaPlayerProcess::ByteReader read = ServedFrom(bytes_);
    std::vector<uint8_t> reply(reader_wire::kReadReplyBytes + reader_wire::kMostReadLength);
    for (uint8_t request[reader_wire::kReadRequestBytes];
         recv(servedEnd_, request, sizeof request, MSG_WAITALL) == static_cast<ssize_t>(sizeof request);) {
      const reader_wire::ReadRequest asked = reader_wire::DecodeRequest(request + 1);
      const int64_t got = read(asked.offset, reply.data() + reader_wire::kReadReplyBytes,
                               std::min(asked.length, reader_wire::kMostReadLength));
      const uint32_t count = static_cast<uint32_t>(std::max<int64_t>(got, 0));
      reader_wire::Writer(reply.data()).Put(count);
      if (send(servedEnd_, reply.data(), reader_wire::kReadReplyBytes + count, MSG_NOSIGNAL) < 0) return;
    }
  }

  const std::vector<uint8_t>& bytes_;
  int decoderEnd_ = -1;
  int servedEnd_ = -1;
  std::thread thread_;
};

uint8_t OpenedAs(const std::vector<uint8_t>& bytes) {
  av_log_set_level(AV_LOG_QUIET);
  Served served(bytes);
  ParentBytes parent(served.DecoderEnd(), bytes.size(), UINT64_MAX);
  std::vector<uint8_t> out(player_wire::SharedBytes({1920, 1080, 1ull << 30}));
  MediaDecoder decoder(parent, 1920, 1080, 1ull << 30, out.data(), out.size());
  return decoder.Open().kind;
}

}  // namespace

TEST(MediaDecoder, KindsThePreviewsDoNotShowAreRefusedBeforeAnySocket) {
  for (const RefusedKind& c : RefusedKinds()) {
    SCOPED_TRACE(c.name);
    socketsAsked = 0;
    EXPECT_EQ(OpenedAs(c.bytes), player_wire::kFailed);
    EXPECT_EQ(socketsAsked.load(), 0);
  }
  // The same way opens a sound the previews show.
  EXPECT_EQ(OpenedAs(FixtureBytes("media/tone.wav")), player_wire::kInfo);
}
