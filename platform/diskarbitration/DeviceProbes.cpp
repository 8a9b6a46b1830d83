#include "DeviceProbes.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace diskarbitration {

DeviceProbes::DeviceProbes(ProbeLimits limits) : m_Limits(limits), m_Context(std::make_unique<QObject>()) {}

DeviceProbes::~DeviceProbes() {
  while (!m_Running.empty()) Cancel(m_Running.begin()->first);
}

void DeviceProbes::Start(const std::string& name, const std::string& devicePath, Callbacks callbacks) {
  Cancel(name);
  auto child = ProbeChild::Start(devicePath);
  if (!child) {
    if (callbacks.answered) callbacks.answered({});
    return;
  }
  const uint64_t id = ++m_LastId;
  Probe& probe = m_Running[name];
  probe.id = id;
  probe.notifier = new QSocketNotifier(child->OutputFd(), QSocketNotifier::Read);
  probe.child = std::move(child);
  probe.callbacks = std::move(callbacks);
  QObject::connect(probe.notifier, &QSocketNotifier::activated, m_Context.get(), [this, name, id] { OnOutput(name, id); });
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
}

void DeviceProbes::Cancel(const std::string& name) {
  auto found = m_Running.find(name);
  if (found == m_Running.end()) return;
  // Its own signal may be running: the notifier goes once control is back in the event loop.
  found->second.notifier->setEnabled(false);
  found->second.notifier->deleteLater();
  m_Running.erase(found);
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
