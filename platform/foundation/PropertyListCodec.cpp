// Conversion between our value tree and libplist nodes, and the XML / binary encodings.

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "PropertyList.h"
#include "PropertyListShape.h"

namespace foundation {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Calls visit(key, item) for every entry of a dictionary node.
template <typename Visit>
void ForEachEntry(plist_t dictionary, Visit&& visit) {
  // The iterator and each key are heap copies the caller must free. The view passed to visit dies
  // with its key at the end of the round, so a visitor that keeps the key has to copy it. A null
  // item marks the end.
  plist_dict_iter iterator = nullptr;
  plist_dict_new_iter(dictionary, &iterator);
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(dictionary, iterator, &key, &item);
    if (item != nullptr) visit(key ? std::string_view(key) : std::string_view(), item);
    std::free(key);
    if (item == nullptr) break;
  }
  std::free(iterator);
}

// Depth of the deepest container, walked without recursion; stops counting past the limit.
bool NestsWithinLimit(plist_t root) {
  // An explicit stack replaces recursion, so a tree too deep for the call stack can still be
  // measured. The root counts as depth 1.
  std::vector<std::pair<plist_t, int>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    const plist_type type = plist_get_node_type(node);
    if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
    // Only containers reach this test: one at depth 256 passes, one at 257 fails, while a plain
    // value at 257 is fine.
    if (depth > kMaxPropertyListDepth) return false;
    if (type == PLIST_ARRAY) {
      const uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) pending.emplace_back(plist_array_get_item(node, i), depth + 1);
      continue;
    }
    ForEachEntry(node, [&pending, depth = depth](std::string_view, plist_t item) { pending.emplace_back(item, depth + 1); });
  }
  return true;
}

