#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The values that cross a connection. Texts and byte blocks may be nil.
using XPCText = std::optional<std::string>;
using XPCData = std::optional<std::vector<uint8_t>>;
using XPCValue = std::variant<XPCText, bool, int64_t, uint64_t, XPCData>;

enum class XPCMessageKind : uint8_t {
  request = 1,  // index: request number; replyId: 0 when no reply is wanted
  reply = 2,    // replyId of the request answered, values: the reply
  noReply = 3,  // replyId of a request that will never be answered
};

struct XPCMessage {
  XPCMessageKind kind = XPCMessageKind::request;
  uint32_t index = 0;
  uint64_t replyId = 0;
  std::vector<XPCValue> values;
};

// Builds a value list by moving each value in (a braced list would copy every block).
template <class... Values>
std::vector<XPCValue> makeXPCValues(Values&&... values) {
  std::vector<XPCValue> list;
  list.reserve(sizeof...(values));
  (list.emplace_back(std::forward<Values>(values)), ...);
  return list;
}
