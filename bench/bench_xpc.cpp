// Request round trips per second and the throughput of a 256 MB reply, each against a plain
// socketpair moving the same bytes in the same run.
#include "NSXPCConnection.h"
#include "NSXPCListener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kPing = 1;
constexpr uint32_t kBlock = 2;
// 256u << 20 is 268,435,456 bytes. The rates printed in main divide by 1e6, so one block counts
// there as about 268.4 MB.
constexpr size_t kBlockSize = 256u << 20;
constexpr int kRoundTrips = 20000;
constexpr int kBlockRuns = 5;
// Frame sizes of the ping request (no value) and its reply (one int64), for the baseline.
constexpr size_t kPingRequestBytes = 25;
constexpr size_t kPingReplyBytes = 34;

class BenchObject : public NSXPCExportedObject {
 public:
  bool handleRequest(uint32_t index, std::vector<XPCValue>&&, NSXPCReply reply) override {
    if (index == kPing) return reply.send({int64_t{1}}), true;
    // The block is built anew for each request, so filling it falls within the timed round trip.
    // plainBytesPerSecond() fills its source once, before its clock starts.
    if (index == kBlock) return reply.send(makeXPCValues(XPCData{std::vector<uint8_t>(kBlockSize, 0x5A)})), true;
    return false;
  }
};

class BenchDelegate : public NSXPCListenerDelegate {
 public:
  bool shouldAcceptNewConnection(NSXPCConnection& connection) override {
    // Each accepted connection gets its own object, which holds no state.
    connection.setExportedObject(std::make_shared<BenchObject>());
    return true;
  }
};

// Sends one request and waits for its reply.
size_t call(NSXPCConnection& connection, uint32_t index) {
  // The reply callback captures these locals by reference, so this function must not return before
  // the callback has run. The wait below has no time limit for that reason.
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  size_t bytes = 0;
  connection.sendRequest(index, {}, [&](std::vector<XPCValue>&& values) {
    // The size is stored before done is set under the lock, so the waiting thread sees it once it
    // sees done. A reply that is empty or holds no data leaves bytes at 0, as a ping's int64 does.
    if (auto* data = values.empty() ? nullptr : std::get_if<XPCData>(&values[0]); data && *data) bytes = (*data)->size();
    std::lock_guard lock(mutex);
    done = true;
    wake.notify_one();
  });
  std::unique_lock lock(mutex);
  // The predicate covers a reply that arrives before the wait begins, as well as spurious wakeups.
  wake.wait(lock, [&] { return done; });
  return bytes;
}

// Loops because a stream socket may move fewer bytes than asked for. Returns false on an error or
// at end of stream, with part of the bytes possibly moved already.
bool moveAll(int fd, uint8_t* bytes, size_t size, bool writing) {
  while (size > 0) {
    ssize_t n = writing ? ::write(fd, bytes, size) : ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double plainRoundTripsPerSecond() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // The echo side answers each 25-byte request with 34 bytes, and the next request goes out only
  // after that reply is read, so the trips run strictly one after another, as they do through
  // call().
  std::thread echo([fd = fds[1]] {
    uint8_t request[kPingRequestBytes], reply[kPingReplyBytes] = {};
    for (int i = 0; i < kRoundTrips; ++i)
      if (!moveAll(fd, request, sizeof request, false) || !moveAll(fd, reply, sizeof reply, true)) return;
  });
  uint8_t request[kPingRequestBytes] = {}, reply[kPingReplyBytes];
  auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    moveAll(fds[0], request, sizeof request, true);
    moveAll(fds[0], reply, sizeof reply, false);
  }
  // Taken before the join, so the thread's ending is not timed.
  double rate = kRoundTrips / seconds(start);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return rate;
}

double plainBytesPerSecond() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // Both buffers are filled before the clock starts, which keeps the first touch of their pages
  // out of the measurement.
  std::vector<uint8_t> source(kBlockSize, 0x5A), target(kBlockSize, 0);
  auto start = Clock::now();
  for (int run = 0; run < kBlockRuns; ++run) {
    // Writing needs a thread of its own: a block is far larger than a socket buffer normally
    // holds, so a write on the reading thread would block with nobody draining the other end.
    std::thread writer([&] { moveAll(fds[1], source.data(), source.size(), true); });
    moveAll(fds[0], target.data(), target.size(), false);
    writer.join();
  }
  double rate = double(kBlockSize) * kBlockRuns / seconds(start);
  ::close(fds[0]);
  ::close(fds[1]);
  return rate;
}

}  // namespace

int main() {
  // mkdtemp() replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/mirendale-bench-XXXXXX";
  std::string runtime = ::mkdtemp(pattern);
  ::setenv("MIRENDALE_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string name = "bench.mirendale.Xpc";
  NSXPCListener listener(runtime + "/" + name + ".sock");
  listener.setDelegate(std::make_shared<BenchDelegate>());
  // Serving has its own thread because this one plays the client. The thread is joined only after
  // invalidate().
  std::thread serving([&] { listener.resume(); });
  int status = 0;
  {
    NSXPCConnection connection(name);
    call(connection, kPing);  // connect outside the timing

    auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) call(connection, kPing);
    double xpcTrips = kRoundTrips / seconds(start);
    double plainTrips = plainRoundTripsPerSecond();
    std::printf("round trips: %.0f/s over xpc, %.0f/s plain socketpair, ratio %.3f\n", xpcTrips, plainTrips,
                xpcTrips / plainTrips);

    start = Clock::now();
    size_t received = 0;
    for (int run = 0; run < kBlockRuns; ++run) received += call(connection, kBlock);
    // The rate counts the bytes that arrived, not those expected, so an empty reply lowers it.
    double xpcBytes = double(received) / seconds(start);
    double plainBytes = plainBytesPerSecond();
    std::printf("256 MB reply: %.0f MB/s over xpc, %.0f MB/s plain socketpair copy, ratio %.3f\n", xpcBytes / 1e6,
                plainBytes / 1e6, xpcBytes / plainBytes);
    // Five whole replies make 1,342,177,280 bytes; any other total makes the program exit with 1.
    if (received != kBlockSize * kBlockRuns) status = 1;
  }
  listener.invalidate();
  serving.join();
  std::filesystem::remove_all(runtime);
  return status;
}
