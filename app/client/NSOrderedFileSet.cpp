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

void NSOrderedFileSet::reserve(size_t count) {
  // Geometric, so that many small reserves stay linear in all.
  const size_t needed = Gaps() + count;
  if (needed > m_Order.capacity()) m_Order.reserve(std::max(needed, 2 * m_Order.capacity()));
  m_Index.reserve(count);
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
