#pragma once
// Files in insertion order with constant-time membership, removal and move-to-end, and the byte
// total of its members. Holds the selection, which may reach millions of files.

#include "NSFileData.h"

#include <cstdint>
#include <list>
#include <unordered_map>

class NSOrderedFileSet {
 public:
  bool contains(const NSFileData* file) const { return m_Index.count(file) != 0; }
  bool contains(const NSFileDataPtr& file) const { return contains(file.get()); }
  size_t size() const { return m_Index.size(); }
  bool empty() const { return m_Index.empty(); }
  // Sum of the members' sizes (each counted once).
  uint64_t ByteTotal() const { return m_ByteTotal; }

  // Appends the file, or moves it to the end when it is already a member; true when it is new.
  bool append(const NSFileDataPtr& file);
  // False when the file was not a member.
  bool remove(const NSFileData* file);
  void clear();

  NSFileList list() const { return NSFileList(m_Order.begin(), m_Order.end()); }
  const std::list<NSFileDataPtr>& ordered() const { return m_Order; }

 private:
  std::list<NSFileDataPtr> m_Order;
  std::unordered_map<const NSFileData*, std::list<NSFileDataPtr>::iterator> m_Index;
  uint64_t m_ByteTotal = 0;
};
