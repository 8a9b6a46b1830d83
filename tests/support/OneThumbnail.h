#pragma once
// Found pictures shown in the thumbnail grid through the real service, and how much
// each process grew while its tile got its answer (from /proc: the peak resident size over the
// resident size before). Shared by the large-picture test and its benchmark.

#include "../app/client/DeepScanRange.h"
#include "LargePictures.h"
#include "NSFileThumbPreView.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

// A grid of four rows of five tiles, shown, whose tiles ask for their pictures whenever they are in
// view.
inline std::unique_ptr<NSFileThumbPreView> ShownThumbnailGrid(std::shared_ptr<NSPreViewFileListManager> manager) {
  auto grid = std::make_unique<NSFileThumbPreView>(std::move(manager));
  grid->handlerShowThumbnail = [] { return true; };
  grid->resize(5 * 125 + 20, 4 * 125 + 25);
  grid->show();
  QCoreApplication::processEvents();
  return grid;
}

// A carved file lying at the start of the device `device` of the device folder.
inline NSFileDataPtr CarvedPictureAtStart(const std::string& device, const std::string& extension, uint64_t size) {
  auto record = DeepScanRange(device, 0, size, 1 << 20);
  record->Extname = extension;
  NSFileDataPtr file = NSFileData::CreateDeep(record, "/所有路径/" + extension);
  file->setFileName("picture." + extension);
  return file;
}

struct OneThumbnail {
  NSFileThumbPreViewCell* tile = nullptr;  // null when no answer came in time
  int64_t serviceGrowth = 0;               // bytes
  int64_t applicationGrowth = 0;
};

// Shows `files` (each in view) and waits (up to `limit`) for every tile's answer: a thumbnail, the
// icon of a picture too large, or a damaged file. `service`: the process whose growth is
// measured, or 0. The tile is that of the first file.
inline OneThumbnail ShowThumbnails(NSFileThumbPreView& grid, NSPreViewFileListManager& manager, const NSFileList& files,
                                   pid_t service, std::chrono::seconds limit) {
  OneThumbnail shown;
  if (service != 0) ResetPeakResident(service);
  ResetPeakResident(::getpid());
  const int64_t serviceBefore = service != 0 ? ProcessStatusKiB(service, "VmRSS") : 0;
  const int64_t applicationBefore = ProcessStatusKiB(::getpid(), "VmRSS");
  manager.SetPreViewFileList(files);
  grid.RefreshData();
  if (grid.VisibleTiles().size() != files.size()) return shown;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto answered = [&] {
    return std::all_of(grid.VisibleTiles().begin(), grid.VisibleTiles().end(), [](const auto& shownTile) {
      const NSFileThumbPreViewCell* tile = shownTile.second;
      return tile->isShowingThumbnail() || tile->isShowingTooLarge() || tile->FileData()->isDamaged();
    });
  };
  while (!answered() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!answered()) return shown;
  shown.tile = grid.VisibleTiles().begin()->second;
  if (service != 0) shown.serviceGrowth = (ProcessStatusKiB(service, "VmHWM") - serviceBefore) * 1024;
  shown.applicationGrowth = (ProcessStatusKiB(::getpid(), "VmHWM") - applicationBefore) * 1024;
  return shown;
}

// `file` alone.
inline OneThumbnail ShowOneThumbnail(NSFileThumbPreView& grid, NSPreViewFileListManager& manager,
                                     const NSFileDataPtr& file, pid_t service, std::chrono::seconds limit) {
  return ShowThumbnails(grid, manager, {file}, service, limit);
}