// A plist_t owned until released.
struct NodeDeleter {
  // plist_free releases the whole subtree, so a NodePtr may hold only a root or a node not yet
  // attached to a parent.
  void operator()(void* node) const { plist_free(node); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// FromNode, FromArray and FromDictionary call one another once per level with no depth check of
// their own. The caller must have passed the tree through NestsWithinLimit first.
PlistValue FromNode(plist_t node);

PlistValue FromArray(plist_t array) {
  PlistArray items;
  const uint32_t count = plist_array_get_size(array);
  items.reserve(count);
  for (uint32_t i = 0; i < count; ++i) items.push_back(FromNode(plist_array_get_item(array, i)));
  return PlistValue::Array(std::move(items));
}

PlistValue FromDictionary(plist_t dictionary) {
  PlistDictionary entries;
  ForEachEntry(dictionary,
               [&entries](std::string_view key, plist_t item) { entries.insert_or_assign(std::string(key), FromNode(item)); });
  return PlistValue::Dictionary(std::move(entries));
}

PlistValue FromNode(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PlistValue::Boolean(value != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
      // Stored as the 64-bit two's complement pattern; negative numbers come back negative.
      uint64_t value = 0;
      // A UID turns into a plain Integer here, and ToNode has no UID case, so the distinction does
      // not survive a read and a write.
      if (plist_get_node_type(node) == PLIST_UID) {
        plist_get_uid_val(node, &value);
      } else {
        plist_get_uint_val(node, &value);
      }
      return PlistValue::Integer(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PlistValue::Real(value);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return PlistValue::String(text ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
      return PlistValue::Data(bytes ? PlistData(bytes, bytes + length) : PlistData());
    }
    case PLIST_DATE: {
      int32_t seconds = 0;
      int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // Both parts are relative to 2001: 10 seconds and 500000 microseconds give 978307210.5.
      return PlistValue::Date({kSecondsFrom1970To2001 + seconds + microseconds / 1e6});
    }
    case PLIST_ARRAY:
      return FromArray(node);
    case PLIST_DICT:
      return FromDictionary(node);
    default:
      // Node types without a counterpart in PlistValue become an empty string, so the conversion
      // itself has no failure result.
      return PlistValue::String({});
  }
}

// Splits a date into whole seconds from 2001 and microseconds from 0 to 999999. Flooring keeps the
// fraction positive before 2001 as well: 978307199.75 is -0.25 from 2001 and becomes -1 second and
// 750000 microseconds.
std::optional<std::pair<int32_t, int32_t>> DateToPlist(PlistDate date) {
  const double since2001 = date.secondsSince1970 - kSecondsFrom1970To2001;
  // NaN would slip through the range comparisons below, and casting it to an integer is undefined.
  if (!std::isfinite(since2001)) return std::nullopt;
  double whole = std::floor(since2001);
  double micro = std::round((since2001 - whole) * 1e6);
  // Rounding can fill up the second: a fraction of 0.9999999 rounds to 1000000 microseconds, which
  // is carried over as one more second and 0.
  if (micro >= 1e6) {
    whole += 1;
    micro -= 1e6;
  }
  // Checked after the carry, which can itself push the seconds past the 32-bit limit.
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return std::make_pair(static_cast<int32_t>(whole), static_cast<int32_t>(micro));
}

// Children are handed to their parent as they are made, so nothing is copied on the way up.
NodePtr ToNode(const PlistValue& value, int depth) {
  // A null result from any descendant is passed up and fails the whole conversion, so no partial
  // tree is produced. The root is called with depth 1.
  switch (value.type()) {
    case PlistValue::Type::Boolean:
      return NodePtr(plist_new_bool(*value.asBool() ? 1 : 0));
    case PlistValue::Type::Integer:
      return NodePtr(plist_new_uint(static_cast<uint64_t>(*value.asInteger())));
    case PlistValue::Type::Real:
      return NodePtr(plist_new_real(*value.asReal()));
    case PlistValue::Type::String:
      // libplist keeps texts NUL-terminated; a NUL inside would silently cut the text.
      if (value.asString()->find('\0') != std::string::npos) return nullptr;
      return NodePtr(plist_new_string(value.asString()->c_str()));
    case PlistValue::Type::Data: {
      const PlistData& bytes = *value.asData();
      return NodePtr(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case PlistValue::Type::Date: {
      const auto date = DateToPlist(*value.asDate());
      if (!date) return nullptr;
      return NodePtr(plist_new_date(date->first, date->second));
    }
    case PlistValue::Type::Array: {
      // The same limit as in NestsWithinLimit, so a tree that could be read can be written; it
      // also bounds the recursion for values built in memory.
      if (depth > kMaxPropertyListDepth) return nullptr;
      NodePtr array(plist_new_array());
      for (const auto& item : *value.asArray()) {
        NodePtr child = ToNode(item, depth + 1);
        if (!child) return nullptr;
        // The parent owns the child from here on; without release() both would free it.
        plist_array_append_item(array.get(), child.release());
      }
      return array;
    }
    case PlistValue::Type::Dictionary: {
      if (depth > kMaxPropertyListDepth) return nullptr;
      NodePtr dictionary(plist_new_dict());
      for (const auto& [key, item] : *value.asDictionary()) {
        // A cut key could also collide with another: "a\0b" would be stored as "a".
        if (key.find('\0') != std::string::npos) return nullptr;
        NodePtr child = ToNode(item, depth + 1);
        if (!child) return nullptr;
        plist_dict_set_item(dictionary.get(), key.c_str(), child.release());
      }
      return dictionary;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<PlistValue> ParsePropertyList(std::string_view bytes) {
  // The size cap also keeps the narrowing to uint32_t below lossless.
  if (bytes.empty() || bytes.size() > kMaxPropertyListBytes) return std::nullopt;
  const bool binary = bytes.starts_with("bplist00");  // how libplist tells the two apart
  // The shape check must come before plist_from_memory, whose own recursion and copying it bounds.
  if (binary ? !BinaryListIsBounded(bytes) : !XmlListIsBounded(bytes)) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
  // Takes ownership at once, so the libplist tree is freed on each return; FromNode has copied
  // everything out by then.
  const NodePtr root(parsed);
  // Measures the tree libplist really built, before FromNode recurses over it.
  if (!root || !NestsWithinLimit(root.get())) return std::nullopt;
  return FromNode(root.get());
}

std::string ToXml(const PlistValue& value) {
  NodePtr node = ToNode(value, 1);
  // Besides excessive depth, a NUL in a text or key, or a date that DateToPlist refuses, ends here
  // with an empty result.
  if (!node) return {};
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.get(), &xml, &length);
  if (xml == nullptr) return {};
  // Copied by length before libplist's buffer is given back through its own free function.
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

}  // namespace foundation
