#include "ScannerBase.h"

#include <chrono>

void ScannerBase::setIsStop(bool value) {
  {
    std::lock_guard lock(wakeMutex_);
    isStop = value;
  }
  wake_.notify_all();
}

void ScannerBase::setIsPause(bool value) {
  {
    std::lock_guard lock(wakeMutex_);
    isPause = value;
  }
  wake_.notify_all();
}

void ScannerBase::Pause() {
  // Scans pass here once per record: no lock while nobody asked for a pause.
  if (!isPause) return;
  std::unique_lock lock(wakeMutex_);
  while (isPause && !isStop) {
    wake_.wait_for(lock, std::chrono::seconds(1));
  }
}

void ScannerBase::ResetCounters() {
  FileRecordCount = 0;
  FindFileCount = 0;
  IgnoreFileCount = 0;
}
