/*
 * Sorts found files into a tree of categories and extensions, making each node the first time a
 * file needs it. FileFromRoot picks the node from the file's name, then that node takes the file.
 * The root keeps the last extension's node, so a run of like files skips both child lookups.
 */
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
  // Orders count from 1, rows from 0. An unknown key has order 6 and so takes row 5, the icon of
  // "其他".
  return kCategoryRows[TypeGroupOrder(categoryKey) - 1].icon;
}

int NSFileTypeNode::TypeGroupOrder(std::string_view categoryKey) {
  for (size_t row = 0; row < kCategoryRows.size(); ++row)
    if (categoryKey == kCategoryRows[row].key) return static_cast<int>(row) + 1;
  return static_cast<int>(kCategoryRows.size());
}

void NSFileTypeNode::FileFromRoot(NSFileData& file, NSFilePlace place, NSFilingPass& pass) {
  NSFileTypeNode* node = this;
  if (const NSFileText name = file.FileName()) node = NodeOfNameLocked(*name);
  node->FileHereLocked(file, place, pass);
}

NSFileTypeNode* NSFileTypeNode::NodeOfNameLocked(std::string_view name) {
  std::string extension = client_text::LowerExtension(name);
  const bool dotted = name.find('.') != std::string_view::npos;
  // Names without a dot neither use nor replace the remembered node, since their extension alone
  // may not settle the category.
  if (dotted && m_LastExtensionNode && extension == m_LastExtension) return m_LastExtensionNode;
  NSFileTypeNode* node = CategoryLocked(MyExtensions::VerifyFileType(name))
                             ->ExtensionLocked(extension.empty() ? std::string("unknown") : extension);
  if (dotted) {
    // Moved only after the lookup above has used it. The extension is kept as extracted, not as
    // "unknown", because the next name is compared in that form.
    m_LastExtension = std::move(extension);
    m_LastExtensionNode = node;
  }
  return node;
}

NSFileTypeNode* NSFileTypeNode::CategoryLocked(const std::string& key) {
  if (auto* category = static_cast<NSFileTypeNode*>(ChildLocked(key))) return category;
  auto made = std::make_shared<NSFileTypeNode>(key, TypeIconName(key), ResultLock(), FiledFiles());
  NSFileTypeNode* category = made.get();
  AppendChildLocked(std::move(made));
  // A new category is appended last, then sorted into place: with "音频" (4) present, a new "图片" (1)
  // moves ahead of it. Sorting runs only when a category is added.
  std::stable_sort(ChildrenLocked().begin(), ChildrenLocked().end(), [](const auto& a, const auto& b) {
    return TypeGroupOrder(static_cast<NSFileTypeNode&>(*a).Type()) <
           TypeGroupOrder(static_cast<NSFileTypeNode&>(*b).Type());
  });
  return category;
}

NSFileTypeNode* NSFileTypeNode::ExtensionLocked(const std::string& extension) {
  if (auto* node = static_cast<NSFileTypeNode*>(ChildLocked(extension))) return node;
  // The extension serves as both key and icon name. Extensions are not sorted here, unlike
  // categories.
  auto made = std::make_shared<NSFileTypeNode>(extension, extension, ResultLock(), FiledFiles());
  NSFileTypeNode* node = made.get();
  AppendChildLocked(std::move(made));
  return node;
}
