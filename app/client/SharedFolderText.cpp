#include "SharedFolderText.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

std::shared_ptr<const std::string> SharedFolderText(std::string text) {
  static std::mutex mutex;
  // An entry whose text no file holds any more is pruned before the table doubles, so the
  // table stays within twice the texts in use.
  static std::unordered_map<std::string, std::weak_ptr<const std::string>> texts;
  static size_t pruneAt = 64;
  std::lock_guard lock(mutex);
  auto found = texts.find(text);
  if (found != texts.end()) {
    if (std::shared_ptr<const std::string> shared = found->second.lock()) return shared;
    texts.erase(found);
  }
  if (texts.size() >= pruneAt) {
    std::erase_if(texts, [](const auto& entry) { return entry.second.expired(); });
    pruneAt = std::max<size_t>(64, texts.size() * 2);
  }
  auto shared = std::make_shared<const std::string>(text);
  texts.emplace(std::move(text), shared);
  return shared;
}
