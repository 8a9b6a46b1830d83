#include "NSXPCConnection.h"
#include "NSXPCListener.h"
#include "XPCRuntime.h"
#include "XPCServiceLauncher.h"
#include "XPCSocket.h"
#include "XPCTestObject.h"
#include "XPCTestClientProcess.h"
#include "XPCTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr const char* kTestService = "test.mirendale.XPCTestService";

class XPCConnectionTest : public testing::Test {
 protected:
  void SetUp() override { ::setenv("MIRENDALE_LIBEXEC_DIR", XPC_TEST_LIBEXEC, 1); }
  void TearDown() override { ::unsetenv("MIRENDALE_LIBEXEC_DIR"); }

  int64_t servicePid(NSXPCConnection& connection) {
    ReplyProbe probe;
    connection.sendRequest(kProcessId, {}, probe.handler());
    if (!probe.finish() || !probe.called() || probe.values().size() != 1) return -1;
    return std::get<int64_t>(probe.values()[0]);
  }

  TemporaryRuntime runtime_;
};

// A child running sleep: a program of ours that is no service. -1 when it could not be started.
pid_t StartSleeping() {
  // Made before the fork: the child only calls exec.
  char program[] = "/bin/sleep";
  char seconds[] = "30";
  char* arguments[] = {program, seconds, nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    ::execve(program, arguments, environ);
    ::_exit(127);
  }
  if (child < 0) return -1;
  // Until it runs sleep it is a copy of this program.
  const std::filesystem::path sleep = std::filesystem::canonical("/bin/sleep");
  waitFor([&] {
    std::error_code unreadable;
    return std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", unreadable) == sleep;
  });
  return child;
}

// Gone, or a zombie waiting for a reaper that is not ours.
bool processEnded(int64_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close = line.rfind(')');
  return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
}

