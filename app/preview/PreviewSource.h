#pragma once
// Where a preview window gets its data and sends its recovery: the scan service for a found file,
// or anything else that answers the same requests (tests hand data in directly). Handlers may run
// on any thread; the windows move to the main thread themselves.

#include "FileRequestClient.h"
#include "NSDiskModel.h"
#include "NSFileData.h"
#include "PreviewCache.h"
#include "RecoveryTargetCheck.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct PreviewSource {
  // The largest file whose whole contents are asked for in one answer: a larger one would hold
  // that much memory and, from a slow disk, take longer than a request may.
  static constexpr uint64_t kWholeContentsLimit = 8ull * 1024 * 1024;

  // Empty or nullopt text on success, the service's message on failure.
  using RecoverHandler = std::function<void(const std::optional<std::string>& errorText)>;
  // The written copy, or nullptr when none could be made.
  using CopyHandler = std::function<void(std::shared_ptr<PreviewCacheCopy> copy)>;

  // A displayable picture or a text for the file; `unanswered` in place of the handler when the
  // service gave no answer (it was lost, or answered nothing and was ended).
  std::function<void(FileImageHandler handler, FileUnansweredHandler unanswered)> preview;
  // The file's whole contents in memory (the sound player), for a file of at most
  // kWholeContentsLimit bytes; nil for a larger one. `unanswered` as for the preview.
  std::function<void(FileDataHandler handler, FileUnansweredHandler unanswered)> contents;
  // Recovers the file into a fresh folder of the preview cache (the general viewer and players).
  std::function<void(CopyHandler handler)> cachedCopy;
  // Recovers the file into the given path.
  std::function<void(const std::string& targetPath, RecoverHandler handler)> recover;
  // The recovery-target check of the scanned disk, for the file's size, on a folder the user chose;
  // empty: none.
  std::function<RecoveryTargetVerdict(const QString& folder)> checkTarget;
  // The window has gone: what it asked and was not answered is called off (the service stops
  // reading for it). Empty: nothing to call off.
  std::function<void()> callOff;
  // Whether the file's disk has kept the service waiting past the answer limit (a read or an
  // open of it that nothing came back from); the handler runs on any thread, and not at all when
  // the service gave no answer. Empty: never asked.
  std::function<void(std::function<void(bool silent)> handler)> diskSilent;
};

// The service's answers about one found file on the scanned disk, through the shared preview
// client and recovery clients of the window's own.
PreviewSource ServicePreviewSource(NSFileDataPtr file, NSDiskModelPtr disk);
