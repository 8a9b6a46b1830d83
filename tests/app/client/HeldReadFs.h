#pragma once
// A FUSE file system in memory serving one read-only file, whose bytes from a given offset on are
// held back: a read of them waits until `Release()`. A test holds a reader at a known point of its
// work that way, however fast or slow the machine is. Reads bypass the page cache, so every read
// of the reader reaches it. Needs the right to mount (root) and /dev/fuse; `Mounted()` tells.
// Unmounted at the end, and by fusermount's watcher when the test is killed. Set the environment
// before it is made (its threads read it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class HeldReadFs {
 public:
  // The file's bytes from `offset`, `size` of them, into `into`.
  using Bytes = std::function<void(uint64_t offset, char* into, size_t size)>;

  // Mounted on `folder`, which it makes (its parent must be there) and removes.
  HeldReadFs(const std::string& folder, std::string fileName, uint64_t fileSize, Bytes bytes, uint64_t holdFrom);
  ~HeldReadFs();
  HeldReadFs(const HeldReadFs&) = delete;
  HeldReadFs& operator=(const HeldReadFs&) = delete;

  bool Mounted() const;
  // The mount point; the file lies directly in it.
  const std::string& Path() const { return m_Path; }
  // Reads waiting at the hold now.
  int HeldReads() const;
  // Lets every held read and every later one through.
  void Release();

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