TEST_F(XPCConnectionTest, EveryValueTypeMakesTheRoundTrip) {
  NSXPCConnection connection(kTestService);
  // As large as a request may be, beside the other values.
  std::vector<uint8_t> block(kXPCRequestBudget - (1u << 20));
  for (size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<uint8_t>(i >> 12);
  block.back() = 0xA5;
  std::vector<XPCValue> sent = {XPCText{"数据扫描服务"}, XPCText{}, true, int64_t{-1}, uint64_t{1ull << 63},
                                XPCData{}, XPCData{std::vector<uint8_t>{1, 2, 3}}, XPCData{block}};
  ReplyProbe probe;
  connection.sendRequest(kEcho, sent, probe.handler());
  // The send returns at once, so the wait covers the whole of both transfers.
  ASSERT_TRUE(probe.finish(std::chrono::seconds(180)));
  ASSERT_TRUE(probe.called());
  EXPECT_TRUE(probe.values() == sent);
  EXPECT_NE(probe.thread(), std::this_thread::get_id());
}

TEST_F(XPCConnectionTest, RequestsRunInOrderAndRepliesComeOnOneThread) {
  NSXPCConnection connection(kTestService);
  constexpr int kCount = 12;
  std::mutex mutex;
  std::vector<int64_t> order;
  std::vector<std::thread::id> threads;
  std::vector<ReplyProbe> probes(kCount);
  for (int64_t i = 0; i < kCount; ++i) {
    // Earlier requests sleep longer: any overlap would reorder the replies.
    std::vector<XPCValue> arguments = {int64_t{(kCount - i) * 3}, i};
    XPCReplyHandler inner = probes[i].handler();
    connection.sendRequest(kDelayedEcho, arguments, [&, inner](std::vector<XPCValue>&& values) mutable {
      {
        std::lock_guard lock(mutex);
        order.push_back(std::get<int64_t>(values.at(0)));
        threads.push_back(std::this_thread::get_id());
      }
      inner(std::move(values));
    });
  }
  for (ReplyProbe& probe : probes) ASSERT_TRUE(probe.finish());
  std::vector<int64_t> expected(kCount);
  for (int64_t i = 0; i < kCount; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  for (std::thread::id thread : threads) EXPECT_EQ(thread, threads.front());
}

TEST_F(XPCConnectionTest, DeclinedReplyReleasesTheCallbackUncalled) {
  NSXPCConnection connection(kTestService);
  auto token = std::make_shared<int>(0);
  ReplyProbe probe;
  XPCReplyHandler inner = probe.handler();
  connection.sendRequest(kNoReply, {}, [token, inner](std::vector<XPCValue>&& values) mutable { inner(std::move(values)); });
  inner = nullptr;
  ASSERT_TRUE(probe.finish());
  EXPECT_FALSE(probe.called());
  EXPECT_TRUE(waitFor([&] { return token.use_count() == 1; }));
  // The connection keeps serving.
  EXPECT_GT(servicePid(connection), 0);
}

TEST_F(XPCConnectionTest, LosingTheServiceReleasesCallbacksAndNextRequestStartsItAgain) {
  NSXPCConnection connection(kTestService);
  std::atomic<int> interruptions{0};
  connection.setInterruptionHandler([&] { ++interruptions; });
  int64_t first = servicePid(connection);
  ASSERT_GT(first, 0);

  auto token = std::make_shared<int>(0);
  ReplyProbe held;
  XPCReplyHandler inner = held.handler();
  connection.sendRequest(kHold, {}, [token, inner](std::vector<XPCValue>&& values) mutable { inner(std::move(values)); });
  inner = nullptr;
  ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
  ASSERT_TRUE(held.finish());
  EXPECT_FALSE(held.called());
  EXPECT_TRUE(waitFor([&] { return token.use_count() == 1; }));
  EXPECT_TRUE(waitFor([&] { return interruptions == 1; }));

  int64_t second = servicePid(connection);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(interruptions, 1);
}

// What a service that is being killed looks like from outside: its socket still takes
// connections into the backlog, then closes them without a greeting.
TEST_F(XPCConnectionTest, AListenerThatNeverGreetsCountsAsNobodyListening) {
  int failure = 0;
  XPCSocket dying = listenXPCSocket(runtime_.path() + "/" + kTestService + ".sock", failure);
  ASSERT_TRUE(dying) << failure;
  std::atomic<bool> done{false};
  std::thread closer([&] {
    while (!done) {
      pollfd watch{dying.fd(), POLLIN, 0};
      if (::poll(&watch, 1, 20) == 1) XPCSocket(::accept(dying.fd(), nullptr, nullptr));
    }
  });
  NSXPCConnection connection(kTestService);
  std::atomic<int> interruptions{0};
  connection.setInterruptionHandler([&] { ++interruptions; });
  EXPECT_GT(servicePid(connection), 0);
  EXPECT_EQ(interruptions, 0);
  done = true;
  closer.join();
}

// A service that hangs, stopped or never greeting, holds up neither a request, which returns at
// once while the connection is made elsewhere, nor closing, which calls the attempt off.
TEST_F(XPCConnectionTest, AHungServiceHoldsUpNeitherTheSenderNorTheClose) {
  using std::chrono::steady_clock;
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped service" : "listener that never greets");
    NSXPCConnection starter(kTestService);
    XPCSocket mute;
    int64_t service = -1;
    if (stopped) {
      service = servicePid(starter);
      ASSERT_GT(service, 0);
      ASSERT_EQ(::kill(static_cast<pid_t>(service), SIGSTOP), 0);
    } else {
      int failure = 0;
      mute = listenXPCSocket(runtime_.path() + "/" + kTestService + ".sock", failure);
      ASSERT_TRUE(mute) << failure;
    }
    auto connection = std::make_unique<NSXPCConnection>(kTestService);
    std::atomic<int> handlers{0};
    connection->setInvalidationHandler([&] { ++handlers; });
    connection->setInterruptionHandler([&] { ++handlers; });
    ReplyProbe probe;
    // Held up, either would wait for the greeting, up to thirty seconds; a busy machine takes
    // far less than a third of that.
    const auto heldUp = std::chrono::seconds(10);
    auto sending = steady_clock::now();
    connection->sendRequest(kEcho, {true}, probe.handler());
    EXPECT_LT(steady_clock::now() - sending, heldUp);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the greeting is awaited now
    auto closing = steady_clock::now();
    connection.reset();
    EXPECT_LT(steady_clock::now() - closing, heldUp);
    ASSERT_TRUE(probe.finish(heldUp));
    EXPECT_FALSE(probe.called());
    EXPECT_EQ(handlers, 0);
    if (stopped) ::kill(static_cast<pid_t>(service), SIGKILL);
  }
}

// A client ends the stopped service it is connected to, known by the process that greeted it; the
// connection is then lost like any. A process that is not that service (this one, another program
// of ours, none) is never signalled.
TEST_F(XPCConnectionTest, EndingTheServiceEndsOnlyTheServiceProcess) {
  NSXPCConnection connection(kTestService);
  std::atomic<int> interruptions{0};
  connection.setInterruptionHandler([&] { ++interruptions; });
  const int64_t service = servicePid(connection);
  ASSERT_GT(service, 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(service), SIGSTOP), 0);
  EXPECT_TRUE(connection.endService());
  EXPECT_TRUE(waitFor([&] { return processEnded(service); }));
  if (!processEnded(service)) ::kill(static_cast<pid_t>(service), SIGKILL);
  EXPECT_TRUE(waitFor([&] { return interruptions == 1; }));
  EXPECT_FALSE(connection.endService());  // nothing to end until it connects again

  // Never taken for the service that greets: another program of ours, this process, none.
  const std::string executable = std::string(XPC_TEST_LIBEXEC) + "/XPCTestService";
  const pid_t other = StartSleeping();
  ASSERT_GT(other, 0);
  int greeted[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, greeted), 0);
  for (const pid_t pid : {other, ::getpid(), pid_t{0}, pid_t{-1}})
    EXPECT_EQ(XPCServiceProcess::Greeted(pid, greeted[0], executable), nullptr) << pid;
  EXPECT_FALSE(processEnded(other));
  ::close(greeted[0]);
  ::close(greeted[1]);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// A service whose executable was replaced on disk while it runs (an upgrade) is still ended: by
