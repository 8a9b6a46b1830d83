// Search of a folder's directory index for one name (CFileRecord::FindSubEntry).

#include <set>

#include "CFileRecord.h"
#include "NTFSIndex.h"

namespace {

// Index trees are shallow; a deeper descent means a corrupt or looping tree.
constexpr int kMaxIndexDepth = 32;

// Looks up one name by recursive descent: SearchNode compares a node's entries and VisitBlock
// loads the node below. The name and result are held by reference, so both must outlive the
// object. When the record has no index allocation, m_Alloc is null and only the root's entries are
// searched.
class IndexSearch {
 public:
  IndexSearch(const CFileRecord& record, const std::u32string& name, CIndexEntry& result)
      : m_Alloc(static_cast<const CAttr_IndexAlloc*>(record.GetFirstAttr(ntfs::kAttrIndexAllocation))),
        m_Name(name),
        m_Result(result) {}

  bool SearchNode(const CSList<CIndexEntry>& entries, int depth) {
    for (const auto& entry : entries) {
      if (entry->IsKeyless()) {
        if (entry->HasSubNode() && VisitSubNode(entry->GetSubNodeNumber(), depth)) return true;
        continue;
      }
      int order = entry->Compare(m_Name);
      if (order == 0) {
        m_Result.CopyEntry(*entry);
        return true;
      }
      if (order > 0) continue;
      if (!entry->HasSubNode()) return false;
      // A miss below does not end the search: the loop goes on to the later entries, and m_Visited
      // keeps a block from being parsed twice.
      if (VisitSubNode(entry->GetSubNodeNumber(), depth)) return true;
    }
    return false;
  }

  bool VisitBlock(uint64_t block, int depth) {
    // The root's entries are at depth 0 and each block's one deeper, so depths 0 to 31 may load a
    // block and 32 may not. The insert marks the block even if parsing it then fails.
    if (!m_Alloc || depth >= kMaxIndexDepth || !m_Visited.insert(block).second) return false;
    CIndexBlock node;
    if (!m_Alloc->ParseIndexBlock(block, node) || node.IsEmpty()) return false;
    return SearchNode(node, depth + 1);
  }

 private:
  bool VisitSubNode(uint64_t vcn, int depth) { return m_Alloc && VisitBlock(m_Alloc->SubNodeToBlock(vcn), depth); }

  const CAttr_IndexAlloc* m_Alloc;
  const std::u32string& m_Name;
  CIndexEntry& m_Result;
  std::set<uint64_t> m_Visited;
};

}  // namespace

bool CFileRecord::FindSubEntry(const std::u32string& name, CIndexEntry& result) const {
  auto* root = static_cast<const CAttr_IndexRoot*>(GetFirstAttr(ntfs::kAttrIndexRoot));
  if (!root || !root->IsFileName()) return false;
  IndexSearch search(*this, name, result);
  return search.SearchNode(*root, 0);
}

bool CFileRecord::VisitIndexBlock(uint64_t block, const std::u32string& name, CIndexEntry& result) const {
  IndexSearch search(*this, name, result);
  return search.VisitBlock(block, 0);
}
