/*
 * Watches a mount table file and turns its change notices into the mount points that came and
 * went. MountTableWatch supplies the notice and the text; MountPointWatch keeps the last set of
 * points and compares it with a fresh read. A set holds each path once, so a second mount stacked
 * on the same point brings no notice.
 */
#include "MountTableWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "MountTable.h"

namespace diskarbitration {
namespace {

// mountinfo of a machine with thousands of mounts stays far below this.
constexpr size_t kMountInfoLimit = 16 * 1024 * 1024;

}  // namespace

MountTableWatch::MountTableWatch(std::string mountInfoPath) : m_Path(std::move(mountInfoPath)) {}

MountTableWatch::~MountTableWatch() {
  // The notifier goes first, as it must not watch a descriptor that is already closed.
  m_Notifier.reset();
  if (m_Fd >= 0) ::close(m_Fd);
}

bool MountTableWatch::Start(std::function<void()> onChange) {
  if (m_Fd >= 0) return false;
  m_Fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_Fd < 0) {
    std::fprintf(stderr, "【日志】[DiskArbitration] cannot watch %s\n", m_Path.c_str());
    return false;
  }
  m_Context = std::make_unique<QObject>();
  // The kernel flags a change of the mount table as an exceptional condition on this file.
  m_Notifier = std::make_unique<QSocketNotifier>(m_Fd, QSocketNotifier::Exception);
  QObject::connect(m_Notifier.get(), &QSocketNotifier::activated, m_Context.get(), std::move(onChange));
  return true;
}

std::string MountTableWatch::Read() {
  std::string text;
  // Before Start there is no watched descriptor, so a temporary one is opened and closed again
  // below.
  int fd = m_Fd >= 0 ? m_Fd : ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  // The previous read left the shared descriptor at its end.
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      // A chunk that would pass the limit is dropped whole, so the text can end in the middle of a
      // line.
      if (got <= 0 || text.size() + static_cast<size_t>(got) > kMountInfoLimit) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  if (fd != m_Fd) ::close(fd);
  return text;
}

std::set<std::string> MountPointSet(const std::string& mountInfo) {
  std::set<std::string> points;
  for (auto& entry : ParseMountInfo(mountInfo)) points.insert(std::move(entry.mountPoint));
  return points;
}

MountPointWatch::MountPointWatch(std::string mountInfoPath) : m_Table(std::move(mountInfoPath)) {}

bool MountPointWatch::Start(Handlers handlers) {
  m_Handlers = std::move(handlers);
  // Watching begins before the first read, so a mount made in between still raises a notice.
  // Points found by that first read are not reported.
  if (!m_Table.Start([this] { OnChange(); })) return false;
  m_Points = MountPointSet(m_Table.Read());
  return true;
}

void MountPointWatch::OnChange() {
  auto now = MountPointSet(m_Table.Read());
  std::vector<std::string> gone;
  std::vector<std::string> added;
  std::set_difference(m_Points.begin(), m_Points.end(), now.begin(), now.end(), std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), m_Points.begin(), m_Points.end(), std::back_inserter(added));
  // Updated before the handlers run, so a notice that arrives during one is compared with this
  // state.
  m_Points = std::move(now);
  for (const auto& point : gone)
    if (m_Handlers.unmounted) m_Handlers.unmounted(point);
  for (const auto& point : added)
    if (m_Handlers.mounted) m_Handlers.mounted(point);
}

}  // namespace diskarbitration