// the client that started it, and by one that found it listening after the replacement.
TEST_F(XPCConnectionTest, AServiceWhoseExecutableWasReplacedIsStillEnded) {
  const std::string libexec = runtime_.path() + "/libexec";
  std::filesystem::create_directories(libexec);
  const std::string executable = libexec + "/XPCTestService";
  std::filesystem::copy_file(std::string(XPC_TEST_LIBEXEC) + "/XPCTestService", executable);
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  for (const bool starter : {true, false}) {
    SCOPED_TRACE(starter ? "the client that started it" : "a client that found it");
    NSXPCConnection first(kTestService);
    const int64_t service = servicePid(first);
    ASSERT_GT(service, 0);
    std::filesystem::copy_file(executable, executable + ".new");
    std::filesystem::rename(executable + ".new", executable);
    NSXPCConnection second(kTestService);
    ASSERT_EQ(servicePid(second), service);
    ASSERT_EQ(::kill(static_cast<pid_t>(service), SIGSTOP), 0);
    EXPECT_TRUE((starter ? first : second).endService());
    EXPECT_TRUE(processEnded(service));
    if (!processEnded(service)) ::kill(static_cast<pid_t>(service), SIGKILL);
  }
}

// A service this process started that hangs before it greets anyone is known from its start: it
// is found to answer nothing, and ended.
TEST_F(XPCConnectionTest, AServiceThatHangsBeforeItGreetsIsEndedThroughItsStart) {
  const std::string libexec = runtime_.path() + "/libexec";
  std::filesystem::create_directories(libexec);
  {
    std::ofstream script(libexec + "/XPCTestService");
    script << "#!/bin/sh\nwhile :; do sleep 1; done\n";
  }
  std::filesystem::permissions(libexec + "/XPCTestService", std::filesystem::perms::owner_all);
  ::setenv("MIRENDALE_LIBEXEC_DIR", libexec.c_str(), 1);
  NSXPCConnection connection(kTestService);
  ReplyProbe probe;
  connection.sendRequest(kEcho, {true}, probe.handler());
  std::shared_ptr<XPCServiceProcess> started;
  ASSERT_TRUE(waitFor(
      [&] { return (started = xpcStartedService(xpcServiceSocketPath(runtime_.path(), kTestService))) != nullptr; }));
  EXPECT_FALSE(connection.serviceAnswers(std::chrono::milliseconds(300)));
  EXPECT_TRUE(connection.endService());
  EXPECT_TRUE(started->gone());
}

