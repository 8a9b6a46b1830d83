#include "ServiceDelegate.h"

namespace {

// What one accepted connection exports. The listener lets go of it once the connection has
// closed (its client gone, or closed by the listener) and the requests queued on it have run:
// the saves it asked for that have not ended are then stopped as its SaveStop stops them, since
// nobody is left to count, name or report them.
class ConnectionExport final : public NSXPCExportedObject {
 public:
  explicit ConnectionExport(std::shared_ptr<SovrenDiskScanProtocol> object) : dispatcher_(std::move(object)) {}
  ~ConnectionExport() override { dispatcher_.object()->SaveStop(); }
  ConnectionExport(const ConnectionExport&) = delete;
  ConnectionExport& operator=(const ConnectionExport&) = delete;

  bool handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) override {
    return dispatcher_.handleRequest(index, std::move(arguments), std::move(reply));
  }
  bool workUnderWay() const override { return dispatcher_.workUnderWay(); }
  void connectionEnded() override { dispatcher_.connectionEnded(); }

 private:
  SovrenDiskScanDispatcher dispatcher_;
};

}  // namespace

bool ServiceDelegate::shouldAcceptNewConnection(NSXPCConnection& newConnection) {
  std::shared_ptr<SovrenDiskScanProtocol> object = makeObject_ ? makeObject_() : nullptr;
  if (!object) return false;
  newConnection.setExportedObject(std::make_shared<ConnectionExport>(std::move(object)));
  return true;
}
