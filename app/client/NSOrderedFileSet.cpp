#include "NSOrderedFileSet.h"

#include <algorithm>
#include <utility>

namespace {
// Below this many gaps packing is not worth a pass.
constexpr size_t kPackFrom = 1024;
}  // namespace

bool NSOrderedFileSet::append(const NSFileDataPtr& file) {
  if (!file) return false;
  ++m_Changes;
  auto [place, added] = m_Index.emplace(file.get(), m_Order.size());
  if (!added) {
    if (*place + 1 == m_Order.size()) return false;  // already last
    NSFileDataPtr moved = std::move(m_Order[*place]);
    m_Order.push_back(std::move(moved));
    *place = m_Order.size() - 1;
    PackIfSparse();
    return false;
  }
  m_Order.push_back(file);
  m_ByteTotal += file->FileSize();
  return true;
}

bool NSOrderedFileSet::remove(const NSFileData* file) {
  const size_t* place = m_Index.find(file);
  if (!place) return false;
  ++m_Changes;
  NSFileDataPtr& slot = m_Order[*place];
  m_ByteTotal -= slot->FileSize();
  slot.reset();
  m_Index.erase(file);
  if (m_Index.empty())
    clear();
  else
    PackIfSparse();
  return true;
}

void NSOrderedFileSet::clear() {
  ++m_Changes;
  m_Order.clear();
  m_Index.clear();
  m_ByteTotal = 0;
}

std::vector<NSFileDataPtr> NSOrderedFileSet::TakeMembers() {
  std::vector<NSFileDataPtr> members = std::exchange(m_Order, {});
  clear();
  return members;
}

void NSOrderedFileSet::GiveBackRoom(std::vector<NSFileDataPtr>& released) {
  released.clear();
  if (m_Order.empty() && released.capacity() > m_Order.capacity()) std::swap(m_Order, released);
}

void NSOrderedFileSet::reserve(size_t count) {
  // Geometric, so that many small reserves stay linear in all.
  const size_t needed = Gaps() + count;
  if (needed > m_Order.capacity()) m_Order.reserve(std::max(needed, 2 * m_Order.capacity()));
  m_Index.reserve(count);
}

bool NSOrderedFileSet::HasRoomFor(size_t count) const {
  return m_Index.capacity() >= count && m_Order.capacity() >= Gaps() + count;
}

NSOrderedFileSet::Room NSOrderedFileSet::MakeRoom(size_t count) {
  Room room;
  room.m_Index.reserve(count);
  // Written once here so that the pages are in place before the set fills them.
  room.m_Order.resize(count);
  room.m_Order.clear();
  return room;
}

void NSOrderedFileSet::TakeRoom(Room& room) {
  if (room.m_Index.capacity() <= m_Index.capacity() || room.m_Order.capacity() < size()) return;
  // The members keep their order; the gaps are left behind.
  forEach([&room](const NSFileDataPtr& file) {
    room.m_Index.emplace(file.get(), room.m_Order.size());
    room.m_Order.push_back(file);
  });
  std::swap(m_Order, room.m_Order);
  std::swap(m_Index, room.m_Index);
}

NSFileList NSOrderedFileSet::list() const {
  NSFileList files;
  files.reserve(size());
  forEach([&](const NSFileDataPtr& file) { files.push_back(file); });
  return files;
}

void NSOrderedFileSet::PackIfSparse() {
  // Packing moves every member: waiting for three gaps per member keeps its cost per removal
  // small when a whole node is taken out file by file.
  const size_t gaps = Gaps();
  if (gaps < kPackFrom || gaps < 3 * m_Index.size()) return;
  size_t kept = 0;
  for (size_t place = 0; place < m_Order.size(); ++place) {
    if (!m_Order[place]) continue;
    *m_Index.find(m_Order[place].get()) = kept;
    if (place != kept) m_Order[kept] = std::move(m_Order[place]);
    ++kept;
  }
  m_Order.resize(kept);
}
