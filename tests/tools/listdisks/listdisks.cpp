// listdisks [seconds]: lists the machine's disks and volumes as the application sees them, then
// reports appearances, removals, mounts and unmounts until the time is up (default 1 s).
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "NSDiskManager.h"

namespace {

// Prints a line for each disk the shared manager reports to its delegate, and hooks each printed
// model so that its later updates print too. The event loop runs until a timer quits it; then the
// manager's totals and the system disk are printed.
void Print(const char* what, const NSDiskModelPtr& model) {
  std::printf("%-9s %-12s whole=%-8s name=\"%s\" kind=%s type=\"%s\" size=%s block=%lld path=%s free=%s read=%d\n", what,
              qPrintable(model->DAMediaBSDName()), qPrintable(model->WholeBSDName()), qPrintable(model->Name()),
              qPrintable(model->DAVolumeKind()), qPrintable(model->DAVolumeType()), qPrintable(model->GetAllSize()),
              static_cast<long long>(model->DAMediaBlockSize().value_or(-1)), qPrintable(model->DAVolumePath()),
              qPrintable(model->GetFreeSize()), model->ReadState());
  // The model keeps this handler, so a shared pointer in it would make the model own itself and
  // never be freed.
  model->setHandlerUpdateInfo([weak = std::weak_ptr<NSDiskModel>(model)] {
    if (auto changed = weak.lock()) Print(changed->DAVolumePath().isEmpty() ? "unmounted" : "mounted", changed);
  });
  std::fflush(stdout);
}

class PrintingDelegate : public NSDiskManagerDelegate {
 public:
  void AddLogicalDisk(const NSDiskModelPtr& model) override { Print("logical", model); }
  void AddPhysicalDisk(const NSDiskModelPtr& model) override { Print("physical", model); }
  void RemoveDisk(const NSDiskModelPtr& model) override { Print("removed", model); }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that is no number converts to 0, which quits as soon as the loop runs.
  double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
  PrintingDelegate delegate;
  NSDiskManager& manager = NSDiskManager::shareInstance();
  // Set before loading, so that disks reported during the load reach it.
  manager.setDelegate(&delegate);
  if (!manager.LoadManager()) std::printf("(not listening for changes)\n");
  QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QCoreApplication::quit);
  int status = app.exec();
  auto system = manager.SysDiskModel();
  std::printf("all=%lld physical=%lld logical=%lld system=%s\n", static_cast<long long>(manager.AllDiskList().size()),
              static_cast<long long>(manager.PhysicalDiskList().size()),
              static_cast<long long>(manager.LogicalDiskList().size()),
              system ? qPrintable(system->DAMediaBSDName()) : "none");
  // The delegate is a local of main and the manager is shared, so the pointer is withdrawn before
  // the delegate goes.
  manager.setDelegate(nullptr);
  return status;
}