// A service named for one process alone goes when that process ends, and takes the process's
// socket and lock with it.
TEST_F(XPCConnectionTest, AnInstancesSocketAndLockGoWhenTheInstanceEnds) {
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t instance = startXPCTestClient({"service-pid", kTestService, "own"}, -1, told[1]);
  ASSERT_GT(instance, 0);
  ::close(told[1]);
  int64_t service = -1;
  const bool heard = ::read(told[0], &service, sizeof service) == sizeof service;
  ::close(told[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(instance, &status, 0), instance);
  ASSERT_TRUE(heard && service > 0) << status;
  EXPECT_TRUE(waitFor([&] { return processEnded(service); }));
  const std::string name = std::string(kTestService) + "@" + std::to_string(instance);
  std::error_code failure;
  EXPECT_FALSE(std::filesystem::exists(xpcServiceSocketPath(runtime_.path(), name), failure));
  EXPECT_FALSE(std::filesystem::exists(runtime_.path() + "/" + name + ".lock", failure));
}

// What the services of processes that have ended without them left behind goes at the next
// start: a socket nobody listens at, a lock nobody holds. A live process's files stay, and so do
// those still in use.
TEST_F(XPCConnectionTest, AStartRemovesTheSocketsAndLocksOfEndedProcesses) {
  // Above the kernel's highest process number: no process has it, nor takes it over meanwhile
  // (a number freed a moment ago may be handed out again at once: see ns_last_pid below).
  constexpr pid_t gone = (1 << 22) + 1;
  const pid_t alive = StartSleeping();
  ASSERT_GT(alive, 0);
  const struct {
    const char* label;
    pid_t owner;
    bool socket;  // else a lock
    bool inUse;   // listened at, or held
    bool removed;
  } cases[] = {
      {"socket of an ended process", gone, true, false, true},
      {"lock of an ended process", gone, false, false, true},
      {"socket of an ended process its service still listens at", gone, true, true, false},
      {"lock of an ended process a start holds", gone, false, true, false},
      {"socket of a live process", alive, true, false, false},
      {"lock of a live process", alive, false, false, false},
  };
  std::vector<XPCSocket> listening;
  std::vector<int> held;
  std::vector<std::string> paths;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string name = "test.mirendale.Case" + std::to_string(i) + "@" + std::to_string(c.owner);
    int failure = 0;
    if (c.socket) {
      paths.push_back(xpcServiceSocketPath(runtime_.path(), name));
      XPCSocket listener = listenXPCSocket(paths.back(), failure);
      ASSERT_TRUE(listener) << failure;
      if (c.inUse) listening.push_back(std::move(listener));
    } else {
      paths.push_back(runtime_.path() + "/" + name + ".lock");
      const int fd = ::open(paths.back().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      if (!c.inUse) {
        ::close(fd);
        continue;
      }
      held.push_back(fd);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    }
  }
  NSXPCConnection connection(kTestService);
  EXPECT_GT(servicePid(connection), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::error_code failure;
    EXPECT_EQ(std::filesystem::exists(paths[i], failure), !cases[i].removed) << cases[i].label;
  }
  for (const int fd : held) ::close(fd);
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
}

// A stopped service accepts nothing: once its backlog is full a connect would wait for ever.
// The liveness check gives up within its limit all the same.
TEST_F(XPCConnectionTest, TheLivenessCheckGivesUpOnAStoppedServiceWithAFullBacklog) {
  const std::string path = xpcServiceSocketPath(runtime_.path(), kTestService);
  XPCSocket stopped(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(stopped.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(stopped.fd(), 0), 0);
  std::vector<XPCSocket> queued;
  for (;;) {
    XPCSocket waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::connect(waiting.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
      break;
    }
    queued.push_back(std::move(waiting));
    ASSERT_LT(queued.size(), 1000u) << "the backlog never filled";
  }

  constexpr int kLimitMs = 500;
  std::atomic<bool> done{false};
  bool answers = true;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration took{};
  std::thread check([&] {
    answers = xpcServiceAnswers(path, nullptr, kLimitMs);
    took = std::chrono::steady_clock::now() - start;
    done = true;
  });
  const bool returned = waitFor([&] { return done.load(); }, std::chrono::seconds(20));
  // A check still blocked is let go by the listener's end.
  stopped = XPCSocket();
  check.join();
  ASSERT_TRUE(returned) << "the check was still blocked after 20 s";
  EXPECT_FALSE(answers);
  // The limit, and time for a loaded machine to run the check's thread.
  EXPECT_LT(took, std::chrono::milliseconds(kLimitMs) + std::chrono::seconds(5));
  EXPECT_GE(took, std::chrono::milliseconds(kLimitMs));
}

// A process held from its start is never mistaken for one that took its number over once it
// ended: ending it then ends nothing else.
TEST(XPCServiceProcess, AProcessThatTookTheNumberOverIsNeverEnded) {
  const pid_t first = StartSleeping();
  ASSERT_GT(first, 0);
  const std::shared_ptr<XPCServiceProcess> held = XPCServiceProcess::Started(first);
  ASSERT_NE(held, nullptr);
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  // The number is handed out next to a process of the same program (root may choose it); other
  // processes of the machine may take it first, so it is tried a few times.
  pid_t second = -1;
  for (int attempt = 0; attempt < 100 && second != first; ++attempt) {
    if (second > 0) {
      ::kill(second, SIGKILL);
      ::waitpid(second, nullptr, 0);
    }
    std::ofstream("/proc/sys/kernel/ns_last_pid") << first - 1;
    second = StartSleeping();
  }
  if (second != first) {
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
    GTEST_SKIP() << "the process number could not be handed out again";
  }
  EXPECT_TRUE(held->gone());
  EXPECT_TRUE(held->end());  // the process it held is gone
  EXPECT_FALSE(processEnded(second));
  ::kill(second, SIGKILL);
  ::waitpid(second, nullptr, 0);
}

TEST_F(XPCConnectionTest, MissingServiceInvalidatesTheConnection) {
  NSXPCConnection connection("test.mirendale.NoSuchService");
  std::atomic<int> invalidations{0};
  connection.setInvalidationHandler([&] { ++invalidations; });
  for (int attempt = 0; attempt < 2; ++attempt) {
    ReplyProbe probe;
    connection.sendRequest(kEcho, {true}, probe.handler());
    ASSERT_TRUE(probe.finish());
    EXPECT_FALSE(probe.called());
  }
  // The handler runs on the thread that tried to connect, after the callbacks it released.
  EXPECT_TRUE(waitFor([&] { return invalidations == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(invalidations, 1);
}

// The connection is made on a thread of the client's own, with the environment as it stood when
// the request was sent: the sender may change its environment meanwhile, and setenv moves the
// table a reader on another thread would walk.
TEST_F(XPCConnectionTest, TheServiceIsFoundWithTheEnvironmentOfTheSend) {
  // Holding the start lock keeps the client's writer waiting before it looks for the executable.
  const std::string lockPath = runtime_.path() + "/" + kTestService + ".lock";
  const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  NSXPCConnection connection(kTestService);
  ReplyProbe probe;
  connection.sendRequest(kEcho, {true}, probe.handler());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::setenv("MIRENDALE_LIBEXEC_DIR", "/nonexistent", 1);
  for (int i = 0; i < 100; ++i) ::setenv(("MIRENDALE_TEST_FILLER_" + std::to_string(i)).c_str(), "x", 1);
  ::close(held);
  ASSERT_TRUE(probe.finish());
  EXPECT_TRUE(probe.called());
  for (int i = 0; i < 100; ++i) ::unsetenv(("MIRENDALE_TEST_FILLER_" + std::to_string(i)).c_str());
}

TEST_F(XPCConnectionTest, ExplicitInvalidationReleasesPendingCallbacks) {
  NSXPCConnection connection(kTestService);
  std::atomic<int> invalidations{0}, interruptions{0};
  connection.setInvalidationHandler([&] { ++invalidations; });
  connection.setInterruptionHandler([&] { ++interruptions; });
  ReplyProbe held;
  connection.sendRequest(kHold, {}, held.handler());
  connection.invalidate();
  ASSERT_TRUE(held.finish());
  EXPECT_FALSE(held.called());
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(interruptions, 0);
}

// Two processes that find nobody listening at the same moment still share one service; two that
// each name the service for themselves (two instances of the application) never do.
TEST_F(XPCConnectionTest, RacingClientsStartOneService) {
  for (const bool ownNames : {false, true}) {
    SCOPED_TRACE(ownNames ? "a name of each process's own" : "one name");
    int results[2], release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      // Each stays (and keeps a service it may have started alive) until this has both answers.
      child = startXPCTestClient({"service-pid", kTestService, ownNames ? "own" : "shared"}, release[0], results[1]);
      ASSERT_GT(child, 0);
    }
    ::close(release[0]);
    ::close(results[1]);
    int64_t pids[2] = {0, 0};
    for (int64_t& pid : pids) ASSERT_EQ(::read(results[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    ::close(release[1]);
    ::close(results[0]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_GT(pids[0], 0);
    EXPECT_GT(pids[1], 0);
    if (ownNames)
      EXPECT_NE(pids[0], pids[1]);
    else
      EXPECT_EQ(pids[0], pids[1]);
  }
}

TEST_F(XPCConnectionTest, ServiceEndsWithTheProcessThatStartedIt) {
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  const pid_t child = startXPCTestClient({"service-pid", kTestService}, -1, results[1]);
  ASSERT_GT(child, 0);
  ::close(results[1]);
  int64_t service = 0;
  ASSERT_EQ(::read(results[0], &service, sizeof service), static_cast<ssize_t>(sizeof service));
  ::close(results[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_GT(service, 0);
  EXPECT_TRUE(waitFor([&] { return processEnded(service); }));
}

}  // namespace
