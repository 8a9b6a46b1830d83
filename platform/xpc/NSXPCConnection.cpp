#include "NSXPCConnection.h"

#include "XPCFrame.h"
#include "XPCRuntime.h"
#include "XPCSender.h"
#include "XPCServerSession.h"
#include "XPCServiceLauncher.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <atomic>
#include <mutex>
#include <thread>

struct NSXPCConnection::ClientState : std::enable_shared_from_this<ClientState> {
  // A request on its way to the socket it was made for; null when it was made while no
  // connection was open, and the writer opens one for it.
  struct Outgoing {
    std::shared_ptr<XPCSender> sender;
    XPCMessage message;
    // Without a sender: the environment the connection is made with, taken by the caller.
    std::shared_ptr<const XPCEnvironment> environment;
  };

  std::string serviceName;
  // Calls off a connection attempt under way when the client closes or is invalidated.
  XPCConnectAbort abort;
  std::mutex mutex;  // everything below
  std::condition_variable wake;
  std::shared_ptr<XPCSender> current;
  // The service process behind `current`; null while none is open, or it is not known.
  std::shared_ptr<XPCServiceProcess> process;
  // Where the service is looked for: known from the first attempt to connect.
  std::string socketPath;
  bool connecting = false;  // the writer is making the connection
  std::map<uint64_t, XPCReplyHandler> pending;
  uint64_t nextReplyId = 1;
  bool invalid = false;
  bool stopping = false;
  std::function<void()> interruptionHandler;
  std::function<void()> invalidationHandler;
  std::thread replyThread;
  // Requests leave through the writer thread, in the order they were made, so that a caller never
  // waits for room in the socket of a service that has stopped reading, nor for a connection to
  // be made: the writer starts the service and awaits its greeting.
  std::deque<Outgoing> outbox;
  std::condition_variable outboxWake;  // something to write, or stopping
  std::condition_variable outboxMoved;  // the writer finished a request or waits for room
  bool writing = false;                 // the writer holds a request it has not finished
  bool waitingForRoom = false;
  std::thread writerThread;

  // Opens the connection the requests made while none was open go to (writer thread); null
  // when none can be had, after which the connection is invalid.
  std::shared_ptr<XPCSender> open(const XPCEnvironment* environment) {
    // Known before the attempt waits for a greeting: a service this process started there and
    // that hangs before it greets is then asked after, and ended, through it.
    std::string unusable;
    const std::string folder = environment ? xpcRuntimeDirectory(unusable, *environment) : std::string();
    {
      std::lock_guard lock(mutex);
      if (!folder.empty()) socketPath = xpcServiceSocketPath(folder, serviceName);
      connecting = true;
    }
    XPCServiceConnection made = connectToXPCService(serviceName, &abort, environment);
    std::shared_ptr<XPCSender> sender;
    if (made.socket) sender = std::make_shared<XPCSender>(std::move(made.socket));
    {
      std::lock_guard lock(mutex);
      connecting = false;
      if (invalid || stopping) return nullptr;
      if (sender) {
        current = sender;
        process = made.process;
        socketPath = made.socketPath;
        for (Outgoing& waiting : outbox)
          if (!waiting.sender) waiting.sender = sender;
        if (!replyThread.joinable()) replyThread = std::thread([self = shared_from_this()] { self->replyLoop(); });
      }
    }
    if (!sender) {
      std::fprintf(stderr, "NSXPCConnection: %s\n", made.error.c_str());
      invalidate();
      return nullptr;
    }
    wake.notify_all();
    return sender;
  }

