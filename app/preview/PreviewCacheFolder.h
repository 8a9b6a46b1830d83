#pragma once
// The preview cache: a hidden folder into which a preview recovers the file it plays, two random
// one-character levels below the cache root, so that at most the current preview's copy exists.

#include <cstdint>
#include <optional>
#include <string>

namespace preview_cache {

// Removes the root with everything in it; an empty root or a failure is ignored.
void DeleteFileEvent(const std::string& root);
// The path of a new cache folder below the root, or nullopt when the root cannot be made. An
// existing folder at either level is reused.
std::optional<std::string> CreateFolder(const std::string& root);
// One of the 36 one-character names, or "bit" for the 37th outcome.
std::string randFileName();
// A number from `from` to `to` inclusive.
int64_t getRandomNumber(int64_t from, int64_t to);
// "<folder>/.<name>": the copy is a hidden file.
std::string CachedFilePath(const std::string& folder, const std::string& fileName);

}  // namespace preview_cache
