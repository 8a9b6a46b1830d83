#include "XPCFrame.h"
#include "XPCMalformedFrames.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// The largest allocation made while a test watches: an operator new of this test program.
std::atomic<bool> gWatchAllocations{false};
std::atomic<size_t> gLargestAllocation{0};
std::atomic<int> gLargeAllocations{0};  // of 64 KiB or more

// The replacements stay out of line: inlined, g++ sees malloc() or free() meet the other operator
// and warns of a mismatch that is not one.
[[gnu::noinline]] void* operator new(size_t size) {
  if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
  if (gWatchAllocations && size >= 64 * 1024) ++gLargeAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  return bytes;
}

TEST(XPCFrame, EveryValueTypeSurvivesTheWire) {
  SocketPair pair;
  XPCMessage sent{XPCMessageKind::reply,
                  17,
                  0x1122334455667788ull,
                  {XPCText{"Grüße"}, XPCText{}, XPCText{""}, true, false, int64_t{-42}, uint64_t{0xFFFFFFFFFFFFFFFFull},
                   XPCData{}, XPCData{std::vector<uint8_t>{}}, XPCData{pattern(100)}, XPCData{pattern(5'000'000)},
                   XPCText{std::string(9000, 'x')}}};
  // Larger than the socket buffer: writer and reader must run at once.
  std::thread writer([&] { EXPECT_EQ(writeXPCFrame(pair.fds[0], sent), XPCWriteResult::ok); });
  XPCFrameReader reader(pair.fds[1]);
  XPCMessage received;
  ASSERT_EQ(reader.read(received), XPCFrameReader::Status::frame);
  writer.join();
  EXPECT_EQ(received.kind, sent.kind);
  EXPECT_EQ(received.index, sent.index);
  EXPECT_EQ(received.replyId, sent.replyId);
  EXPECT_EQ(received.values, sent.values);
}

TEST(XPCFrame, FramesFollowEachOtherOnOneStream) {
  SocketPair pair;
  for (int64_t i = 0; i < 3; ++i)
    ASSERT_EQ(writeXPCFrame(pair.fds[0], {XPCMessageKind::request, 1, 0, {i}}), XPCWriteResult::ok);
  ::shutdown(pair.fds[0], SHUT_WR);
  XPCFrameReader reader(pair.fds[1]);
  XPCMessage received;
  for (int64_t i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.read(received), XPCFrameReader::Status::frame);
    EXPECT_EQ(received.values, std::vector<XPCValue>{i});
  }
  EXPECT_EQ(reader.read(received), XPCFrameReader::Status::closed);
}

TEST(XPCFrame, WriterRefusesMoreValuesThanAFrameMayCarry) {
  SocketPair pair;
  XPCMessage message{XPCMessageKind::request, 1, 0, std::vector<XPCValue>(kXPCMaxValueCount + 1, XPCValue{true})};
  EXPECT_EQ(writeXPCFrame(pair.fds[0], message), XPCWriteResult::tooLarge);
}

TEST(XPCFrame, ATextGrowsWithItsBytesNotWithItsDeclaredLength) {
  // A peer declares a text of almost 1 GiB and sends 4 KiB of it.
  constexpr uint64_t kDeclared = (1ull << 30) - 64;  // a frame may be 1 GiB in all
  std::vector<uint8_t> values = {1};
  appendLittleEndian(values, kDeclared, 8);
  const std::vector<uint8_t> body = rawBody(1, 1, values);
  std::vector<uint8_t> head = rawFrame(body.size() + kDeclared, body);
  head.resize(head.size() + 4096, 'x');
  SocketPair pair;
  ASSERT_EQ(::write(pair.fds[0], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ::shutdown(pair.fds[0], SHUT_WR);
  gLargestAllocation = 0;
  gWatchAllocations = true;
  XPCFrameReader reader(pair.fds[1]);
  XPCMessage message;
  EXPECT_EQ(reader.read(message), XPCFrameReader::Status::malformed);
  gWatchAllocations = false;
  // Storage sized by the declared length (or a fixed 16 MiB) would be pinned before any byte came.
  EXPECT_LT(gLargestAllocation.load(), size_t{1} << 20);
}

// A client reading its own service's replies takes a large block's storage once, at its declared
// length, instead of growing it step by step (each step an allocation the allocator remembers).
TEST(XPCFrame, AReaderOfItsOwnServiceTakesABlockAtItsLengthAtOnce) {
  const XPCMessage sent{XPCMessageKind::reply, 3, 9, {XPCData{pattern(40 << 20)}}};
  for (const auto storage : {XPCFrameReader::Storage::reservedAsDeclared, XPCFrameReader::Storage::grownAsArriving}) {
    SocketPair pair;
    XPCFrameReader reader(pair.fds[1], nullptr, storage);
    XPCMessage received;
    gLargeAllocations = 0;
    gWatchAllocations = true;
    std::thread writer([&] { EXPECT_EQ(writeXPCFrame(pair.fds[0], sent), XPCWriteResult::ok); });
    ASSERT_EQ(reader.read(received), XPCFrameReader::Status::frame);
    gWatchAllocations = false;
    writer.join();
    EXPECT_EQ(received.values, sent.values);
    if (storage == XPCFrameReader::Storage::reservedAsDeclared)
      EXPECT_EQ(gLargeAllocations.load(), 1);
    else
      EXPECT_GT(gLargeAllocations.load(), 1);
  }
}

TEST(XPCFrame, EndInsideAFrameIsMalformed) {
  SocketPair pair;
  std::vector<uint8_t> partial = rawFrame(100, rawBody(1, 0, {}));
  ASSERT_EQ(::write(pair.fds[0], partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  ::shutdown(pair.fds[0], SHUT_WR);
  XPCFrameReader reader(pair.fds[1]);
  XPCMessage received;
  EXPECT_EQ(reader.read(received), XPCFrameReader::Status::malformed);
}

class XPCMalformedFrame : public testing::TestWithParam<MalformedFrame> {};

TEST_P(XPCMalformedFrame, IsRefused) {
  SocketPair pair;
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  ASSERT_EQ(::write(pair.fds[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::shutdown(pair.fds[0], SHUT_WR);
  XPCFrameReader reader(pair.fds[1]);
  XPCMessage received;
  EXPECT_EQ(reader.read(received), XPCFrameReader::Status::malformed);
}

INSTANTIATE_TEST_SUITE_P(Frames, XPCMalformedFrame, testing::ValuesIn(malformedFrames()),
                         [](const testing::TestParamInfo<MalformedFrame>& info) { return info.param.name; });

}  // namespace