  void replyLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || current; });
      if (stopping) return;
      std::shared_ptr<XPCSender> sender = current;
      lock.unlock();
      // Replies come from the service this client started or found in its own runtime folder.
      XPCFrameReader reader(sender->fd(), nullptr, XPCFrameReader::Storage::reservedAsDeclared);
      XPCMessage message;
      while (reader.read(message) == XPCFrameReader::Status::frame && message.kind != XPCMessageKind::request)
        deliver(std::move(message));
      sender->shutdown();
      lost(sender);
      lock.lock();
    }
  }

  void deliver(XPCMessage&& message) {
    XPCReplyHandler handler;
    {
      std::lock_guard lock(mutex);
      auto found = pending.find(message.replyId);
      if (found == pending.end()) return;
      handler = std::move(found->second);
      pending.erase(found);
    }
    if (message.kind == XPCMessageKind::reply) handler(std::move(message.values));
  }

  void lost(const std::shared_ptr<XPCSender>& sender) {
    std::map<uint64_t, XPCReplyHandler> released;
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex);
      if (current != sender) return;
      current.reset();
      process.reset();
      released.swap(pending);
      if (!stopping && !invalid) handler = interruptionHandler;
    }
    released.clear();
    if (handler) handler();
  }

  void invalidate() {
    std::map<uint64_t, XPCReplyHandler> released;
    std::function<void()> handler;
    std::shared_ptr<XPCSender> sender;
    {
      std::lock_guard lock(mutex);
      if (invalid || stopping) return;
      invalid = true;
      released.swap(pending);
      sender = std::move(current);
      process.reset();
      handler = invalidationHandler;
    }
    abort.callOff();
    if (sender) sender->shutdown();
    released.clear();
    if (handler) handler();
  }

  void send(uint32_t index, std::vector<XPCValue>&& arguments, XPCReplyHandler&& reply) {
    {
      std::lock_guard lock(mutex);
      if (invalid || stopping) return;  // the callback is released on return, outside the lock
      uint64_t replyId = 0;
      if (reply) {
        replyId = nextReplyId++;
        pending.emplace(replyId, std::move(reply));
      }
      // Taken here, on the caller's thread, for a request that needs a connection made: the writer
      // that makes it must not read the environment this thread may change.
      std::shared_ptr<const XPCEnvironment> environment;
      if (!current) environment = std::make_shared<const XPCEnvironment>(XPCEnvironment::Current());
      outbox.push_back(
          {current, XPCMessage{XPCMessageKind::request, index, replyId, std::move(arguments)}, std::move(environment)});
      if (!writerThread.joinable()) writerThread = std::thread([self = shared_from_this()] { self->writeLoop(); });
    }
    outboxWake.notify_one();
  }

  void writeLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      outboxWake.wait(lock, [this] { return stopping || !outbox.empty(); });
      if (outbox.empty()) return;
      Outgoing next = std::move(outbox.front());
      outbox.pop_front();
      writing = true;
      const bool opening = !next.sender && !invalid && !stopping;
      lock.unlock();
      if (opening) next.sender = open(next.environment.get());
      // Made for a connection that could not be opened, or that a closing client no longer opens:
      // its callback goes with the pending ones.
      const XPCWriteResult result =
          !next.sender ? XPCWriteResult::failed : next.sender->send(next.message, [this](bool waiting) {
            {
              std::lock_guard waitLock(mutex);
              waitingForRoom = waiting;
            }
            outboxMoved.notify_all();
          });
      // A failed write has shut the socket; the reply thread then reports the interruption.
      XPCReplyHandler dropped;
      lock.lock();
      if (result == XPCWriteResult::tooLarge) {
        std::fprintf(stderr, "NSXPCConnection: request %u is too large to send\n", next.message.index);
        if (auto found = pending.find(next.message.replyId); found != pending.end()) {
          dropped = std::move(found->second);
          pending.erase(found);
        }
      }
      writing = false;
      lock.unlock();
      outboxMoved.notify_all();
      dropped = nullptr;  // released outside the lock: it may run code of its owner
      next = Outgoing{};
      lock.lock();
    }
  }

  void stop() {
    std::shared_ptr<XPCSender> sender;
    {
      std::unique_lock lock(mutex);
      stopping = true;
      outboxWake.notify_all();
      // A connection not made yet is not waited for: what was sent for it is dropped.
      abort.callOff();
      // What was sent before leaves first, unless the service has stopped reading.
      if (writerThread.joinable() && writerThread.get_id() != std::this_thread::get_id())
        outboxMoved.wait(lock, [this] { return (outbox.empty() && !writing) || waitingForRoom; });
      sender = current;
    }
    if (sender) sender->shutdown();
    wake.notify_all();
    std::thread reader, writer;
    {
      std::lock_guard lock(mutex);
      reader = std::move(replyThread);
      writer = std::move(writerThread);
    }
    for (std::thread* thread : {&reader, &writer}) {
      if (!thread->joinable()) continue;
      if (thread->get_id() == std::this_thread::get_id()) thread->detach();
      else thread->join();
    }
    std::map<uint64_t, XPCReplyHandler> released;
    std::deque<Outgoing> unsent;
    {
      std::lock_guard lock(mutex);
      released.swap(pending);
      unsent.swap(outbox);
    }
  }
};

NSXPCConnection::NSXPCConnection(std::string serviceName)
    : serviceName_(std::move(serviceName)), client_(std::make_shared<ClientState>()) {
  client_->serviceName = serviceName_;
}

