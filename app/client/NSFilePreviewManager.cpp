#include "NSFilePreviewManager.h"

NSFilePreviewManager::NSFilePreviewManager() : FileRequestClient("文件预览服务", "【日志】[XPC]文件预览 - 异常崩溃") {}

std::shared_ptr<NSFilePreviewManager> NSFilePreviewManager::Create() {
  auto client = std::make_shared<NSFilePreviewManager>();
  client->InitXPC();
  return client;
}

NSFilePreviewManager& NSFilePreviewManager::shareInstance() {
  // Made once, never freed: replies may still arrive while the process ends.
  static const auto* const instance = new std::shared_ptr<NSFilePreviewManager>(Create());
  return **instance;
}
