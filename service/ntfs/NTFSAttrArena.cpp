#include "NTFSAttrArena.h"

void NTFSAttrArena::Reset() {
  m_Block = 0;
  m_Used = 0;
  if (m_Blocks.size() > kKeptBlocks) m_Blocks.resize(kKeptBlocks);
}

void* NTFSAttrArena::Take(size_t size, size_t alignment) {
  // A fresh block always fits one object (Make checks the size), so this ends.
  while (true) {
    if (m_Block < m_Blocks.size()) {
      const size_t start = (m_Used + alignment - 1) & ~(alignment - 1);
      if (start <= kBlockBytes && size <= kBlockBytes - start) {
        m_Used = start + size;
        return m_Blocks[m_Block].get() + start;
      }
      ++m_Block;
      m_Used = 0;
      continue;
    }
    m_Blocks.emplace_back(new std::byte[kBlockBytes]);
  }
}
