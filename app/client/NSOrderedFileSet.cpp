#include "NSOrderedFileSet.h"

bool NSOrderedFileSet::append(const NSFileDataPtr& file) {
  if (!file) return false;
  auto found = m_Index.find(file.get());
  if (found != m_Index.end()) {
    m_Order.splice(m_Order.end(), m_Order, found->second);
    return false;
  }
  m_Order.push_back(file);
  m_Index.emplace(file.get(), std::prev(m_Order.end()));
  m_ByteTotal += file->FileSize();
  return true;
}

bool NSOrderedFileSet::remove(const NSFileData* file) {
  auto found = m_Index.find(file);
  if (found == m_Index.end()) return false;
  m_ByteTotal -= (*found->second)->FileSize();
  m_Order.erase(found->second);
  m_Index.erase(found);
  return true;
}

void NSOrderedFileSet::clear() {
  m_Order.clear();
  m_Index.clear();
  m_ByteTotal = 0;
}
