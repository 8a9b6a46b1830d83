#pragma once
// A hash map keyed by pointers, stored in one flat array (open addressing, linear probing).
// The selection keeps millions of files; a node-based map pays an allocation and a cache miss
// per entry, this one neither. The null pointer is never a key.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The value of a map used as a set: it takes no room in the table.
struct NoValue {};

template <class Value>
class FlatPointerMap {
 public:
  size_t size() const { return m_Count; }
  bool empty() const { return m_Count == 0; }

  Value* find(const void* key) {
    const size_t slot = SlotOf(key);
    return slot == kNone ? nullptr : &m_Slots[slot].value;
  }
  const Value* find(const void* key) const { return const_cast<FlatPointerMap*>(this)->find(key); }
  bool contains(const void* key) const { return SlotOf(key) != kNone; }
  // Starts loading the key's slot: a loop over many keys that asks this a few keys ahead waits
  // for several cache misses at once instead of one after another.
  void Prefetch(const void* key) const {
    if (!m_Slots.empty()) __builtin_prefetch(&m_Slots[Home(key)]);
  }

  // The key's value, made from Value{} when the key is new; the flag tells whether it was.
  std::pair<Value*, bool> emplace(const void* key, Value value = Value{}) {
    if (!key) return {nullptr, false};
    if ((m_Count + 1) * 2 > m_Slots.size()) Grow(m_Count + 1);
    size_t slot = Home(key);
    for (;; slot = (slot + 1) & m_Mask) {
      Slot& each = m_Slots[slot];
      if (each.key == key) return {&each.value, false};
      if (!each.key) break;
    }
    m_Slots[slot] = Slot{key, std::move(value)};
    ++m_Count;
    return {&m_Slots[slot].value, true};
  }

  bool erase(const void* key) {
    size_t hole = SlotOf(key);
    if (hole == kNone) return false;
    // Moves later entries of the same run back, so no probe ever stops at a stale gap.
    for (size_t next = (hole + 1) & m_Mask; m_Slots[next].key; next = (next + 1) & m_Mask) {
      const size_t home = Home(m_Slots[next].key);
      // The entry may fill the hole when its home does not lie in (hole, next].
      if (((next - home) & m_Mask) >= ((next - hole) & m_Mask)) {
        m_Slots[hole] = std::move(m_Slots[next]);
        hole = next;
      }
    }
    m_Slots[hole] = Slot{};
    --m_Count;
    return true;
  }

  // Entries it takes without growing.
  size_t capacity() const { return m_Slots.size() / 2; }
  // Room for count entries without growing.
  void reserve(size_t count) {
    if (count * 2 > m_Slots.size()) Grow(count);
  }

  // Keeps the table: a selection cleared is often refilled, and fresh memory costs page faults.
  void clear() {
    if (m_Count != 0) std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
    m_Count = 0;
  }

  template <class Visit>
  void forEach(Visit visit) {
    for (Slot& each : m_Slots)
      if (each.key) visit(each.key, each.value);
  }

 private:
  struct Slot {
    const void* key = nullptr;
    [[no_unique_address]] Value value{};
  };
  static constexpr size_t kNone = ~size_t{0};

  size_t Home(const void* key) const {
    // Fibonacci hashing: the high bits of the product spread aligned addresses evenly.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * UINT64_C(0x9E3779B97F4A7C15)) >> m_Shift);
  }

  size_t SlotOf(const void* key) const {
    if (!key || m_Count == 0) return kNone;
    for (size_t slot = Home(key);; slot = (slot + 1) & m_Mask) {
      if (m_Slots[slot].key == key) return slot;
      if (!m_Slots[slot].key) return kNone;
    }
  }

  // At most half full after growing, so probe runs stay short.
  void Grow(size_t count) {
    size_t capacity = 16;
    int bits = 4;
    while (capacity < count * 2) {
      capacity *= 2;
      ++bits;
    }
    std::vector<Slot> old = std::exchange(m_Slots, std::vector<Slot>(capacity));
    m_Mask = capacity - 1;
    m_Shift = 64 - bits;
    for (Slot& each : old) {
      if (!each.key) continue;
      size_t slot = Home(each.key);
      while (m_Slots[slot].key) slot = (slot + 1) & m_Mask;
      m_Slots[slot] = std::move(each);
    }
  }

  std::vector<Slot> m_Slots;
  size_t m_Mask = 0;
  int m_Shift = 64;
  size_t m_Count = 0;
};
