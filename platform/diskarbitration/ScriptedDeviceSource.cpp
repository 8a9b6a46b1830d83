/*
 * Passes scripted device events straight to the handlers that Start stored, with no queue or
 * thread in between. An event without a handler, as before Start, is dropped and not replayed
 * later.
 */
#include "ScriptedDeviceSource.h"

namespace diskarbitration {

ScriptedDeviceSource::ScriptedDeviceSource(std::vector<DiskAppearance> present) : m_Present(std::move(present)) {}

bool ScriptedDeviceSource::Start(DeviceSourceHandlers handlers) {
  m_Handlers = std::move(handlers);
  m_Started = true;
  for (const auto& appearance : m_Present) Appear(appearance);
  return true;
}

void ScriptedDeviceSource::Appear(const DiskAppearance& appearance) {
  if (m_Handlers.appeared) m_Handlers.appeared(appearance);
}

void ScriptedDeviceSource::Disappear(const std::string& bsdName) {
  if (m_Handlers.disappeared) m_Handlers.disappeared(bsdName);
}

void ScriptedDeviceSource::Change(const DiskAppearance& appearance) {
  // The name that disappears comes from the new description, so it has to be the one the device
  // appeared under.
  Disappear(DAText(appearance.description, kDAMediaBSDName).value_or(""));
  Appear(appearance);
}

void ScriptedDeviceSource::Mount(const std::string& bsdName, const std::string& mountPoint) {
  if (m_Handlers.mounted) m_Handlers.mounted(bsdName, mountPoint);
}

void ScriptedDeviceSource::Unmount(const std::string& mountPoint) {
  if (m_Handlers.unmounted) m_Handlers.unmounted(mountPoint);
}

}  // namespace diskarbitration
