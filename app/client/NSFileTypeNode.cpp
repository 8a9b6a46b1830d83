#include "NSFileTypeNode.h"

#include "NSClientText.h"
#include "NSStringMyExtensions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct CategoryRow {
  const char* key;
  const char* icon;
};
constexpr std::array<CategoryRow, 6> kCategoryRows = {{{TrKey("图片"), "List_Tree_ImageType"},
                                                       {TrKey("文档"), "List_Tree_DocumentType"},
                                                       {TrKey("视频"), "List_Tree_VideoType"},
                                                       {TrKey("音频"), "List_Tree_AudioType"},
                                                       {TrKey("压缩包"), "List_Tree_PackageType"},
                                                       {TrKey("其他"), "List_Tree_OtheType"}}};

}  // namespace

const char* NSFileTypeNode::TypeIconName(std::string_view categoryKey) {
  return kCategoryRows[TypeGroupOrder(categoryKey) - 1].icon;
}

int NSFileTypeNode::TypeGroupOrder(std::string_view categoryKey) {
  for (size_t row = 0; row < kCategoryRows.size(); ++row)
    if (categoryKey == kCategoryRows[row].key) return static_cast<int>(row) + 1;
  return static_cast<int>(kCategoryRows.size());
}

void NSFileTypeNode::FileFromRoot(const NSFileDataPtr& file, NSFilingPass& pass) {
  AddScanFileLocked(file);
  AddType(file, pass);
  NotifyLocked(pass);
}

void NSFileTypeNode::AddType(const NSFileDataPtr& file, NSFilingPass& pass) {
  if (!file->FileName()) return;
  const std::string key = MyExtensions::VerifyFileType(*file->FileName());
  auto* category = static_cast<NSFileTypeNode*>(ChildLocked(key));
  if (!category) {
    auto made = std::make_shared<NSFileTypeNode>(std::string(key), TypeIconName(key), ResultLock());
    category = made.get();
    AppendChildLocked(std::move(made));
    std::stable_sort(ChildrenLocked().begin(), ChildrenLocked().end(), [](const auto& a, const auto& b) {
      return TypeGroupOrder(static_cast<NSFileTypeNode&>(*a).Type()) <
             TypeGroupOrder(static_cast<NSFileTypeNode&>(*b).Type());
    });
  }
  category->AddScanFileLocked(file);
  category->AddSubType(file, pass);
  category->NotifyLocked(pass);
}

void NSFileTypeNode::AddSubType(const NSFileDataPtr& file, NSFilingPass& pass) {
  std::string extension = client_text::LowerExtension(file->FileName().value_or(std::string()));
  if (extension.empty()) extension = "unknown";
  auto* node = static_cast<NSFileTypeNode*>(ChildLocked(extension));
  if (!node) {
    auto made = std::make_shared<NSFileTypeNode>(extension, extension, ResultLock());
    node = made.get();
    AppendChildLocked(std::move(made));
  }
  node->AddScanFileLocked(file);
  file->setTypeNode(node);
  node->NotifyLocked(pass);
}
