#include "DeviceProbes.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace diskarbitration {

DeviceProbes::DeviceProbes(ProbeLimits limits) : m_Limits(limits), m_Context(std::make_unique<QObject>()) {}

DeviceProbes::~DeviceProbes() {
  while (!m_Running.empty()) Cancel(m_Running.begin()->first);
  // What still lives is reaped by the process's reaper once it ends.
  for (auto& [name, left] : m_Left) delete left.ended;
}

void DeviceProbes::Start(const std::string& name, const std::string& devicePath, Callbacks callbacks) {
  Cancel(name);
  const uint64_t id = ++m_LastId;
  Probe& probe = m_Running[name];
  probe.id = id;
  probe.devicePath = devicePath;
  probe.callbacks = std::move(callbacks);
  QTimer::singleShot(m_Limits.answerMs, m_Context.get(), [this, name, id] {
    if (Probe* running = Find(name, id); running && running->callbacks.slow) running->callbacks.slow();
  });
  QTimer::singleShot(m_Limits.giveUpMs, m_Context.get(), [this, name, id] {
    Probe* running = Find(name, id);
    if (!running) return;
    auto gaveUp = std::move(running->callbacks.gaveUp);
    Cancel(name);
    if (gaveUp) gaveUp();
  });
  // Another child beside one the device holds would only wait behind it, and hold every other
  // open of the device on the machine as well.
  if (m_Left.count(name) == 0) StartChild(name);
}

void DeviceProbes::StartChild(const std::string& name) {
  Probe& probe = m_Running.at(name);
  auto child = ProbeChild::Start(probe.devicePath);
  if (!child) {
    auto answered = std::move(probe.callbacks.answered);
    Cancel(name);
    if (answered) answered({});
    return;
  }
  const uint64_t id = probe.id;
  probe.notifier = new QSocketNotifier(child->OutputFd(), QSocketNotifier::Read);
  probe.child = std::move(child);
  QObject::connect(probe.notifier, &QSocketNotifier::activated, m_Context.get(),
                   [this, name, id] { OnOutput(name, id); });
}

void DeviceProbes::Cancel(const std::string& name) {
  auto found = m_Running.find(name);
  if (found == m_Running.end()) return;
  if (found->second.notifier) {
    // Its own signal may be running: the notifier goes once control is back in the event loop.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
  }
  // Before the erase: `name` may be the key itself.
  if (found->second.child) Leave(name, std::move(found->second.child));
  m_Running.erase(found);
}

void DeviceProbes::Leave(const std::string& name, std::unique_ptr<ProbeChild> child) {
  child->Kill();
  // One that cannot be watched here goes to the process's reaper as it is dropped.
  if (child->Reaped() || child->EndFd() < 0 || m_Left.count(name) != 0) return;
  LeftChild& left = m_Left[name];
  left.ended = new QSocketNotifier(child->EndFd(), QSocketNotifier::Read);
  left.child = std::move(child);
  QObject::connect(left.ended, &QSocketNotifier::activated, m_Context.get(), [this, name] { OnChildEnded(name); });
}

void DeviceProbes::OnChildEnded(const std::string& name) {
  auto left = m_Left.find(name);
  if (left == m_Left.end()) return;
  left->second.ended->setEnabled(false);
  left->second.ended->deleteLater();
  left->second.child->Reaped();
  m_Left.erase(left);
  auto waiting = m_Running.find(name);
  if (waiting != m_Running.end() && !waiting->second.child) StartChild(name);
}

DeviceProbes::Probe* DeviceProbes::Find(const std::string& name, uint64_t id) {
  auto found = m_Running.find(name);
  return found != m_Running.end() && found->second.id == id ? &found->second : nullptr;
}

void DeviceProbes::OnOutput(const std::string& name, uint64_t id) {
  Probe* probe = Find(name, id);
  if (!probe || !probe->child->ReadAvailable()) return;
  ProbeTags tags = probe->child->Tags();
  auto answered = std::move(probe->callbacks.answered);
  Cancel(name);
  if (answered) answered(tags);
}

}  // namespace diskarbitration
