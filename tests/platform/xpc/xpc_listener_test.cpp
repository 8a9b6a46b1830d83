#include "NSXPCConnection.h"
#include "NSXPCListener.h"
#include "XPCFrame.h"
#include "XPCMalformedFrames.h"
#include "XPCServerSession.h"
#include "XPCSocket.h"
#include "XPCRawClient.h"
#include "XPCTestClientProcess.h"
#include "XPCTestObject.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A listener of our own, at the socket path a client of `kName` looks for.
class XPCListenerTest : public testing::Test {
 protected:
  static constexpr const char* kName = "test.mirendale.InProcess";

  void SetUp() override {
    listener_ = std::make_unique<NSXPCListener>(socketPath());
    ASSERT_TRUE(listener_->isValid());
    listener_->setDelegate(delegate_);
    thread_ = std::thread([this] { listener_->resume(); });
  }
  void TearDown() override {
    listener_->invalidate();
    thread_.join();
  }
  std::string socketPath() const { return runtime_.path() + "/" + kName + ".sock"; }

  bool echoWorks() {
    NSXPCConnection connection(kName);
    ReplyProbe probe;
    connection.sendRequest(kEcho, {int64_t{5}}, probe.handler());
    return probe.finish() && probe.called() && probe.values() == std::vector<XPCValue>{int64_t{5}};
  }

  TemporaryRuntime runtime_;
  std::shared_ptr<XPCTestDelegate> delegate_ = std::make_shared<XPCTestDelegate>();
  std::unique_ptr<NSXPCListener> listener_;
  std::thread thread_;
};

class XPCListenerMalformed : public XPCListenerTest, public testing::WithParamInterface<MalformedFrame> {};

