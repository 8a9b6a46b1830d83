/*
 * Keeps signatures as a tree with one level per byte, so that a probe is matched against all of
 * them in a single walk. AddTreeTrunk lays a path and leaves the handler's index on its last node;
 * SearchFileSig follows the probe's bytes down until no child fits. Clear drops the root too, and
 * the next AddTreeTrunk makes a new one.
 */
#include "CFileSignTree.h"

CFileSignTree::CFileSignTree() : Root(std::make_unique<SignTreeNode>()) {}

CFileSignTree::~CFileSignTree() { Clear(); }

bool CFileSignTree::AddTreeTrunk(const SUPERREC_SIMPLETYPE& sign, int32_t index) {
  if (!Root) Root = std::make_unique<SignTreeNode>();
  const int32_t count = sign.SignLen < 1 ? 1 : (sign.SignLen > 256 ? 256 : sign.SignLen);
  SignTreeNode* node = Root.get();
  for (int32_t i = 0; i + 1 < count; ++i) {
    auto& child = node->children[sign.Sign[i]];
    if (!child) child = std::make_unique<SignTreeNode>();
    node = child.get();
  }
  auto& last = node->children[sign.Sign[count - 1]];
  if (!last) {
    last = std::make_unique<SignTreeNode>();
    last->index = index;
    return true;
  }
  // A node laid as a step of a longer signature still has index -1 and can be claimed; adding the
  // same index again succeeds as well.
  if (last->index == -1 || last->index == index) {
    last->index = index;
    return true;
  }
  return false;
}

int32_t CFileSignTree::SearchFileSig(const uint8_t* data) const {
  if (!Root) return -1;
  const SignTreeNode* node = Root.get();
  for (uint32_t i = 0; i < kScanProbeBytes; ++i) {
    const SignTreeNode* next = node->children[data[i]].get();
    if (!next) break;
    node = next;
  }
  return node->index;
}

void CFileSignTree::Clear() {
  DelTree(Root.get());
  Root.reset();
}

void CFileSignTree::DelTree(SignTreeNode* node) {
  if (!node) return;
  // Signatures are at most 256 bytes, so the recursion is at most 256 deep.
  for (auto& child : node->children) {
    if (!child) continue;
    DelTree(child.get());
    child.reset();
  }
}