NSXPCConnection::NSXPCConnection(XPCSocket accepted, XPCPeer peer) : peer_(peer), accepted_(std::move(accepted)) {}

NSXPCConnection::~NSXPCConnection() {
  if (client_) client_->stop();
}

const std::string& NSXPCConnection::serviceName() const { return serviceName_; }

void NSXPCConnection::setInterruptionHandler(std::function<void()> handler) {
  if (!client_) return;
  std::lock_guard lock(client_->mutex);
  client_->interruptionHandler = std::move(handler);
}

void NSXPCConnection::setInvalidationHandler(std::function<void()> handler) {
  if (!client_) return;
  std::lock_guard lock(client_->mutex);
  client_->invalidationHandler = std::move(handler);
}

namespace {

// Set only by tests: an ordinary send reads the flag alone and takes no lock.
std::atomic<bool> g_RequestHookSet{false};
std::mutex g_RequestHookMutex;
std::shared_ptr<const NSXPCConnection::RequestHook> g_RequestHook;

}  // namespace

void NSXPCConnection::setRequestHookForTests(RequestHook hook) {
  std::lock_guard lock(g_RequestHookMutex);
  g_RequestHook = hook ? std::make_shared<const RequestHook>(std::move(hook)) : nullptr;
  g_RequestHookSet = g_RequestHook != nullptr;
}

void NSXPCConnection::sendRequest(uint32_t index, std::vector<XPCValue> arguments, XPCReplyHandler reply) {
  if (!client_) return;
  if (g_RequestHookSet) {
    std::shared_ptr<const RequestHook> hook;
    {
      std::lock_guard lock(g_RequestHookMutex);
      hook = g_RequestHook;
    }
    if (hook) (*hook)(*this, index);
  }
  client_->send(index, std::move(arguments), std::move(reply));
}

std::shared_ptr<XPCServiceProcess> NSXPCConnection::serviceProcess(std::string& socketPath) const {
  std::lock_guard lock(client_->mutex);
  socketPath = client_->socketPath;
  if (client_->process) return client_->process;
  // Not greeted yet: the one this process started there, if any, is what the attempt waits on.
  return client_->connecting && !socketPath.empty() ? xpcStartedService(socketPath) : nullptr;
}

bool NSXPCConnection::serviceAnswers(std::chrono::milliseconds within) const {
  if (!client_) return true;
  std::string socketPath;
  const std::shared_ptr<XPCServiceProcess> process = serviceProcess(socketPath);
  // Nothing was looked for yet: nothing is owed.
  if (socketPath.empty()) return true;
  return xpcServiceAnswers(socketPath, process.get(), static_cast<int>(within.count()));
}

bool NSXPCConnection::endService() {
  if (!client_) return false;
  std::string socketPath;
  const std::shared_ptr<XPCServiceProcess> process = serviceProcess(socketPath);
  if (!process) return false;
  const bool ended = process->end();
  std::fprintf(stderr,
               ended ? "NSXPCConnection: ended %s (process %d), which stopped answering\n"
                     : "NSXPCConnection: %s (process %d) stopped answering and could not be ended\n",
               serviceName_.c_str(), static_cast<int>(process->pid()));
  return ended;
}

void NSXPCConnection::invalidate() {
  if (client_) client_->invalidate();
  else if (server_) server_->close();
}

bool NSXPCConnection::isInvalid() const {
  if (!client_) return false;
  std::lock_guard lock(client_->mutex);
  return client_->invalid;
}

void NSXPCConnection::setExportedObject(std::shared_ptr<NSXPCExportedObject> object) {
  exportedObject_ = std::move(object);
}

void NSXPCConnection::startServing(std::shared_ptr<XPCFrameBudget> budget, std::function<void()> finished) {
  server_ = std::make_unique<XPCServerSession>(std::move(accepted_), peer_.pid, exportedObject_, std::move(budget),
                                               std::move(finished));
}

std::optional<std::chrono::steady_clock::time_point> NSXPCConnection::lastRequest() const {
  if (!server_) return std::nullopt;
  return server_->lastRequest();
}

std::optional<std::chrono::steady_clock::time_point> NSXPCConnection::frameBegan() const {
  if (!server_) return std::nullopt;
  return server_->frameBegan();
}

bool NSXPCConnection::workUnderWay() const {
  return server_ && (server_->requestsUnderWay() || (exportedObject_ && exportedObject_->workUnderWay()));
}
