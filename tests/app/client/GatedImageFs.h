#pragma once
// A FUSE file system of read-only images in memory, mounted for the test's life, whose reads from
// a chosen offset of an image (or its opens) wait until the test opens the gate: a disk that is slow exactly
// where and as long as the test says, with no timing to race. Needs the right to mount (root) and
// /dev/fuse; tests skip without them. Its threads read the environment: the test names the folder,
// so that it can set its variables before this is made and undo them once it is gone.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An image of `size` bytes with `bytes` at the start of every `every` of them, zeros between.
inline std::vector<uint8_t> RepeatedImage(const std::vector<uint8_t>& bytes, int64_t every, int64_t size) {
  std::vector<uint8_t> image(static_cast<size_t>(size));
  for (int64_t offset = 0; offset + static_cast<int64_t>(bytes.size()) <= size; offset += every)
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
  return image;
}

class GatedImageFs {
 public:
  // Mounted on `folder`, which it makes (its parent must be there) and removes; image names (no
  // "/") and their bytes.
  GatedImageFs(const std::string& folder, std::map<std::string, std::vector<uint8_t>> images);
  ~GatedImageFs();
  GatedImageFs(const GatedImageFs&) = delete;
  GatedImageFs& operator=(const GatedImageFs&) = delete;

  bool Mounted() const;
  const std::string& Path() const { return m_Path; }
  // Reads of `name` that reach `offset` or beyond wait from now until Open(); waiting reads the
  // new offset no longer holds go through.
  void HoldFrom(const std::string& name, uint64_t offset);
  // Opens of `name` wait from now until Open(): a disk that does not even open.
  void HoldOpens(const std::string& name);
  // Lets every waiting and later read and open through.
  void Open();
  // Reads of `name` asked so far that began at `offset` or beyond.
  int ReadsFrom(const std::string& name, uint64_t offset) const;
  // Reads and opens of `name` waiting at the gate now.
  int Waiting(const std::string& name) const;

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
