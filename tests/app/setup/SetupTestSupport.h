#pragma once

// Shared pieces of the set-up tests: a manager over a scripted device source, a recorder of
// alerts, and a switch of the interface language.

#include <QApplication>
#include <QStringList>
#include <memory>

#include "DiskFixtures.h"
#include "NSDiskManager.h"
#include "ScriptedDeviceSource.h"
#include "SetupAlert.h"

struct ScriptedDisks {
  diskarbitration::ScriptedDeviceSource* source = nullptr;
  std::unique_ptr<NSDiskManager> manager;
};

inline ScriptedDisks MakeScriptedDisks(std::vector<diskarbitration::DiskAppearance> present, RawDeviceOpen opens) {
  auto source = std::make_unique<diskarbitration::ScriptedDeviceSource>(std::move(present));
  ScriptedDisks disks;
  disks.source = source.get();
  disks.manager = std::make_unique<NSDiskManager>(std::move(source), std::make_shared<FakeReadProbe>(opens));
  return disks;
}

inline ScriptedDisks MakeScriptedDisks(std::vector<diskarbitration::DiskAppearance> present, bool readable = true) {
  return MakeScriptedDisks(std::move(present), readable ? RawDeviceOpen::Opened : RawDeviceOpen::Failed);
}

// Records alerts instead of showing them; answers with the next of `answers`, else the first
// button.
class AlertRecorder {
 public:
  AlertRecorder() {
    m_Saved = CurrentSetupAlertPresenter();
    CurrentSetupAlertPresenter() = [this](const SetupAlertRequest& request, QWidget*, std::function<void(int)> done) {
      keys << request.informativeKey;
      arguments << request.argument;
      int answer = 1000;
      if (!answers.isEmpty()) answer = answers.takeFirst();
      if (done) done(answer);
    };
  }
  ~AlertRecorder() { CurrentSetupAlertPresenter() = m_Saved; }
  QStringList keys;
  QStringList arguments;
  QList<int> answers;

 private:
  SetupAlertPresenter m_Saved;
};

// 0 English, 7 Arabic.
void UseLanguage(int64_t id);

// Unless a test points MIRENDALE_DEVICE_DIR at fixture images, the scans of these programs look
// for their devices in an empty folder of the run: no device of the machine is ever read.
QString RunDeviceFolder();
// Points MIRENDALE_DEVICE_DIR back at that folder.
void UseRunDeviceFolder();
