#pragma once
// A FUSE file system in memory that holds folders only, whose removals are held back: an rmdir
// waits until `Release()`. A test holds a remover at a known point of its work that way, however
// fast or slow the machine is. Needs the right to mount (root) and /dev/fuse; `Mounted()` tells.
// Unmounted at the end, and by fusermount's watcher when the test is killed.
#include <memory>
#include <string>

class HeldRemovalFs {
 public:
  // Mounted on `folder`, which it makes (its parent must be there) and removes.
  explicit HeldRemovalFs(const std::string& folder);
  ~HeldRemovalFs();
  HeldRemovalFs(const HeldRemovalFs&) = delete;
  HeldRemovalFs& operator=(const HeldRemovalFs&) = delete;

  bool Mounted() const;
  const std::string& Path() const { return m_Path; }
  // Removals waiting at the hold now.
  int HeldRemovals() const;
  // Lets every held removal and every later one through.
  void Release();

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
