#pragma once
// Copies of found files that a preview shows from a real file. Every copy has a fresh folder of
// its own below the cache root, and that folder goes when the last holder of the copy lets go: so
// closing one preview never takes away the copy another preview still shows, and a copy whose
// write is still running is not pulled from under the service.

#include "NSDiskModel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PreviewCacheCopy {
 public:
  // A new folder below the root (the root made as needed) and the copy's path in it: the found
  // name made one safe path component, with a dot in front so the copy is hidden. nullptr when
  // the name is unusable or no folder can be made.
  static std::shared_ptr<PreviewCacheCopy> Make(const std::string& root, std::string_view foundName);
  ~PreviewCacheCopy();
  PreviewCacheCopy(const PreviewCacheCopy&) = delete;
  PreviewCacheCopy& operator=(const PreviewCacheCopy&) = delete;

  const std::string& Folder() const { return m_Folder; }
  const std::string& Path() const { return m_Path; }

 private:
  PreviewCacheCopy(std::string folder, std::string path) : m_Folder(std::move(folder)), m_Path(std::move(path)) {}

  std::string m_Folder;
  std::string m_Path;
};

// The cache root for previews of files found on the scanned disk: the desktop user's cache folder,
// or else the runtime folder, the first that does not lie on the scanned device (by the same test
// as a recovery folder; a folder in memory always passes). Writing a copy onto the scanned device
// could overwrite the very data being recovered.
std::optional<std::string> PreviewCacheRoot(const NSDiskModelPtr& scanned);
