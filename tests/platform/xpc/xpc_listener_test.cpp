#include "NSXPCConnection.h"
#include "NSXPCListener.h"
#include "XPCFrame.h"
#include "XPCMalformedFrames.h"
#include "XPCSocket.h"
#include "XPCTestObject.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

  // True when the listener closes the connection within the time limit (what it sent first,
  // such as a "no reply", is skipped).
  static bool closedByPeer(int fd) {
    for (int reads = 0; reads < 100; ++reads) {
      pollfd watch{fd, POLLIN, 0};
      if (::poll(&watch, 1, 10'000) != 1) return false;
      char bytes[256];
      if (::read(fd, bytes, sizeof bytes) <= 0) return true;
    }
    return false;
  }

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

TEST_F(XPCListenerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Let the other user reach the socket, so that only the peer check stands in its way.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(socketPath().c_str(), 0777), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int failure = 0;
    XPCSocket raw = connectXPCSocket(socketPath(), failure);
    if (!raw) ::_exit(4);
    if (awaitXPCHello(raw.fd(), 2'000)) ::_exit(6);  // a refused peer is never greeted
    if (writeXPCFrame(raw.fd(), {XPCMessageKind::request, kEcho, 1, {true}}) == XPCWriteResult::failed) ::_exit(0);
    ::_exit(closedByPeer(raw.fd()) ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(delegate_->accepted, 0);
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
  EXPECT_TRUE(echoWorks());
  EXPECT_EQ(delegate_->accepted, 1);
}

}  // namespace
