// A client process of the IPC tests. A test that runs threads starts it rather than forking a
// copy of itself that would allocate: a fork taken while another thread allocates may find the
// allocator locked for ever. Answers go to standard output; standard input closing releases what
// a client holds. Modes:
//   service-pid <service> [own]          asks the service (or the process's own instance of it)
//                                        for its pid, writes it (8 bytes), holds the connection
//   refused-peer <socket>                as another user: never greeted, and closed
//   hold <socket> <connections>          echoes once on each connection, writes a byte, holds them
//   stall <socket> <connections> <block bytes> <bytes sent>
//                                        sends part of a large request on each connection after an
//                                        echo, writes a byte, holds them; ends with how many the
//                                        service closed meanwhile
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NSXPCConnection.h"
#include "XPCRawClient.h"
#include "XPCRuntime.h"
#include "XPCTestSupport.h"

namespace {

bool Told(const void* bytes, size_t size) { return ::write(STDOUT_FILENO, bytes, size) == static_cast<ssize_t>(size); }

void AwaitRelease() {
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {}
}

int ServicePid(const std::string& service, bool own) {
  int64_t pid = -1;
  {
    NSXPCConnection connection(own ? xpcOwnServiceName(service) : service);
    ReplyProbe probe;
    connection.sendRequest(kProcessId, {}, probe.handler());
    if (probe.finish() && probe.called() && probe.values().size() == 1) pid = std::get<int64_t>(probe.values()[0]);
    if (!Told(&pid, sizeof pid)) return 2;
    AwaitRelease();
  }
  return pid > 0 ? 0 : 1;
}

int RefusedPeer(const std::string& socket) {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
  int failure = 0;
  XPCSocket raw = connectXPCSocket(socket, failure);
  if (!raw) return 4;
  if (awaitXPCHello(raw.fd(), 2'000)) return 6;  // a refused peer is never greeted
  if (writeXPCFrame(raw.fd(), {XPCMessageKind::request, kEcho, 1, {true}}) == XPCWriteResult::failed) return 0;
  return closedByPeer(raw.fd()) ? 0 : 5;
}

int Hold(const std::string& socket, size_t connections) {
  std::vector<XPCSocket> held;
  for (size_t i = 0; i < connections; ++i) {
    held.push_back(rawConnection(socket));
    if (!held.back() || !rawEcho(held.back(), static_cast<int64_t>(i))) return 3;
  }
  const char byte = 1;
  if (!Told(&byte, 1)) return 4;
  AwaitRelease();
  return 0;
}

int Stall(const std::string& socket, size_t connections, size_t blockBytes, size_t sending) {
  const std::vector<uint8_t> frame = blockRequest(kEcho, blockBytes);
  if (sending > frame.size()) return 100;
  std::vector<XPCSocket> held;
  for (size_t i = 0; i < connections; ++i) {
    held.push_back(rawConnection(socket));
    std::atomic<size_t> sent{0};
    if (!held.back() || !rawEcho(held.back(), 1) || !sendCounted(held.back().fd(), frame.data(), sending, sent))
      return 100;
  }
  const char byte = 1;
  if (!Told(&byte, 1)) return 101;
  AwaitRelease();
  // What a connection holds is read until it ends (closed) or has nothing more for now (open).
  int closed = 0;
  for (const XPCSocket& connection : held) {
    char reply[64 * 1024];
    ssize_t got = 0;
    while ((got = ::recv(connection.fd(), reply, sizeof reply, MSG_DONTWAIT)) > 0) {}
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;
  }
  return closed;
}

size_t Count(const char* text) { return static_cast<size_t>(std::strtoull(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "service-pid" && argc >= 3) return ServicePid(argv[2], argc > 3 && std::strcmp(argv[3], "own") == 0);
  if (mode == "refused-peer" && argc == 3) return RefusedPeer(argv[2]);
  if (mode == "hold" && argc == 4) return Hold(argv[2], Count(argv[3]));
  if (mode == "stall" && argc == 6) return Stall(argv[2], Count(argv[3]), Count(argv[4]), Count(argv[5]));
  return 125;
}
