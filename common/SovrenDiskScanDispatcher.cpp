/*
 * Turns a numbered request into a method call on the exported object. The protocol list expands
 * into one case per request, whose signature tells XPCTypedCall how to decode the arguments.
 */
#include "SovrenDiskScanProtocol.h"

bool SovrenDiskScanDispatcher::handleRequest(uint32_t index, std::vector<XPCValue>&& arguments, NSXPCReply reply) {
  if (!object_) return false;
  switch (static_cast<SovrenDiskScanOperation>(index)) {
#define SOVREN_DISPATCH_CASE(Name, Sig)                                                                \
  case SovrenDiskScanOperation::Name:                                                                        \
    return XPCTypedCall<Sig>::dispatch(std::move(arguments), std::move(reply),                         \
                                             [this](auto&&... values) {                                      \
                                               object_->Name(std::forward<decltype(values)>(values)...);     \
                                             });
    SOVREN_DISK_SCAN_PROTOCOL(SOVREN_DISPATCH_CASE)
#undef SOVREN_DISPATCH_CASE
    default:
      // Reached by 0 (`none`), by `end` and by numbers beyond it, such as a request this build
      // does not know.
      return false;
  }
}
