#pragma once
// Helpers of the preview window tests: fixture bytes, found files, a stand-in data source that
// answers at once, waiting for main-queue replies, and screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "BuiltService.h"
#include "LocalizedText.h"
#include "NSPreViewObject.h"
#include "NSDeepScanFileModel.h"
#include "NSFileData.h"
#include "PreviewCache.h"
#include "PreviewSource.h"
#include "ShellGuiSupport.h"
#include "TemporaryFolder.h"
#include "XPCTestSupport.h"

inline PreviewBytes ReadFixture(const std::string& relative) {
  std::ifstream in(std::string(MIRENDALE_FIXTURE_DIR) + "/" + relative, std::ios::binary);
  return PreviewBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline NSFileDataPtr FoundFile(const std::string& name, uint64_t size) {
  auto record = std::make_shared<NSDeletedFileModel>();
  // The size first: after the name's copy g++ no longer knows that the record is not the name
  // and warns of a write outside it.
  record->FileSize = size;
  record->FileName = name;
  return NSFileData::CreateDelete(record);
}

// Answers like the service would, at once; counts the requests and writes recovered files, the
// cached copies into folders below its own cache root.
struct FakeSource {
  std::optional<PreviewBytes> image;
  std::optional<std::string> text;
  std::optional<PreviewBytes> contents;
  std::optional<std::string> recoverError;
  int requests = 0;
  std::vector<std::string> recovered;
  TemporaryFolder cache;

  PreviewSource Make(const std::string& foundName = "found") {
    PreviewSource source;
    source.preview = [this](FileImageHandler handler, FileUnansweredHandler) {
      ++requests;
      handler(image, text);
    };
    source.contents = [this](FileDataHandler handler, FileUnansweredHandler) {
      ++requests;
      handler(contents);
    };
    source.recover = [this](const std::string& target, PreviewSource::RecoverHandler handler) {
      recovered.push_back(target);
      if (!recoverError && contents) {
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(contents->data()), static_cast<std::streamsize>(contents->size()));
      }
      handler(recoverError);
    };
    source.cachedCopy = [this, foundName, recover = source.recover](PreviewSource::CopyHandler handler) {
      ++requests;
      std::shared_ptr<PreviewCacheCopy> copy = PreviewCacheCopy::Make(cache.file("Preview"), foundName);
      if (!copy) return handler(nullptr);
      recover(copy->Path(),
              [handler, copy](const std::optional<std::string>& error) { handler(error ? nullptr : copy); });
    };
    return source;
  }
};

// A file the real scan service recovers, found on a device of its own: its bytes at the start of an
// image in a folder that stands for /dev, described as a deep-scan find. The scanned disk is that
// device mounted at a folder of its own, so every folder below `mount` lies on the scanned device.
// The desktop user's cache folder lies on it too, and the runtime folder elsewhere.
struct FoundOnScannedVolume {
  static constexpr const char* kDevice = "loop9";
  TemporaryRuntime ipc;
  TemporaryFolder devices, mount, runtime;
  ScopedEnvironment environment;  // the program's own folders come back after it
  NSFileDataPtr file;
  NSDiskModelPtr disk;

  FoundOnScannedVolume(const PreviewBytes& bytes, const std::string& name, const std::string& extension) {
    PreviewBytes image = bytes;
    image.resize((bytes.size() / 65536 + 1) * 65536);
    std::ofstream(devices.file(kDevice), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    UseBuiltService(devices.path());
    environment.set("XDG_CACHE_HOME", mount.path() + "/cache");
    environment.set("XDG_RUNTIME_DIR", runtime.path());
    auto record = std::make_shared<NSDeepScanFileModel>();
    record->FileSize = bytes.size();
    record->ReadBlockSize = 65536;
    record->ScanBlockSize = 512;
    record->Extname = extension;
    record->VolumeName = kDevice;
    file = NSFileData::CreateDeep(record, "/所有路径/" + extension);
    file->setFileName(name);
    diskarbitration::DADescription description;
    description[diskarbitration::kDAMediaBSDName] = std::string(kDevice);
    description[diskarbitration::kDAVolumePath] = mount.path();
    description[diskarbitration::kDAMediaSize] = static_cast<int64_t>(image.size());
    disk = NSDiskModel::Create(description);
  }
  ~FoundOnScannedVolume() { ForgetBuiltService(); }
  // Everything below the mount point: nothing may be written there.
  std::vector<std::string> OnTheVolume() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mount.path()))
      paths.push_back(entry.path().string());
    return paths;
  }
};

// Replies reach the windows through the main queue; players report as they play.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return condition();
}

// The preview's own words for a file it cannot play, shown.
inline bool SaysCannotBePlayed(NSPreViewObject& window) {
  return window.LoadingText()->text() == Tr("FileIsNoExists") && window.LoadingText()->isVisible();
}

inline void Screenshot(QWidget& window, const std::string& name) {
  QApplication::processEvents();
  EXPECT_EQ(ClippedTexts(&window), "") << name;
  const QByteArray folder = qgetenv("MIRENDALE_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(folder));
  window.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}
