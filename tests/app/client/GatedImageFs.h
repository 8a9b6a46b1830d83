#pragma once
// A FUSE file system of read-only images in memory, mounted on a folder of its own for the test's
// life, whose reads from a chosen offset of an image wait until the test opens the gate: a disk
// that is slow exactly where and as long as the test says, with no timing to race. Needs the right
// to mount (root) and /dev/fuse; tests skip without them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GatedImageFs {
 public:
  // Image names (no "/") and their bytes.
  explicit GatedImageFs(std::map<std::string, std::vector<uint8_t>> images);
  ~GatedImageFs();
  GatedImageFs(const GatedImageFs&) = delete;
  GatedImageFs& operator=(const GatedImageFs&) = delete;

  bool Mounted() const;
  const std::string& Path() const { return m_Path; }
  // Reads of `name` that reach `offset` or beyond wait from now until Open().
  void HoldFrom(const std::string& name, uint64_t offset);
  // Lets every waiting and later read through.
  void Open();
  // Reads of `name` waiting at the gate now.
  int Waiting(const std::string& name) const;

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
