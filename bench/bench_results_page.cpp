// The results page offscreen over 1,000,000 found files: filling the three tree views, the
// refresh a running scan asks for every half second, expanding their top nodes, showing a top
// node's files in both panes, checking and unchecking a top node, sorting by each column both
// ways, searching, and scrolling the thumbnail grid. Prints the wall time of each step as the
// user would wait it, each click against the half second it may take and the longest the event
// loop stood still against 50 ms. All of it runs without and with huge pages behind the allocator.
#include "BenchFoundFiles.h"
#include "HugePageComparison.h"
#include "NSFileThumbPreView.h"
#include "NSProgressHUD.h"
#include "NSResultTreePane.h"
#include "NSResultTrees.h"
#include "NSScanFileView.h"

#include "NSFileListModel.h"
#include "NSFileListPreView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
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
// The targets: a click shows its result within half a second; the loop never stands still longer.
constexpr double kClickMs = 500;
constexpr double kStallMs = 50;

// The longest time the event loop did not turn while it runs: a timer of a few milliseconds
// notes the gap between its ticks (a tick runs only when the loop turns).
class LoopWatch {
 public:
  LoopWatch() {
    QObject::connect(&m_Ticker, &QTimer::timeout, [this] { Tick(); });
    m_Ticker.start(2);
  }
  void Restart() {
    m_Last = Clock::now();
    m_Longest = 0;
  }
  // Call after a step that ran on the loop's own turn (the click itself).
  void Tick() {
    m_Longest = std::max(m_Longest, Ms(m_Last));
    m_Last = Clock::now();
  }
  double Longest() const { return m_Longest; }

 private:
  QTimer m_Ticker;
  Clock::time_point m_Last = Clock::now();
  double m_Longest = 0;
};

