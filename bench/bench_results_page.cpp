// The results page offscreen over 1,000,000 found files: filling the three tree views, the
// refresh a running scan asks for every half second, expanding their top nodes, showing a top
// node's files in both panes, checking and unchecking a top node, and scrolling the thumbnail
// grid. Prints the wall time of each step as the user would wait it.
#include "BenchFoundFiles.h"
#include "NSFileThumbPreView.h"
#include "NSProgressHUD.h"
#include "NSResultTreePane.h"
#include "NSResultTrees.h"
#include "NSScanFileView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace bench_files;

namespace {

double Ms(Clock::time_point since) { return Seconds(since) * 1000; }

// Runs the loop until the condition holds (the page's hand-offs end on it).
void SpinUntil(const std::function<bool()>& done) {
  while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// How often the page hands a running scan's trees to the tree pane.
constexpr double kScanTickMs = 500;

// What a scan finds between two ticks: files in folders already listed and in new folders,
// some of them below folders the benchmark expands.
void FileMore(NSResultTrees& trees, int count, int round) {
  std::mt19937 random(1000 + round);
  for (int i = 0; i < count; ++i) {
    auto record = std::make_shared<NSDeletedFileModel>();
    record->FileName = "more_" + std::to_string(round) + "_" + std::to_string(i) + ".jpg";
    std::string path = std::string("/") + kTops[random() % std::size(kTops)] + "/d" + std::to_string(random() % 40);
    if (i % 4 == 0) path += "/new" + std::to_string(round) + "_" + std::to_string(i % 64);
    record->Path = path;
    record->WriteTime = "2026-06-0" + std::to_string(1 + round % 9) + " 10:00:00";
    record->FileSize = random() % 5000000;
    trees.File(NSFileData::CreateDelete(std::move(record)), "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  NSFileList files = MakeFiles();
  NSResultTrees trees;
  // The baseline: filing the files into the trees, which the scan does off the main thread.
  auto start = Clock::now();
  for (const auto& file : files) trees.File(file, "");
  const double filing = Ms(start);

  auto manager = NSPreViewFileListManager::Create();
  NSScanFileView page(nullptr, manager);
  page.resize(1200, 800);
  page.show();
  QApplication::processEvents();
  NSResultTreePane* pane = page.TreePane();

  const auto fillStart = Clock::now();
  start = fillStart;
  pane->setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  const double firstFill = Ms(start);
  start = Clock::now();
  pane->setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
  const double refill = Ms(start);
  start = Clock::now();
  pane->RefreshData();
  const double refresh = Ms(start);

  // The type tree selected its root: both panes list every file.
  start = Clock::now();
  SpinUntil([&] { return page.FileThumbPreView()->Count() == kFiles; });
  const double showRoot = Ms(start);
  // What the user waits for: the listing is worked out off the main thread from the first fill on.
  const double fillToShown = Ms(fillStart);

  // A running scan: new files, then the trees handed again, as the page does every tick.
  constexpr int kNewFiles = 5000;
  int round = 0;
  auto scanTick = [&] {
    FileMore(trees, kNewFiles, ++round);
    const auto tickStart = Clock::now();
    pane->setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
    return Ms(tickStart);
  };
  const double tickCollapsed = scanTick();

  double expand[3] = {};
  for (int mode = 0; mode < 3; ++mode) {
    page.setListMode(mode);
    QTreeWidget* tree = pane->tree(mode);
    start = Clock::now();
    for (int top = 0; top < tree->topLevelItemCount(); ++top) tree->expandItem(tree->topLevelItem(top));
    for (int top = 0; top < tree->topLevelItemCount(); ++top)
      for (int child = 0; child < tree->topLevelItem(top)->childCount(); ++child)
        tree->expandItem(tree->topLevelItem(top)->child(child));
    tree->repaint();
    expand[mode] = Ms(start);
  }
  const double tickExpanded = scanTick();
  // The path tree shown with its tops and their children expanded.
  page.setListMode(NSResultTreePane::ByPath);
  start = Clock::now();
  pane->RefreshData();
  const double refreshExpanded = Ms(start);

  // The model's part alone: the selection of every file under the root, then none.
  start = Clock::now();
  manager->AddSelectNodeFiles(*trees.TypeList()[0]);
  const double modelCheck = Ms(start);
  start = Clock::now();
  manager->RemoveSelectNodeFiles(*trees.TypeList()[0]);
  const double modelUncheck = Ms(start);
  start = Clock::now();
  const int32_t headerState = manager->isAllSelectPreViewFile();
  const double headerRead = Ms(start);

  // Check and uncheck the type tree's root: every found file.
  page.setListMode(NSResultTreePane::ByType);
  const uint64_t allFiles = static_cast<uint64_t>(trees.AllFileNum());
  QTreeWidget* types = pane->tree(NSResultTreePane::ByType);
  // The click returns at once; the change runs under the page's message while the loop turns.
  // Measured: the wait until every view shows it, and the longest the loop did not turn.
  auto clickAndWait = [&](Qt::CheckState state, double& wait, double& longestGap) {
    auto last = Clock::now();
    longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, Ms(last));
      last = Clock::now();
    });
    ticker.start(5);
    start = Clock::now();
    types->topLevelItem(0)->setCheckState(0, state);
    longestGap = std::max(longestGap, Ms(start));
    last = Clock::now();
    SpinUntil([&] {
      for (auto* overlay : page.findChildren<NSProgressHUDView*>())
        if (!overlay->isHidden()) return false;
      return true;
    });
    page.repaint();
    wait = Ms(start);
  };
  double check = 0, checkGap = 0, uncheck = 0, uncheckGap = 0;
  clickAndWait(Qt::Checked, check, checkGap);
  const uint64_t checked = manager->AllSelectFileNum();
  clickAndWait(Qt::Unchecked, uncheck, uncheckGap);

  // Scroll the grid a screen at a time, painting each step.
  page.setPreViewMode(0);
  NSFileThumbPreView* grid = page.FileThumbPreView();
  grid->repaint();
  QScrollBar* bar = grid->verticalScrollBar();
  constexpr int kSteps = 200;
  double worst = 0, total = 0;
  for (int step = 1; step <= kSteps; ++step) {
    start = Clock::now();
    bar->setValue(std::min(bar->maximum(), static_cast<int>(int64_t{bar->maximum()} * step / kSteps)));
    grid->repaint();
    const double spent = Ms(start);
    worst = std::max(worst, spent);
    total += spent;
  }
  // A drag over a few rows.
  double smallWorst = 0;
  for (int step = 0; step < 100; ++step) {
    start = Clock::now();
    bar->setValue(bar->value() - 40);
    grid->repaint();
    smallWorst = std::max(smallWorst, Ms(start));
  }

  std::printf("files:                               %d (+%d per scan tick, %llu at the end)\n", kFiles, kNewFiles,
              static_cast<unsigned long long>(allFiles));
  std::printf("files filed into the trees:          %.1f ms (baseline)\n", filing);
  std::printf("trees filled, first time:            %.1f ms (%.3f of the filing)\n", firstFill, firstFill / filing);
  std::printf("trees handed again, nothing new:     %.1f ms\n", refill);
  std::printf("check boxes of the shown tree read:  %.1f ms\n", refresh);
  std::printf("scan tick, first tops open:          %.1f ms (%.3f of the %.0f ms tick)\n", tickCollapsed,
              tickCollapsed / kScanTickMs, kScanTickMs);
  std::printf("scan tick, tops and children open:   %.1f ms (%.3f of the %.0f ms tick)\n", tickExpanded,
              tickExpanded / kScanTickMs, kScanTickMs);
  std::printf("path tree read with them open:       %.1f ms\n", refreshExpanded);
  std::printf(
      "top node shown in both panes:        %.1f ms after the steps above, %.1f ms after the first fill began\n",
      showRoot, fillToShown);
  std::printf("expand tops and their children:      type %.1f ms, path %.1f ms, time %.1f ms\n", expand[0], expand[1],
              expand[2]);
  std::printf("check a top node (%llu files):   %.1f ms until shown, loop still for %.1f ms at most\n",
              static_cast<unsigned long long>(checked), check, checkGap);
  std::printf("uncheck it:                          %.1f ms until shown, loop still for %.1f ms at most\n", uncheck,
              uncheckGap);
  std::printf("  of which the selection store:      check %.1f ms, uncheck %.1f ms\n", modelCheck, modelUncheck);
  std::printf("  select-all state read once:        %.1f ms (state %d)\n", headerRead, headerState);
  std::printf("grid scroll, screen jumps:           %.2f ms average, %.2f ms worst (%d steps)\n", total / kSteps, worst,
              kSteps);
  std::printf("grid scroll, 40-point steps:         %.2f ms worst\n", smallWorst);
  std::printf("peak memory (VmHWM):                 %.1f MiB\n", PeakKiB() / 1024.0);
  page.ClearData();
  return 0;
}
