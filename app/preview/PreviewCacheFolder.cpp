#include "PreviewCacheFolder.h"

#include <QRandomGenerator>

#include <array>
#include <filesystem>

namespace preview_cache {

namespace {

// N stands before M: the order the names have always been drawn in.
constexpr std::array<const char*, 36> kFolderNames = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
                                                      "N", "M", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
                                                      "Y", "Z", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

// Creates a missing folder; an existing one counts as made.
bool MakeFolder(const std::filesystem::path& path, bool withParents) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  return withParents ? std::filesystem::create_directories(path, error)
                     : std::filesystem::create_directory(path, error);
}

}  // namespace

void DeleteFileEvent(const std::string& root) {
  if (root.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

std::optional<std::string> CreateFolder(const std::string& root) {
  if (root.empty()) return std::nullopt;
  // The root lies in the user's cache folder, which may not exist yet.
  if (!MakeFolder(root, true)) return std::nullopt;
  const std::string level1 = root + "/" + randFileName();
  if (!MakeFolder(level1, false)) return level1;
  const std::string level2 = level1 + "/" + randFileName();
  MakeFolder(level2, false);
  return level2;
}

std::string randFileName() {
  const int64_t pick = getRandomNumber(0, static_cast<int64_t>(kFolderNames.size()));
  return pick < static_cast<int64_t>(kFolderNames.size()) ? kFolderNames[static_cast<size_t>(pick)] : "bit";
}

int64_t getRandomNumber(int64_t from, int64_t to) {
  const uint64_t span = static_cast<uint64_t>(to - from) + 1;
  return from + static_cast<int64_t>(QRandomGenerator::global()->generate() % span);
}

std::string CachedFilePath(const std::string& folder, const std::string& fileName) { return folder + "/." + fileName; }

}  // namespace preview_cache