struct Click {
  double wait = 0;   // until every view shows the result
  double stall = 0;  // the longest the loop stood still meanwhile
};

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
  if (std::optional<int> code = CompareHugePageMalloc(argv)) return *code;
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

  LoopWatch watch;
  watch.Restart();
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
  watch.Tick();
  const double showStall = watch.Longest();
  // A second baseline, for the clicks on a busy machine: a plain copy of the shown list (best of three).
  double listCopy = 1e9;
  for (int round = 0; round < 3; ++round) {
    start = Clock::now();
    NSFileList copy = *manager->FilterPreViewFileList();
    copy.clear();
    listCopy = std::min(listCopy, Ms(start));
  }

  // A running scan: new files, then the trees handed again, as the page does every tick.
  constexpr int kNewFiles = 5000;
  int round = 0;
  auto scanTick = [&] {
    FileMore(trees, kNewFiles, ++round);
    const auto tickStart = Clock::now();
    pane->setTreeData(trees.TypeList(), trees.PathList(), trees.TimeList());
    return Ms(tickStart);
  };
  // The tick's files reach the shown top node: its batch joins both panes.
  manager->setNewFileBatchInterval(0);
  const double tickCollapsed = scanTick();
  watch.Restart();
  start = Clock::now();
  SpinUntil([&] { return page.FileThumbPreView()->Count() == kFiles + kNewFiles; });
  watch.Tick();
  const Click batchJoins{Ms(start), watch.Longest()};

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
  auto clickAndWait = [&](const std::function<void()>& click) {
    watch.Restart();
    start = Clock::now();
    click();
    watch.Tick();
    SpinUntil([&] {
      for (auto* overlay : page.findChildren<NSProgressHUDView*>())
        if (!overlay->isHidden()) return false;
      return true;
    });
    page.repaint();
    watch.Tick();
    return Click{Ms(start), watch.Longest()};
  };
  const Click check = clickAndWait([&] { types->topLevelItem(0)->setCheckState(0, Qt::Checked); });
  const uint64_t checked = manager->AllSelectFileNum();
  const Click uncheck = clickAndWait([&] { types->topLevelItem(0)->setCheckState(0, Qt::Unchecked); });

  // Sort by each column of the list, the first click ascending and the second descending, then
  // search a name and clear the search again.
  page.setPreViewMode(1);
  QHeaderView* header = page.FileListPreView()->tableView()->horizontalHeader();
  struct SortClick {
    int column;
    Click ascending, descending;
  };
  SortClick sorts[] = {{NSFileListModel::FileName, {}, {}},
                       {NSFileListModel::FileSize, {}, {}},
                       {NSFileListModel::FilePath, {}, {}},
                       {NSFileListModel::FileModifyTime, {}, {}}};
  for (SortClick& sort : sorts) {
    sort.ascending = clickAndWait([&] { emit header->sectionClicked(sort.column); });
    sort.descending = clickAndWait([&] { emit header->sectionClicked(sort.column); });
  }
  const size_t sortedShown = manager->FilterPreViewFileList()->size();
  // The list header's select-all box: every shown file checked, then none.
  const Click selectAll = clickAndWait([&] { emit header->sectionClicked(NSFileListModel::FileSelect); });
  const uint64_t allSelected = manager->AllSelectFileNum();
  const Click selectNone = clickAndWait([&] { emit header->sectionClicked(NSFileListModel::FileSelect); });
  const Click search = clickAndWait([&] {
    page.SearchInput()->setText(QStringLiteral("file_12"));
    page.SearchEvent();
  });
  const size_t found = manager->FilterPreViewFileList()->size();
  const Click searchCleared = clickAndWait([&] { page.CloseSearchBtEvent(); });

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
  std::printf("its files join the shown list:       %.1f ms, loop still %.1f ms at most (%.2f of %.0f ms)\n",
              batchJoins.wait, batchJoins.stall, batchJoins.stall / kStallMs, kStallMs);
  std::printf("scan tick, tops and children open:   %.1f ms (%.3f of the %.0f ms tick)\n", tickExpanded,
              tickExpanded / kScanTickMs, kScanTickMs);
  std::printf("path tree read with them open:       %.1f ms\n", refreshExpanded);
  std::printf(
      "top node shown in both panes:        %.1f ms after the steps above, %.1f ms after the first fill began (%.2f of "
      "%.0f ms), loop still %.1f ms at most (%.2f of %.0f ms)\n",
      showRoot, fillToShown, fillToShown / kClickMs, kClickMs, showStall, showStall / kStallMs, kStallMs);
  std::printf("expand tops and their children:      type %.1f ms, path %.1f ms, time %.1f ms\n", expand[0], expand[1],
              expand[2]);
  auto printClick = [&](const char* what, const Click& click) {
    std::printf(
        "%-37s%7.1f ms until shown (%.2f of %.0f ms, %4.1f list copies), loop still %5.1f ms at most (%.2f of %.0f "
        "ms)\n",
        what, click.wait, click.wait / kClickMs, kClickMs, click.wait / listCopy, click.stall, click.stall / kStallMs,
        kStallMs);
  };
  std::printf("a plain copy of the shown list:      %.1f ms (baseline of the clicks)\n", listCopy);
  std::printf("clicks (%llu files checked, %zu shown sorted, %zu found by the search):\n",
              static_cast<unsigned long long>(checked), sortedShown, found);
  printClick("  check the type tree's top node:", check);
  printClick("  uncheck it:", uncheck);
  for (const SortClick& sort : sorts) {
    const std::string column = NSFileListModel::ColumnIdentifier(sort.column);
    printClick(("  sort " + column + " ascending:").c_str(), sort.ascending);
    printClick(("  sort " + column + " descending:").c_str(), sort.descending);
  }
  printClick(("  select all " + std::to_string(allSelected) + " shown:").c_str(), selectAll);
  printClick("  select none:", selectNone);
  printClick("  search \"file_12\":", search);
  printClick("  clear the search:", searchCleared);
  std::printf("  of which the selection store:      check %.1f ms, uncheck %.1f ms\n", modelCheck, modelUncheck);
  std::printf("  select-all state read once:        %.1f ms (state %d)\n", headerRead, headerState);
  std::printf("grid scroll, screen jumps:           %.2f ms average, %.2f ms worst (%d steps)\n", total / kSteps, worst,
              kSteps);
  std::printf("grid scroll, 40-point steps:         %.2f ms worst\n", smallWorst);
  std::printf("peak memory (VmHWM):                 %.1f MiB\n", PeakKiB() / 1024.0);
  ReportMeasure("files filed into the trees", filing, "ms");
  ReportMeasure("trees filled, first time", firstFill, "ms");
  ReportMeasure("top node shown after the first fill", fillToShown, "ms");
  ReportMeasure("check the type tree's top node", check.wait, "ms");
  ReportMeasure("uncheck it", uncheck.wait, "ms");
  ReportMeasure("select all shown", selectAll.wait, "ms");
  ReportMeasure("search", search.wait, "ms");
  ReportMeasure("peak memory", PeakKiB() / 1024.0, "MiB");
  page.ClearData();
  return 0;
}