TEST_P(XPCListenerMalformed, ClosesTheConnectionAndKeepsServing) {
  int failure = 0;
  XPCSocket raw = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(raw) << failure;
  ASSERT_TRUE(awaitXPCHello(raw.fd(), 10'000));
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  ASSERT_EQ(::write(raw.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_TRUE(closedByPeer(raw.fd()));
  EXPECT_TRUE(echoWorks());
}

INSTANTIATE_TEST_SUITE_P(Frames, XPCListenerMalformed, testing::ValuesIn(malformedFrames()),
                         [](const testing::TestParamInfo<MalformedFrame>& info) { return info.param.name; });

TEST_F(XPCListenerTest, RequestTheObjectCannotDecodeClosesTheConnection) {
  int failure = 0;
  XPCSocket raw = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(awaitXPCHello(raw.fd(), 10'000));
  ASSERT_EQ(writeXPCFrame(raw.fd(), {XPCMessageKind::request, 999, 1, {}}), XPCWriteResult::ok);
  EXPECT_TRUE(closedByPeer(raw.fd()));
  EXPECT_TRUE(echoWorks());
}

TEST_F(XPCListenerTest, AClientThatOutrunsItsRepliesIsNoLongerReadFrom) {
  int failure = 0;
  XPCSocket raw = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(awaitXPCHello(raw.fd(), 10'000));
  // The first request holds the queue; everything after it waits.
  ASSERT_EQ(writeXPCFrame(raw.fd(), {XPCMessageKind::request, kDelayedEcho, 1, {int64_t{3000}}}), XPCWriteResult::ok);
  std::vector<uint8_t> frame;
  appendLittleEndian(frame, 17, 8);
  const std::vector<uint8_t> body = rawBody(1, 0, {});
  frame.insert(frame.end(), body.begin(), body.end());
  std::vector<uint8_t> burst;
  for (int i = 0; i < 4096; ++i) burst.insert(burst.end(), frame.begin(), frame.end());
  // Writes go on while the service reads; they stall once it stops reading.
  constexpr size_t kAttempt = 16u << 20;
  size_t written = 0;
  while (written < kAttempt) {
    pollfd watch{raw.fd(), POLLOUT, 0};
    if (::poll(&watch, 1, 500) != 1) break;
    const ssize_t n = ::send(raw.fd(), burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) continue;
    // Only whole frames, so the stream stays well-formed.
    written += static_cast<size_t>(n);
    const size_t partial = static_cast<size_t>(n) % frame.size();
    if (partial != 0) {
      ASSERT_EQ(::write(raw.fd(), frame.data() + partial, frame.size() - partial),
                static_cast<ssize_t>(frame.size() - partial));
      written += frame.size() - partial;
    }
  }
  // The socket buffers hold some hundreds of kilobytes; an unbounded reader takes all 16 MiB.
  EXPECT_LT(written, 4u << 20);
  raw = XPCSocket();
  EXPECT_TRUE(echoWorks());
}

// A service that has stopped reading does not hold up the caller: requests wait for room off the
// caller's thread, then arrive in order.
TEST_F(XPCListenerTest, SendingToAServiceThatDoesNotReadDoesNotBlock) {
  NSXPCConnection connection(kName);
  std::mutex mutex;
  std::vector<int64_t> answered;
  auto record = [&](std::vector<XPCValue>&& values) {
    std::lock_guard lock(mutex);
    answered.push_back(values.empty() ? -1 : std::get<int64_t>(values.front()));
  };
  // The requests are made up beforehand: copying their blocks on a loaded machine takes longer
  // than the first request sleeps, while the sends alone take a few milliseconds.
  constexpr int64_t kRequests = 48;
  const XPCData block = std::vector<uint8_t>(256 * 1024, 0x5a);
  std::vector<std::vector<XPCValue>> requests;
  for (int64_t i = 1; i <= kRequests; ++i) requests.push_back({i, block});
  // The first request holds the service's queue; it stops reading after the waiting ones.
  connection.sendRequest(kDelayedEcho, {int64_t{2000}, int64_t{0}}, record);
  for (auto& arguments : requests) connection.sendRequest(kEcho, std::move(arguments), record);
  {
    // Every send returned while the first request still sleeps.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(answered.empty());
  }
  ASSERT_TRUE(waitFor(
      [&] {
        std::lock_guard lock(mutex);
        return answered.size() == kRequests + 1;
      },
      std::chrono::seconds(30)));
  std::lock_guard lock(mutex);
  for (int64_t i = 0; i <= kRequests; ++i) EXPECT_EQ(answered[static_cast<size_t>(i)], i);
}

// Every place taken by clients that each made a request once, and one that polls. A new client
// is served at once, in the place of the connection whose last request is oldest; the poller,
// though connected first, keeps its place.
TEST_F(XPCListenerTest, AFullListenerMakesRoomByClosingTheConnectionIdleLongest) {
  XPCSocket poller = rawConnection(socketPath());
  ASSERT_TRUE(poller);
  std::vector<XPCSocket> idle;
  for (size_t i = 1; i < kXPCMaxConnections; ++i) {
    idle.push_back(rawConnection(socketPath()));
    ASSERT_TRUE(idle.back()) << i;
    ASSERT_TRUE(rawEcho(idle.back(), static_cast<int64_t>(i))) << i;
    if (i % 16 == 0) {
      ASSERT_TRUE(rawEcho(poller, 0));
    }
  }
  ASSERT_TRUE(rawEcho(poller, 0));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(echoWorks());
  // Far below the twenty seconds a connection may stay silent, however busy the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "the new client had to wait";
  EXPECT_TRUE(closedByPeer(idle.front().fd()));
  EXPECT_TRUE(rawEcho(poller, 1));
  EXPECT_TRUE(rawEcho(idle.back(), 2));
}

// Waits until `count` stops growing for a second (at most 30 s); its last value.
size_t settled(const std::atomic<size_t>& count) {
  size_t last = count.load();
  for (int quiet = 0, round = 0; quiet < 10 && round < 300; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t now = count.load();
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

TEST_F(XPCListenerTest, BytesOfWaitingRequestsAreBoundedNotOnlyTheirCount) {
  int failure = 0;
  XPCSocket raw = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(awaitXPCHello(raw.fd(), 10'000));
  // The first request holds the queue, and the echoes after it are never read back.
  ASSERT_EQ(writeXPCFrame(raw.fd(), {XPCMessageKind::request, kDelayedEcho, 1, {int64_t{1000}}}), XPCWriteResult::ok);
  constexpr size_t kFrameBytes = 8u << 20;
  constexpr size_t kFrames = kXPCMaxWaitingRequests;  // 256 MiB: the count alone would take them all
  const XPCMessage large{XPCMessageKind::request, kEcho, 2, {XPCData{std::vector<uint8_t>(kFrameBytes, 0x5A)}}};
  std::atomic<size_t> written{0};
  std::thread writer([&] {
    for (size_t i = 0; i < kFrames && writeXPCFrame(raw.fd(), large) == XPCWriteResult::ok; ++i) ++written;
  });
  const size_t taken = settled(written);
  raw.shutdownBoth();
  writer.join();
  // What waits fits the byte bound, with a frame held back in the socket buffers.
  EXPECT_LE(taken * kFrameBytes, kXPCMaxWaitingBytes + 2 * kFrameBytes) << taken << " frames taken";
  raw = XPCSocket();
  EXPECT_TRUE(echoWorks());
}

// Connections that say nothing, and frames that do not arrive whole, are given up after a while,
// so they cannot take every place nor hold memory; the limits are made short here.
class XPCShortLimitsTest : public XPCListenerTest {
 protected:
  void SetUp() override {
    ::setenv("MIRENDALE_SILENT_CONNECTION_SECONDS", "2", 1);
    ::setenv("MIRENDALE_FRAME_SECONDS", "2", 1);
    XPCListenerTest::SetUp();
  }
  void TearDown() override {
    XPCListenerTest::TearDown();
    ::unsetenv("MIRENDALE_SILENT_CONNECTION_SECONDS");
    ::unsetenv("MIRENDALE_FRAME_SECONDS");
  }
};

// Idle between whole requests for longer than either limit, a connection stays.
TEST_F(XPCShortLimitsTest, ASilentConnectionIsClosedAndOneThatSpokeIsKept) {
  int failure = 0;
  XPCSocket silent = connectXPCSocket(socketPath(), failure);
  XPCSocket spoken = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(silent && spoken);
  ASSERT_TRUE(awaitXPCHello(silent.fd(), 10'000));
  ASSERT_TRUE(awaitXPCHello(spoken.fd(), 10'000));
  XPCFrameReader replies(spoken.fd());
  for (int64_t round = 0; round < 2; ++round) {
    ASSERT_EQ(writeXPCFrame(spoken.fd(), {XPCMessageKind::request, kEcho, 1, {round}}), XPCWriteResult::ok);
    XPCMessage reply;
    ASSERT_EQ(replies.read(reply), XPCFrameReader::Status::frame) << round;
    EXPECT_TRUE(reply.values == std::vector<XPCValue>{round});
    if (round == 0) {
      EXPECT_TRUE(closedByPeer(silent.fd()));
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // longer than a silent one may last
    }
  }
}

// A request spread thin still has to arrive whole within the limit: one byte every half second
// keeps no place.
TEST_F(XPCShortLimitsTest, ARequestTrickledInByteByByteIsClosedAtTheLimit) {
  XPCSocket slow = rawConnection(socketPath());
  ASSERT_TRUE(slow);
  std::vector<uint8_t> text = {1};  // an echo of the text "trickled"
  appendLittleEndian(text, 8, 8);
  text.insert(text.end(), {'t', 'r', 'i', 'c', 'k', 'l', 'e', 'd'});
  const std::vector<uint8_t> body = rawBody(1, 1, text);
  const std::vector<uint8_t> frame = rawFrame(body.size(), body);
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (size_t sent = 0; sent < frame.size() && !closed; ++sent) {
    if (::send(slow.fd(), &frame[sent], 1, MSG_NOSIGNAL) != 1) break;
    pollfd watch{slow.fd(), POLLIN, 0};
    if (::poll(&watch, 1, 500) == 1) {
      char byte = 0;
      closed = ::read(slow.fd(), &byte, 1) <= 0;
    }
  }
  EXPECT_TRUE(closed || closedByPeer(slow.fd()));
  // Two seconds of limit and slack for a busy machine; the frame would take 21 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A connection closed to make room lives on until its running request ends. Once as many such
// connections wait as may, a further client is told the service is busy, and it waits for the
// live service rather than taking its socket and starting a second service beside it (which it
// could: an executable for the name is at hand).
TEST_F(XPCListenerTest, WhileClosedConnectionsFinishANewClientIsToldBusyAndWaits) {
  const std::string libexec = runtime_.path() + "/libexec";
  ASSERT_EQ(::mkdir(libexec.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(XPC_TEST_LIBEXEC "/XPCTestService", (libexec + "/InProcess").c_str()), 0);
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  struct stat before {};
  ASSERT_EQ(::stat(socketPath().c_str(), &before), 0);
  // Each request holds its connection's queue for a while.
  const XPCMessage hold{XPCMessageKind::request, kDelayedEcho, 1, {int64_t{5000}}};
  std::vector<XPCSocket> squatters;
  for (size_t i = 0; i < kXPCMaxConnections + kXPCMaxClosingConnections; ++i) {
    squatters.push_back(rawConnection(socketPath()));
    ASSERT_TRUE(squatters.back()) << i;
    ASSERT_EQ(writeXPCFrame(squatters.back().fd(), hold), XPCWriteResult::ok);
    // The first ones' requests run before later ones take their places.
    if (i + 1 == kXPCMaxConnections) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  int failure = 0;
  XPCSocket extra = connectXPCSocket(socketPath(), failure);
  ASSERT_TRUE(extra);
  EXPECT_EQ(awaitXPCGreeting(extra.fd(), 10'000), XPCGreeting::busy);

  const bool served = echoWorks();
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  EXPECT_TRUE(served);
  struct stat after {};
  ASSERT_EQ(::stat(socketPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the live service's socket was replaced";
  EXPECT_EQ(delegate_->accepted, static_cast<int>(kXPCMaxConnections + kXPCMaxClosingConnections) + 1);
}

TEST_F(XPCListenerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Let the other user reach the socket, so that only the peer check stands in its way.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socketPath().c_str(), 0777), 0);
  const pid_t child = startXPCTestClient({"refused-peer", socketPath()}, -1, -1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(delegate_->accepted, 0);
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
  EXPECT_TRUE(echoWorks());
  EXPECT_EQ(delegate_->accepted, 1);
}

// Clients that each sent a whole request and then stall in the last byte of a large frame hold
// no more than the listener's budget together: the frames that do not fit wait in their sockets,
// and are read once the one before them is whole.
TEST_F(XPCListenerTest, UnfinishedFramesOfAllConnectionsShareOneBudget) {
  constexpr size_t kConnections = 3;
  // Each fits its own connection's bound; together they are well beyond the budget.
  const std::vector<uint8_t> frame = blockRequest(kProcessId, 48u << 20);
  std::vector<XPCSocket> clients;
  for (size_t i = 0; i < kConnections; ++i) {
    clients.push_back(rawConnection(socketPath()));
    ASSERT_TRUE(clients.back()) << i;
    ASSERT_TRUE(rawEcho(clients.back(), static_cast<int64_t>(i))) << i;
  }
  std::atomic<size_t> sent{0};
  std::atomic<bool> finish{false};
  std::atomic<size_t> answered{0};
  std::vector<std::thread> writers;
  for (const XPCSocket& client : clients) {
    writers.emplace_back([&, fd = client.fd()] {
      if (!sendCounted(fd, frame.data(), frame.size() - 1, sent)) return;
      while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!sendCounted(fd, &frame.back(), 1, sent)) return;
      XPCFrameReader replies(fd);
      XPCMessage reply;
      if (replies.read(reply) == XPCFrameReader::Status::frame && reply.values.size() == 1) ++answered;
    });
  }
  const size_t taken = settled(sent);
  finish = true;
  for (std::thread& writer : writers) writer.join();
  // What the service read, with some hundreds of kilobytes in each socket's buffers.
  EXPECT_LE(taken, kXPCRequestBudget + kConnections * (1u << 20)) << taken << " bytes taken";
  EXPECT_EQ(answered.load(), kConnections);
}

// A frame has to arrive whole in time also after the connection's first whole request, wherever
// it stalls.
struct StalledFrame {
  const char* name;
  size_t blockBytes;
  size_t sent;  // bytes of the frame sent; 0: all but its last
};

class XPCStalledFrame : public XPCShortLimitsTest, public testing::WithParamInterface<StalledFrame> {};

TEST_P(XPCStalledFrame, ClosesTheConnectionAtTheLimit) {
  XPCSocket client = rawConnection(socketPath());
  ASSERT_TRUE(client);
  ASSERT_TRUE(rawEcho(client, 1));
  const std::vector<uint8_t> frame = blockRequest(kEcho, GetParam().blockBytes);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<size_t> sent{0};
  const size_t sending = GetParam().sent != 0 ? GetParam().sent : frame.size() - 1;
  ASSERT_TRUE(sendCounted(client.fd(), frame.data(), sending, sent));
  EXPECT_TRUE(closedByPeer(client.fd()));
  // Two seconds of limit, checked every half second, and slack for a busy machine: far below the
  // twenty seconds of the limit when it is not set.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(echoWorks());
}

INSTANTIATE_TEST_SUITE_P(Stalls, XPCStalledFrame,
                         testing::Values(StalledFrame{"InItsLength", 16, 4},
                                         StalledFrame{"InTheLastByteOfItsBody", 8u << 20, 0}),
                         [](const testing::TestParamInfo<StalledFrame>& info) { return info.param.name; });

// Who gives up a place when every one is taken and clients keep coming.
enum class Newcomers { silent, spoken, spokenByAnotherProcess };
struct KeptPlace {
  const char* name;
  XPCMessage first;      // what the connection that keeps its place sent last
  bool replyComesLater;  // its request still runs while the newcomers arrive
  Newcomers newcomers;
};

class XPCListenerRoom : public XPCListenerTest, public testing::WithParamInterface<KeptPlace> {
 protected:
  static constexpr size_t kNewcomers = kXPCMaxConnections + 8;

  // Connections that each send a whole request, made by a child process; it holds them until
  // `release` is closed. False when it could not make them.
  bool spokenByAnotherProcess(int& release, pid_t& child) {
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return false;
    child = startXPCTestClient({"hold", socketPath(), std::to_string(kNewcomers)}, hold[0], ready[1]);
    ::close(ready[1]);
    ::close(hold[0]);
    release = hold[1];
    pollfd watch{ready[0], POLLIN, 0};
    char byte = 0;
    const bool made = ::poll(&watch, 1, 60'000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return made;
  }
};

TEST_P(XPCListenerRoom, KeepsTheConnection) {
  const KeptPlace& place = GetParam();
  XPCSocket kept = rawConnection(socketPath());
  ASSERT_TRUE(kept);
  ASSERT_EQ(writeXPCFrame(kept.fd(), place.first), XPCWriteResult::ok);
  XPCFrameReader replies(kept.fd());
  XPCMessage reply;
  if (!place.replyComesLater) {
    ASSERT_EQ(replies.read(reply), XPCFrameReader::Status::frame);
  }
  // Every newcomer arrives after the kept connection's last whole request.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<XPCSocket> newcomers;
  int release = -1;
  pid_t child = -1;
  if (place.newcomers == Newcomers::spokenByAnotherProcess) {
    ASSERT_TRUE(spokenByAnotherProcess(release, child));
  } else {
    for (size_t i = 0; i < kNewcomers; ++i) {
      newcomers.push_back(rawConnection(socketPath()));
      ASSERT_TRUE(newcomers.back()) << i;
      if (place.newcomers == Newcomers::spoken) {
        ASSERT_TRUE(rawEcho(newcomers.back(), static_cast<int64_t>(i))) << i;
      }
    }
    // Places were made among the newcomers.
    EXPECT_TRUE(closedByPeer(newcomers.front().fd()));
  }
  if (place.replyComesLater) {
    EXPECT_EQ(replies.read(reply), XPCFrameReader::Status::frame) << "the running request's reply was lost";
  }
  EXPECT_TRUE(rawEcho(kept, 9)) << "the kept connection was closed";
  if (child > 0) {
    ::close(release);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Newcomers, XPCListenerRoom,
    testing::Values(
        // A client that polls every half second is older than every connection of the last half second.
        KeptPlace{"APollerOutlivesConnectionsThatNeverSpoke",
                  {XPCMessageKind::request, kEcho, 1, {int64_t{1}}},
                  false,
                  Newcomers::silent},
        KeptPlace{"APeerHoldingMoreConnectionsGivesUpItsOwn",
                  {XPCMessageKind::request, kEcho, 1, {int64_t{1}}},
                  false,
                  Newcomers::spokenByAnotherProcess},
        KeptPlace{"ARequestThatRunsKeepsItsConnection",
                  {XPCMessageKind::request, kDelayedEcho, 1, {int64_t{8000}, int64_t{1}}},
                  true,
                  Newcomers::spoken},
        KeptPlace{"WorkLeftRunningKeepsItsConnection",
                  {XPCMessageKind::request, kBackground, 1, {int64_t{60'000}}},
                  false,
                  Newcomers::spoken}),
    [](const testing::TestParamInfo<KeptPlace>& info) { return info.param.name; });

// The budget holds every request frame from its length on: one longer than the whole budget is
// refused before its body is read, one of just the budget is served.
struct FrameAtTheBudget {
  const char* name;
  uint64_t bodyBytes;
  bool served;
};

class XPCListenerFrameCap : public XPCListenerTest, public testing::WithParamInterface<FrameAtTheBudget> {};

TEST_P(XPCListenerFrameCap, ServesOrRefusesTheFrame) {
  constexpr size_t kHead = 26;  // kind, index, reply id, count, block tag and length
  XPCSocket client = rawConnection(socketPath());
  ASSERT_TRUE(client);
  ASSERT_TRUE(rawEcho(client, 1));
  const std::vector<uint8_t> frame = blockRequest(kProcessId, GetParam().bodyBytes - kHead);
  std::atomic<size_t> sent{0};
  std::thread writer([&] { sendCounted(client.fd(), frame.data(), frame.size(), sent); });
  if (GetParam().served) {
    XPCFrameReader replies(client.fd());
    XPCMessage reply;
    EXPECT_EQ(replies.read(reply), XPCFrameReader::Status::frame);
    EXPECT_TRUE(reply.values == std::vector<XPCValue>{int64_t{::getpid()}});
  } else {
    EXPECT_TRUE(closedByPeer(client.fd()));
    // No more than the socket buffers took before the service closed the connection.
    EXPECT_LT(sent.load(), size_t{4} << 20);
  }
  client.shutdownBoth();
  writer.join();
  EXPECT_TRUE(echoWorks());
}

INSTANTIATE_TEST_SUITE_P(Lengths, XPCListenerFrameCap,
                         testing::Values(FrameAtTheBudget{"OfTheBudget", kXPCRequestBudget, true},
                                         FrameAtTheBudget{"BeyondTheBudget", kXPCRequestBudget + 1, false}),
                         [](const testing::TestParamInfo<FrameAtTheBudget>& info) { return info.param.name; });

// Whole requests waiting on the queues of many connections, whose replies are never read, hold
// no more than the one budget together (each connection alone could hold 64 MiB).
TEST_F(XPCListenerTest, WaitingRequestsOfAllConnectionsShareOneBudget) {
  constexpr size_t kConnections = 8;
  constexpr size_t kFrameBytes = 2u << 20;
  const XPCMessage large{XPCMessageKind::request, kEcho, 2, {XPCData{std::vector<uint8_t>(kFrameBytes, 0x5A)}}};
  std::vector<XPCSocket> clients;
  for (size_t i = 0; i < kConnections; ++i) {
    clients.push_back(rawConnection(socketPath()));
    ASSERT_TRUE(clients.back()) << i;
  }
  std::atomic<size_t> written{0};
  std::vector<std::thread> writers;
  for (const XPCSocket& client : clients)
    writers.emplace_back([&, fd = client.fd()] {
      for (size_t i = 0; i < kXPCMaxWaitingRequests && writeXPCFrame(fd, large) == XPCWriteResult::ok; ++i) ++written;
    });
  const size_t taken = settled(written);
  for (const XPCSocket& client : clients) client.shutdownBoth();
  for (std::thread& writer : writers) writer.join();
  // What the service holds, with a frame of each connection in its socket's buffers.
  EXPECT_LE(taken * kFrameBytes, kXPCRequestBudget + kConnections * kFrameBytes) << taken << " frames taken";
  clients.clear();
  EXPECT_TRUE(echoWorks());
}

// Frames that stall are kept as long as they like here, so only the share of each peer process
// can let another peer's request in.
class XPCStalledPeersTest : public XPCListenerTest {
 protected:
  void SetUp() override {
    ::setenv("MIRENDALE_FRAME_SECONDS", "86400", 1);
    XPCListenerTest::SetUp();
  }
  void TearDown() override {
    XPCListenerTest::TearDown();
    ::unsetenv("MIRENDALE_FRAME_SECONDS");
  }
};

// Other processes take the whole budget with six large requests that stall: frames that stop
// arriving, or requests whose replies are never read.
struct StallingPeers {
  const char* name;
  size_t peers;
  size_t connectionsEach;
  bool framesWhole;
};

class XPCStallingPeers : public XPCStalledPeersTest, public testing::WithParamInterface<StallingPeers> {
 protected:
  static constexpr size_t kStalls = 6;

  struct Child {
    pid_t pid;
    int release;
  };

  // A client process that sends a request of `blockBytes` (or its first mebibyte) on each of its
  // connections, says so on `ready`, holds them until `release` closes, and exits with how many
  // the service closed.
  pid_t stall(size_t blockBytes, const int ready[2], const int release[2]) {
    const size_t frameBytes = blockRequest(kEcho, blockBytes).size();
    const size_t sending = GetParam().framesWhole ? frameBytes : size_t{1} << 20;
    return startXPCTestClient({"stall", socketPath(), std::to_string(GetParam().connectionsEach),
                               std::to_string(blockBytes), std::to_string(sending)},
                              release[0], ready[1]);
  }

  // Seconds until a 300 KiB request on a new connection of this process is answered; a minute
  // when it is not.
  double honestRequest() {
    const auto start = std::chrono::steady_clock::now();
    XPCSocket client = rawConnection(socketPath());
    const std::vector<uint8_t> frame = blockRequest(kProcessId, 300u << 10);
    std::atomic<size_t> sent{0};
    pollfd watch{client.fd(), POLLIN, 0};
    XPCFrameReader replies(client.fd());
    XPCMessage reply;
    if (!client || !sendCounted(client.fd(), frame.data(), frame.size(), sent) || ::poll(&watch, 1, 60'000) != 1 ||
        replies.read(reply) != XPCFrameReader::Status::frame)
      return 60;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_P(XPCStallingPeers, AnotherPeersRequestIsServedAtOnce) {
  const double alone = honestRequest();
  constexpr size_t kHead = 26;
  // Each peer's first request (an echo) may still hold its bytes when its stall arrives: the
  // stalls leave room for those, or a peer could be closed as beyond its share before all have
  // stalled. The honest request needs far more than that room.
  constexpr size_t kRoomForEchoes = 1024;
  const size_t blockBytes = kXPCRequestBudget / kStalls - kHead - kRoomForEchoes;
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::vector<pid_t> children;
  for (size_t i = 0; i < GetParam().peers; ++i) children.push_back(stall(blockBytes, ready, release));
  ::close(ready[1]);
  ::close(release[0]);
  size_t stalled = 0;
  char byte = 0;
  for (; stalled < children.size(); ++stalled) {
    pollfd watch{ready[0], POLLIN, 0};
    if (::poll(&watch, 1, 60'000) != 1 || ::read(ready[0], &byte, 1) != 1) break;
  }
  ASSERT_EQ(stalled, children.size()) << "the stalling peers could not take the budget";

  const double stalling = honestRequest();
  ::close(release[1]);
  int givenUp = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 100) << status;
    givenUp += WEXITSTATUS(status);
  }
  ::close(ready[0]);
  std::printf("honest request alone %.3f s, beside the stalls %.3f s\n", alone, stalling);
  // The stalls are never given up by time here: an answer at all came through the shares.
  EXPECT_LT(stalling, 60) << "the request waited behind the stalled ones";
  // One stall made room for it; the rest were left alone.
  EXPECT_EQ(givenUp, 1);
}

INSTANTIATE_TEST_SUITE_P(Stalls, XPCStallingPeers,
                         testing::Values(StallingPeers{"UnfinishedFramesOfOnePeer", 1, 6, false},
                                         StallingPeers{"UnfinishedFramesOfThreePeers", 3, 2, false},
                                         StallingPeers{"UnfinishedFramesOfSixPeers", 6, 1, false},
                                         StallingPeers{"UnreadRepliesOfSixPeers", 6, 1, true}),
                         [](const testing::TestParamInfo<StallingPeers>& info) { return info.param.name; });

}  // namespace
