#pragma once
// The main window's flows around scan records: the offer to resume a disk's saved scan when the
// wizard goes on, importing a record the user picks, saving the scan from the results page, and
// the offer to save before going home or quitting with an unsaved scan. A loaded scan is shown
// on the results page and continued there.

#include "NSDiskModel.h"
#include "ScanRecordJobs.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class NSHomeWindowController;

class ScanRecordFlows {
 public:
  // A resumed scan goes on this far past its saved point (10 MiB); an imported one at its point.
  static constexpr int64_t kResumeShift = 10485760;

  // Installs the flows in the window's hooks.
  explicit ScanRecordFlows(NSHomeWindowController& home);

  // The rest of Next runs as `proceed` unless a resume starts or an import runs.
  void isAutoImportScan(const NSDiskModelPtr& disk, int64_t mode, std::function<void()> proceed);
  void InputScanBtEvent();
  void SaveScanBtEvent();
  void BackHomeBtEvent();
  // Quitting from the results page.
  void QuitApp();

  // Replaceable steps (tests): the record folder for a scanned disk, the open panel, and the ending
  // of the process.
  std::function<std::optional<std::string>(const NSDiskModelPtr& disk)> recordFolder;
  std::function<std::optional<QString>()> handlerChooseRecordFile;
  std::function<void()> handlerExit;

 private:
  // `resumesDiskRecord`: the loaded scan is the disk's own automatic record, resumed a little past
  // its saved point.
  void ShowLoadedScan(ScanRecordImport loaded, bool resumesDiskRecord);
  void GoHome();
  // The process ends once the saves under way have stopped.
  void ExitAfterSaves();

  NSHomeWindowController& m_Home;
};
