#pragma once
// A FUSE file system in memory, mounted on a folder of its own for the test's life, that takes
// every write and then refuses the flush of a written file with the given error, as a network
// file system or a quota does when the bytes leave only at close. Needs the right to mount
// (root) and /dev/fuse; tests skip without them.
#include <memory>
#include <string>
#include <vector>

class FlushRefusingFs {
 public:
  explicit FlushRefusingFs(int flushError);
  ~FlushRefusingFs();
  FlushRefusingFs(const FlushRefusingFs&) = delete;
  FlushRefusingFs& operator=(const FlushRefusingFs&) = delete;

  bool Mounted() const;
  const std::string& Path() const { return m_Path; }
  // The names in its one folder, sorted.
  std::vector<std::string> Names() const;

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
