/*
 * Opens the connection only after the client is fully constructed and held by a shared_ptr.
 */
#include "NSFileThumbnailsManager.h"

NSFileThumbnailsManager::NSFileThumbnailsManager() : FileRequestClient("缩略图服务", "") {}

std::shared_ptr<NSFileThumbnailsManager> NSFileThumbnailsManager::Create() {
  auto client = std::make_shared<NSFileThumbnailsManager>();
  client->InitXPC();
  return client;
}
