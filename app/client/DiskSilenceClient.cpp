/*
 * Opens its connection on the first question, shares it between later ones and forgets it when it
 * is lost. The mutex covers the connection and its generation; the greeting and the question are
 * sent outside it.
 */
#include "DiskSilenceClient.h"

#include "ProcessWide.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
constexpr const char* kSilenceRole = "磁盘应答";
// Held by shared pointer: replies hold the client while they run.
ProcessWide<std::shared_ptr<DiskSilenceClient>> g_Shared;
}  // namespace

DiskSilenceClient& DiskSilenceClient::shareInstance() {
  return *g_Shared.Get([] { return std::make_unique<std::shared_ptr<DiskSilenceClient>>(Create()); });
}

std::shared_ptr<DiskSilenceClient> DiskSilenceClient::Create() { return std::make_shared<DiskSilenceClient>(); }

void DiskSilenceClient::Ask(const std::string& bsdName, std::function<void(std::chrono::milliseconds)> answer) {
  ScanServiceConnection service;
  bool fresh = false;
  {
    std::lock_guard lock(m_Mutex);
    if (!m_Connection) {
      const uint64_t generation = ++m_Generation;
      std::weak_ptr<DiskSilenceClient> weak = weak_from_this();
      // Holds the client weakly, so a connection does not keep its own owner alive.
      const auto lost = [weak, generation] {
        if (auto self = weak.lock()) self->OnLost(generation);
      };
      m_Connection = MakeScanServiceConnection(lost, lost);
      fresh = true;
    }
    service = m_Connection;
  }
  if (fresh) SayHello(service, kSilenceRole, false);
  service.proxy->DeviceSilence(bsdName, [answer = std::move(answer)](uint64_t milliseconds) {
    // Clamped before the cast, so a huge unsigned count cannot turn into a negative duration.
    if (answer) answer(std::chrono::milliseconds(static_cast<int64_t>(std::min<uint64_t>(milliseconds, INT64_MAX))));
  });
}

void DiskSilenceClient::OnLost(uint64_t generation) {
  ScanServiceConnection lost;
  {
    std::lock_guard lock(m_Mutex);
    // A repeated loss notice for connection 1 that arrives after connection 2 was opened stops
    // here instead of closing the new one.
    if (generation != m_Generation) return;
    lost = std::exchange(m_Connection, {});
  }
  // The next question connects anew.
  DropScanServiceConnection(std::move(lost));
}
