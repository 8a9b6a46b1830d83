#include "NSFilePreviewManager.h"

#include "ProcessWide.h"

// One preview window at a time: a request still owed belongs to a window the user has left.
NSFilePreviewManager::NSFilePreviewManager()
    : FileRequestClient("文件预览服务", "【日志】[XPC]文件预览 - 异常崩溃", true) {}

std::shared_ptr<NSFilePreviewManager> NSFilePreviewManager::Create() {
  auto client = std::make_shared<NSFilePreviewManager>();
  client->InitXPC();
  return client;
}

namespace {
// Held by shared pointer: replies hold the client while they run.
ProcessWide<std::shared_ptr<NSFilePreviewManager>> g_Shared;
}  // namespace

NSFilePreviewManager& NSFilePreviewManager::shareInstance() {
  return *g_Shared.Get([] { return std::make_unique<std::shared_ptr<NSFilePreviewManager>>(Create()); });
}
