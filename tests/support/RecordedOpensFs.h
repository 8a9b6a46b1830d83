#pragma once
// A FUSE file system of a test's own holding a small tree given in full: folders, files and links,
// each with its owner and mode, which the kernel checks against the caller as for any file system.
// It records every listing, open and read with the caller's file-system user, so a test reads who
// opened what from the file system itself; a read of a file marked held waits until Release().
// Needs the right to mount (root) and /dev/fuse; `Mounted()` tells. Unmounted at the end, and by
// fusermount's watcher when the test is killed. Set the environment before it is made.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class RecordedOpensFs {
 public:
  struct Entry {
    std::string path;     // below the mount, beginning with "/"
    mode_t mode = 0;      // with its kind: S_IFDIR, S_IFREG or S_IFLNK
    uid_t owner = 0;      // owner and group
    std::string content;  // a file's bytes; a link's target
    bool held = false;    // a read of it waits for Release()
  };
  struct Access {
    uid_t user = 0;    // the caller's file-system user
    std::string what;  // "list", "open" or "read"
    std::string path;
  };

  // Mounted on `folder`, which it makes (its parent must be there) and removes. The top folder is
  // root's and open to all.
  RecordedOpensFs(const std::string& folder, std::vector<Entry> entries);
  ~RecordedOpensFs();
  RecordedOpensFs(const RecordedOpensFs&) = delete;
  RecordedOpensFs& operator=(const RecordedOpensFs&) = delete;

  bool Mounted() const;
  const std::string& Path() const { return m_Path; }
  std::vector<Access> Accesses() const;
  // Reads waiting at a held file now.
  int HeldReads() const;
  // Lets every held read and every later one through.
  void Release();

 private:
  struct Served;
  std::string m_Path;
  std::unique_ptr<Served> m_Served;
};
