#pragma once
// Helpers of the preview window tests: fixture bytes, found files, a stand-in data source that
// answers at once, waiting for main-queue replies, and screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "NSFileData.h"
#include "PreviewCache.h"
#include "PreviewSource.h"
#include "ShellGuiSupport.h"
#include "TemporaryFolder.h"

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
    source.preview = [this](FileImageHandler handler) {
      ++requests;
      handler(image, text);
    };
    source.contents = [this](FileDataHandler handler) {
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

inline void Screenshot(QWidget& window, const std::string& name) {
  QApplication::processEvents();
  EXPECT_EQ(ClippedTexts(&window), "") << name;
  const QByteArray folder = qgetenv("MIRENDALE_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(folder));
  window.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}
