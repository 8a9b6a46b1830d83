#pragma once

#include "SuperRecTypes.h"

#include <array>
#include <cstdint>
#include <memory>

struct SignTreeNode {
  std::array<std::unique_ptr<SignTreeNode>, 256> children;
  int32_t index = -1;
};

// Maps the first bytes at a scan position to the handler whose signature they begin with.
class CFileSignTree {
 public:
  CFileSignTree();
  ~CFileSignTree();
  CFileSignTree(const CFileSignTree&) = delete;
  CFileSignTree& operator=(const CFileSignTree&) = delete;

  // False when the signature's last node already belongs to another handler.
  bool AddTreeTrunk(const SUPERREC_SIMPLETYPE& sign, int32_t index);
  // data: kScanProbeBytes readable bytes. Answers the deepest node's index, or -1.
  int32_t SearchFileSig(const uint8_t* data) const;
  void Clear();
  void DelTree(SignTreeNode* node);

 private:
  std::unique_ptr<SignTreeNode> Root;
};
