#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

class QObject;
class QSocketNotifier;

namespace diskarbitration {

// The mount table file (/proc/self/mountinfo): read whole, and a change notice through the Qt
// event loop of the thread that started the watch.
class MountTableWatch {
 public:
  explicit MountTableWatch(std::string mountInfoPath);
  ~MountTableWatch();
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;

  // False when the file cannot be opened; onChange runs on this thread after each change.
  bool Start(std::function<void()> onChange);
  // The current text (bounded); reading also re-arms the change notice.
  std::string Read();

 private:
  const std::string m_Path;
  int m_Fd = -1;
  std::unique_ptr<QObject> m_Context;
  std::unique_ptr<QSocketNotifier> m_Notifier;
};

// The mount points of a mountinfo text, every file system (tmpfs and bind mounts included).
std::set<std::string> MountPointSet(const std::string& mountInfo);

// Mount and unmount notices by mount point, for file systems without a block device as well.
class MountPointWatch {
 public:
  struct Handlers {
    std::function<void(const std::string& mountPoint)> mounted;
    std::function<void(const std::string& mountPoint)> unmounted;
  };
  explicit MountPointWatch(std::string mountInfoPath = "/proc/self/mountinfo");
  bool Start(Handlers handlers);

 private:
  void OnChange();

  MountTableWatch m_Table;
  Handlers m_Handlers;
  std::set<std::string> m_Points;
};

}  // namespace diskarbitration
