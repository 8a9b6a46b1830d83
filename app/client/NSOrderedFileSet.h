#pragma once
// Files in insertion order with constant-time membership, removal and move-to-end, and the byte
// total of its members. Holds the selection, which may reach millions of files.
//
// The order is a flat array in which a removed file leaves a gap until the array is packed; a
// flat index gives each member's place. Adding or removing a million files allocates a few
// large blocks, not a node per file, and clearing keeps them for the next fill.

#include "FlatPointerMap.h"
#include "NSFileData.h"

#include <cstdint>
#include <vector>

class NSOrderedFileSet {
 public:
  bool contains(const NSFileData* file) const { return m_Index.contains(file); }
  bool contains(const NSFileDataPtr& file) const { return contains(file.get()); }
  // See FlatPointerMap::Prefetch.
  void Prefetch(const NSFileData* file) const { m_Index.Prefetch(file); }
  size_t size() const { return m_Index.size(); }
  bool empty() const { return m_Index.empty(); }
  // Sum of the members' sizes (each counted once).
  uint64_t ByteTotal() const { return m_ByteTotal; }

  // Appends the file, or moves it to the end when it is already a member; true when it is new.
  bool append(const NSFileDataPtr& file);
  // False when the file was not a member.
  bool remove(const NSFileData* file);
  void clear();
  // Empties the set but hands its members back, to be let go of where a million releases do not
  // hold anyone up; the index keeps its room for the next fill.
  std::vector<NSFileDataPtr> TakeMembers();
  // Takes back the memory of members handed out and let go of, when the set is still empty.
  void GiveBackRoom(std::vector<NSFileDataPtr>& released);
  // Room for count members in all without growing (before adding many).
  void reserve(size_t count);
  // Room for a number of members, made outside the lock that guards a set: allocating and first
  // touching the memory of a million entries takes long enough to hold up every reader.
  class Room {
    friend class NSOrderedFileSet;
    std::vector<NSFileDataPtr> m_Order;
    FlatPointerMap<size_t> m_Index;
  };
  bool HasRoomFor(size_t count) const;
  static Room MakeRoom(size_t count);
  // Moves the members into the room when it is larger; the set's old memory is left in the
  // room, to be let go of outside the lock.
  void TakeRoom(Room& room);
  // Counts every change of members or order; equal numbers mean an unchanged set.
  uint64_t Changes() const { return m_Changes; }

  NSFileList list() const;
  // Visits the members in order; the set must not change meanwhile.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const NSFileDataPtr& file : m_Order)
      if (file) visit(file);
  }

 private:
  // Drops the gaps once they far outnumber the members.
  void PackIfSparse();
  // Places of removed or moved files not packed away yet.
  size_t Gaps() const { return m_Order.size() - m_Index.size(); }

  std::vector<NSFileDataPtr> m_Order;
  FlatPointerMap<size_t> m_Index;  // member -> place in m_Order
  uint64_t m_ByteTotal = 0;
  uint64_t m_Changes = 0;
};
