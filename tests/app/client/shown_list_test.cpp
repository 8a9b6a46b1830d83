// The shown-list model: selection across nodes with its byte total, check states, select-all,
// search, filters and sort, and the batches of new files during a scan.
#include "NSPreViewFileListManager.h"
#include "NSFileTypeNode.h"
#include "NSResultTrees.h"
#include "NSShownListFilter.h"
#include "InterleavedTiming.h"
#include "QtTestLoop.h"
#include "ResultTreeNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The time goes in as text, as a record carries it, so a test can also pass one that doesn't
// parse. Tests that need an exact age set the file time afterwards.
NSFileDataPtr MakeFile(const std::string& name, uint64_t size, const std::string& path = "/a",
                       const std::string& time = "2024-03-04 05:06:07") {
  auto record = std::make_shared<NSDeletedFileModel>();
  record->FileName = name;
  record->Path = path;
  record->WriteTime = time;
  record->FileSize = size;
  return NSFileData::CreateDelete(record);
}

// All files get the same size, so the expected byte total is simply the number of checked files
// times that size.
NSFileList MakeFiles(size_t count, uint64_t size, const std::string& prefix = "f") {
  NSFileList files;
  for (size_t i = 0; i < count; ++i) files.push_back(MakeFile(prefix + std::to_string(i) + ".txt", size));
  return files;
}

// The latest totals handed to the selection handler, kept so that tests can compare them with what
// the model itself returns.
struct Reports {
  int count = 0;
  uint64_t files = 0;
  int64_t bytes = 0;
};

// The handler holds a reference to the reports, so they must outlive every call into the model.
// Callers declare them before the model for that reason.
std::shared_ptr<NSPreViewFileListManager> Model(Reports& reports) {
  auto model = NSPreViewFileListManager::Create();
  model->setHandlerUpdateSelectInfo([&reports](uint64_t files, int64_t bytes) {
    ++reports.count;
    reports.files = files;
    reports.bytes = bytes;
  });
  return model;
}

// Checking a node's files as a list, and the node itself the way the tree does it.
void CheckNode(NSPreViewFileListManager& model, const NSFileList& files) {
  model.AddSelectFileList(files);
}
void UncheckNode(NSPreViewFileListManager& model, const NSFileList& files) {
  model.RemoveSelectFileList(files);
}
// The node overload hands the node itself to the model and copies no file list. Tests use both
// forms, since both must lead to the same selection.
void CheckNode(NSPreViewFileListManager& model, const std::shared_ptr<NSTreeListNode>& node) {
  model.AddSelectNodeFiles(*node);
}
void UncheckNode(NSPreViewFileListManager& model, const std::shared_ptr<NSTreeListNode>& node) {
  model.RemoveSelectNodeFiles(*node);
}

TEST(ShownList, TreeCheckStates) {
  Reports reports;
  auto model = Model(reports);
  NSFileList files = MakeFiles(4, 10);
  // An empty list reads as none rather than all, and the last check repeats this with files
  // selected, when a plain comparison of counts could give another answer.
  EXPECT_EQ(model->CheckTreeSelectState({}), TreeSelectNone);
  EXPECT_EQ(model->CheckTreeSelectState(files), TreeSelectNone);
  model->AddSelectFileList({files[0], files[1]});
  EXPECT_EQ(model->CheckTreeSelectState(files), TreeSelectSome);
  EXPECT_EQ(model->CheckTreeSelectState({files[0], files[1]}), TreeSelectAll);
  EXPECT_EQ(model->CheckTreeSelectState({files[2]}), TreeSelectNone);
  EXPECT_EQ(model->CheckTreeSelectState({}), TreeSelectNone);
}

TEST(ShownList, CheckingANodeWithSelectedFilesCountsEachFileOnceAndMovesThemToTheEnd) {
  Reports reports;
  auto model = Model(reports);
  NSFileList node = MakeFiles(10, 100);
  NSFileDataPtr outside = MakeFile("outside.txt", 5);
  // Two files of the node are checked beforehand with a foreign one between them: 100 + 5 + 100 =
  // 205 bytes.
  model->AddSelectFileList({node[3], outside, node[7]});
  EXPECT_EQ(model->SelectFileSize(), 205);
  CheckNode(*model, node);
  // Only the eight unchecked files add bytes, so the total is 10 * 100 + 5 = 1005. Adding the
  // whole node on top of the 205 would give 1205.
  EXPECT_EQ(model->SelectFileSize(), 1005);
  EXPECT_EQ(reports.files, 11u);
  EXPECT_EQ(reports.bytes, 1005);
  NSFileList selection = model->AllSelectFileList();
  ASSERT_EQ(selection.size(), 11u);
  // The two files checked earlier leave their old places and join the rest of the node in node
  // order, which leaves the foreign file at the front.
  EXPECT_EQ(selection[0], outside);
  for (size_t i = 0; i < node.size(); ++i) EXPECT_EQ(selection[i + 1], node[i]);
}

// The byte total follows membership: unchecking a node of which only part was selected, or
// unchecking a file that is not checked, can neither drop other files' bytes nor go negative.
TEST(ShownList, ByteTotalAcrossOverlappingNodesStaysExact) {
  Reports reports;
  auto model = Model(reports);
  NSFileList all = MakeFiles(6, 100);
  // The two lists overlap in files 2 and 3, as a folder and a file type do when they are nodes of
  // different trees.
  NSFileList folder{all[0], all[1], all[2], all[3]};
  NSFileList extension{all[2], all[3], all[4], all[5]};
  model->AddSelectFile(all[0]);
  CheckNode(*model, extension);
  // File 0 and the four files of the other list make five files of 100 bytes.
  EXPECT_EQ(model->SelectFileSize(), 500);
  UncheckNode(*model, folder);  // holds one checked file only, and two of the other node
  EXPECT_EQ(model->SelectFileSize(), 200);
  EXPECT_EQ(reports.files, 2u);
  EXPECT_EQ(reports.bytes, 200);
  model->RemoveSelectFile(all[0]);  // not checked any more
  EXPECT_EQ(model->SelectFileSize(), 200);
  UncheckNode(*model, all);
  // The second removal meets an empty selection and must subtract nothing.
  UncheckNode(*model, all);
  EXPECT_EQ(model->SelectFileSize(), 0);
  EXPECT_EQ(reports.bytes, 0);
}

TEST(ShownList, AddingACheckedFileAgainKeepsOneCopyAtTheEnd) {
  Reports reports;
  auto model = Model(reports);
  NSFileList files = MakeFiles(3, 7);
  model->SetPreViewFileList(files);
  for (const auto& file : files) model->AddSelectFile(file);
  // Checking a file that is already checked moves it to the end instead of adding a second entry,
  // in the selection and in the node's checked part alike. The total stays at 3 * 7 = 21.
  model->AddSelectFile(files[0]);
  EXPECT_EQ(model->AllSelectFileList(), (NSFileList{files[1], files[2], files[0]}));
  EXPECT_EQ(model->PreViewSelectFileList(), (NSFileList{files[1], files[2], files[0]}));
  EXPECT_EQ(model->SelectFileSize(), 21);
  EXPECT_TRUE(model->CheckPreViewFileSelectState(files[0]));
}

TEST(ShownList, SelectAllUnderAFilterChecksOnlyTheShownFiles) {
  Reports reports;
  auto model = Model(reports);
  NSFileList node = MakeFiles(7, 10);
  NSFileList big{MakeFile("big1.bin", 2000000), MakeFile("big2.bin", 3000000), MakeFile("big3.bin", 4000000)};
  node.insert(node.end(), big.begin(), big.end());
  model->SetPreViewFileList(node);
  // This file is checked before the filter is set, so select-all has to add just the other two and
  // must not count this one twice.
  model->AddSelectFile(big[0]);
  model->SetFilter(3, 0);  // 1,000,001 to 99,999,999 bytes
  ASSERT_EQ(model->FilterPreViewFileList()->size(), 3u);
  EXPECT_EQ(model->isAllSelectPreViewFile(), TreeSelectSome);
  model->AllSelectPreViewFile();
  EXPECT_EQ(model->isAllSelectPreViewFile(), TreeSelectAll);
  // 2,000,000 + 3,000,000 + 4,000,000 bytes. The seven small files, hidden by the filter, would
  // show up as 70 bytes more.
  EXPECT_EQ(model->SelectFileSize(), 9000000);
  EXPECT_EQ(model->AllSelectFileNum(), 3u);
  model->AllNoSelectPreViewFile();
  EXPECT_EQ(model->SelectFileSize(), 0);
  EXPECT_EQ(model->isAllSelectPreViewFile(), TreeSelectNone);
}

// Equal counts are not enough: the header box is "all" only when every shown file is checked.
TEST(ShownList, SelectAllStateComparesMembership) {
  Reports reports;
  auto model = Model(reports);
  NSFileList node{MakeFile("keep1.txt", 1), MakeFile("keep2.txt", 1), MakeFile("other1.txt", 1),
                  MakeFile("other2.txt", 1)};
  model->SetPreViewFileList(node);
  model->SetSearch("keep");
  // Two files are checked and two are shown, but they are different files. A comparison of counts
  // would call this "all".
  model->AddSelectFileList({node[2], node[3]});
  ASSERT_EQ(model->FilterPreViewFileList()->size(), 2u);
  ASSERT_EQ(model->PreViewSelectFileList().size(), 2u);
  EXPECT_EQ(model->isAllSelectPreViewFile(), TreeSelectSome);
  // Now four files of the node are checked and two are shown, so "all" must not depend on the
  // counts being equal either.
  model->AddSelectFileList({node[0], node[1]});
  EXPECT_EQ(model->isAllSelectPreViewFile(), TreeSelectAll);
}

// The header box after single checks, each read once so that the next check follows it: with
// the whole node shown, under a search that hides some of it, and with a file of another node.
TEST(ShownList, SelectAllStateFollowsSingleChecks) {
  constexpr int32_t N = TreeSelectNone, A = TreeSelectAll, S = TreeSelectSome;
  // A step names its file by index, so the same four-file node and one foreign file serve every
  // case.
  struct Step {
    char change;  // '+' checks the file, '-' unchecks it
    size_t file;  // 0-3 the node's files, 4 a file outside the node
    int32_t state;
  };
  struct Case {
    const char* label;
    std::string search;
    std::vector<Step> steps;
  };
  // The repeated steps matter: unchecking file 3 twice or checking file 1 twice must not move a
  // running count a second time. In the searched case files 0 and 1 are the shown ones, so
  // checking or unchecking file 2, which the search hides, leaves the box at "all".
  const std::vector<Case> cases = {
      {"whole node", "", {{'+', 0, S}, {'+', 1, S}, {'+', 2, S}, {'+', 3, A}, {'-', 3, S}, {'-', 3, S}, {'+', 3, A},
                          {'+', 4, A}, {'-', 4, A}, {'-', 0, S}, {'-', 1, S}, {'+', 0, S}, {'+', 1, A}, {'+', 1, A}}},
      {"searched", "keep", {{'+', 0, S}, {'+', 1, A}, {'+', 2, A}, {'-', 2, A}, {'-', 0, S}, {'+', 0, A}}},
      {"down to none", "", {{'+', 0, S}, {'-', 0, N}, {'+', 3, S}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reports reports;
    auto model = Model(reports);
    const NSFileList files{MakeFile("keep1.txt", 1), MakeFile("keep2.txt", 1), MakeFile("other1.txt", 1),
                           MakeFile("other2.txt", 1), MakeFile("keep3.txt", 1)};
    // The fifth file stays out of the node although its name would match the search, so it can
    // only affect the box by mistake.
    model->SetPreViewFileList({files.begin(), files.begin() + 4});
    if (!c.search.empty()) model->SetSearch(c.search);
    EXPECT_EQ(model->isAllSelectPreViewFile(), N);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.change == '+') model->AddSelectFile(files[step.file]);
      else model->RemoveSelectFile(files[step.file]);
      // The box is read after each step, so a state remembered from one read has to be kept right
      // by the next change.
      EXPECT_EQ(model->isAllSelectPreViewFile(), step.state) << "step " << i;
    }
  }
}

// Timed against the same steps on an eighth of the files, in turns, so a loaded machine slows
// both alike: linear work grows about eightfold, quadratic work sixty-four-fold.
TEST(ShownList, SelectAllOfAMillionFilesIsNotQuadratic) {
  // Each model shows its node throughout; the steps leave its selection as they found it.
  struct Shown {
    explicit Shown(size_t count) : node(MakeFiles(count, 3, "")), model(Model(reports)) {
      model->SetPreViewFileList(node);
    }
    NSFileList node;
    // Members are initialised in the order they are declared, and the model's handler refers to
    // the reports, so these have to stand before the model.
    Reports reports;
    std::shared_ptr<NSPreViewFileListManager> model;
  };
  const auto selectAllAndBack = [](Shown& shown) {
    // The returned step keeps only a reference, so the model and its files must stay alive until
    // all timings are done.
    return [&shown] {
      NSPreViewFileListManager& model = *shown.model;
      const NSFileList& node = shown.node;
      return TimeOf([&] {
        model.AllSelectPreViewFile();
        EXPECT_EQ(model.isAllSelectPreViewFile(), TreeSelectAll);
        // Half the node is unchecked and the whole node is then checked again, which makes the
        // model add a list of which half is already selected. Searching the selection for each
        // file would turn quadratic here.
        model.RemoveSelectFileList(NSFileList(node.begin(), node.begin() + node.size() / 2));
        CheckNode(model, node);
        EXPECT_EQ(model.SelectFileSize(), static_cast<int64_t>(node.size() * 3));
        // The selection ends up empty, so each repetition starts from the same state and times the
        // same work.
        model.AllNoSelectPreViewFile();
        EXPECT_EQ(model.SelectFileSize(), 0);
      });
    };
  };
  Shown small(125000), large(1000000);
  const auto medians = InterleavedMedians({selectAllAndBack(small), selectAllAndBack(large)}, 3);
  const auto milliseconds = [](auto duration) { return std::chrono::duration<double, std::milli>(duration).count(); };
  std::printf("select all and back, medians: %.0f ms for 125,000 files, %.0f ms for 1,000,000\n",
              milliseconds(medians[0]), milliseconds(medians[1]));
  // The factor 24 lies between the 8 of linear work and the 64 of quadratic work. A small run
  // below 100 ms counts as 100, so the limit never falls under 2400 ms and a very quick reading
  // can't make it too tight.
  EXPECT_LT(medians[1], std::max<std::chrono::steady_clock::duration>(medians[0], std::chrono::milliseconds(100)) * 24);
}

// A node's box comes from kept counts; it must agree with a walk over the node's files after
// every kind of selection change, at every level of every tree.
TEST(ShownList, TreeNodeStatesFollowTheSelectionAcrossLevels) {
  Reports reports;
  auto model = Model(reports);
  NSResultTrees trees;
  // Sizes of 100, 200, 300 and 400 make the byte totals in the steps tell which files are checked:
  // 700, for instance, is a, b and d, while c is missing.
  auto a = MakeFile("a.jpg", 100, "/Photos/2024", "2024-03-04 05:06:07");
  auto b = MakeFile("b.jpg", 200, "/Photos/2024", "2024-03-05 05:06:07");
  auto c = MakeFile("c.png", 300, "/Photos", "2023-01-01 00:00:00");
  auto d = MakeFile("d.txt", 400, "/Docs", "not a time");  // stays at the time root
  for (const auto& file : {a, b, c, d}) trees.File(file, "");
  const auto paths = trees.PathList();
  ASSERT_EQ(paths.size(), 2u);
  const auto photos = paths[0];
  const auto docs = paths[1];
  const auto year = photos->NextNodeList().at(0);
  const auto typeRoot = trees.TypeList().at(0);
  const auto timeRoot = trees.TimeList().at(0);
  // This is a plain pointer into the type tree, so the trees have to stay alive while the steps
  // use it.
  const NSTreeListNode* jpg = a->TypeNode();
  ASSERT_EQ(year->ScanFileListNum(), 2u);

  struct Step {
    const char* label;
    std::function<void()> change;
    // typeRoot, timeRoot, photos, year, docs, jpg
    std::array<int32_t, 6> states;
    int64_t bytes;
    // The shown list's select-all box, where the step sets the shown list.
    std::optional<int32_t> selectAll = std::nullopt;
  };
  // Short names keep each row of six states readable beside its step.
  constexpr int32_t N = TreeSelectNone, A = TreeSelectAll, S = TreeSelectSome;
  // The steps form one sequence: each starts from the selection the one before it left, so moving
  // or removing a step changes the expected states after it.
  const std::vector<Step> steps = {
      {"nothing checked", [] {}, {N, N, N, N, N, N}, 0},
      {"one file", [&] { model->AddSelectFile(a); }, {S, S, S, S, N, S}, 100},
      {"its folder", [&] { CheckNode(*model, year->CopyScanFileList()); }, {S, S, S, A, N, A}, 300},
      {"the type root", [&] { CheckNode(*model, typeRoot); }, {A, A, A, A, A, A}, 1000},
      {"uncheck a parent", [&] { UncheckNode(*model, photos); }, {S, S, N, N, A, N}, 400},
      {"uncheck it again", [&] { UncheckNode(*model, photos->CopyScanFileList()); }, {S, S, N, N, A, N}, 400},
      {"shown list all", [&] {
         // The shown list holds a and b. Together with d, still checked from before, they make 700
         // bytes, and photos stays at "some" because c is not among them.
         model->SetPreViewFileList(jpg->CopyScanFileList());
         model->AllSelectPreViewFile();
       }, {S, S, S, A, A, A}, 700},
      {"shown list none", [&] { model->AllNoSelectPreViewFile(); }, {S, S, N, N, A, N}, 400},
      {"last file", [&] { model->RemoveSelectFile(d); }, {N, N, N, N, N, N}, 0},
      // Taking away every checked file at once drops the whole selection.
      {"the type root again", [&] { CheckNode(*model, typeRoot); }, {A, A, A, A, A, A}, 1000},
      {"uncheck it, every checked file", [&] { UncheckNode(*model, typeRoot); }, {N, N, N, N, N, N}, 0},
      {"shown list of every file, all", [&] {
         model->SetPreViewFileList(typeRoot->CopyScanFileList());
         model->AllSelectPreViewFile();
       }, {A, A, A, A, A, A}, 1000, A},
      {"one file of it unchecked", [&] { model->RemoveSelectFile(c); }, {S, S, S, A, A, A}, 700, S},
      {"checked again", [&] { model->AddSelectFile(c); }, {A, A, A, A, A, A}, 1000, A},
      {"shown list none, every checked file", [&] { model->AllNoSelectPreViewFile(); }, {N, N, N, N, N, N}, 0, N},
      {"cleared", [&] {
         // Files are checked again first, so that clearing has kept counts to reset on the nodes,
         // which outlive the selection.
         CheckNode(*model, typeRoot->CopyScanFileList());
         model->ClearData();
       }, {N, N, N, N, N, N}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.change();
    // The order here must match the order of the states in each step, since the two are compared
    // by index.
    const NSTreeListNode* named[6] = {typeRoot.get(), timeRoot.get(), photos.get(), year.get(), docs.get(), jpg};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(model->NodeSelectState(*named[i]), step.states[i]) << i;
    // The named nodes cover chosen levels. This loop covers every node of the trees and compares
    // the box from the kept counts with one worked out from the node's files.
    for (const auto& node : AllNodes(trees))
      EXPECT_EQ(model->NodeSelectState(*node), model->CheckTreeSelectState(node->CopyScanFileList()));
    EXPECT_EQ(model->SelectFileSize(), step.bytes);
    if (step.selectAll) {
      EXPECT_EQ(model->isAllSelectPreViewFile(), *step.selectAll);
    }
  }
}

// A million files in a thousand folders: checking and unchecking the top node and reading
// every node's box stay far below a visible stall, however many files a node holds.
TEST(ShownList, TopNodeOfAMillionFilesChecksWithoutWalkingItsFiles) {
  Reports reports;
  auto model = Model(reports);
  // The same thousand folders with an eighth of the files, checked alike: reading the boxes of
  // both in turns shows whether it grows with the files, whatever else the machine does.
  NSResultTrees trees, fewer;
  // The remainder spreads the files over folders 0 to 999 in turn, so each folder receives 1000
  // files and all of them lie below the one top folder.
  for (int i = 0; i < 1000000; ++i) {
    const std::string name = std::to_string(i) + ".jpg", folder = "/Disk/" + std::to_string(i % 1000);
    trees.File(MakeFile(name, 3, folder), "");
    if (i % 8 == 0) fewer.File(MakeFile(name, 3, folder), "");
  }
  const auto top = trees.PathList().at(0);
  const auto nodes = AllNodes(trees);
  auto elapsed = [](auto start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  auto start = std::chrono::steady_clock::now();
  CheckNode(*model, top);
  // The time is taken before any of the checks, which copy and compare a million entries and would
  // swamp the measurement.
  const double check = elapsed(start);
  // Taken in slices, the node keeps its order and every byte.
  EXPECT_EQ(model->AllSelectFileNum(), 1000000u);
  EXPECT_EQ(model->SelectFileSize(), 3000000);
  EXPECT_EQ(reports.files, 1000000u);
  const NSFileList nodeFiles = top->CopyScanFileList();
  // The selection must equal the node's own list entry by entry, so a file that is missing,
  // doubled or out of place is noticed even where the count is right.
  EXPECT_EQ(model->AllSelectFileList(), nodeFiles);
  Reports fewerReports;
  auto fewerModel = Model(fewerReports);
  CheckNode(*fewerModel, fewer.PathList().at(0));
  const auto fewerNodes = AllNodes(fewer);
  // The closure refers to the model and the node list it is given, so both must be variables that
  // live past the measurement, not temporaries.
  const auto readEveryBox = [](NSPreViewFileListManager& checked,
                               const std::vector<std::shared_ptr<NSTreeListNode>>& all) {
    return [&checked, &all] {
      return TimeOf([&] {
        for (const auto& node : all) EXPECT_EQ(checked.NodeSelectState(*node), TreeSelectAll);
      });
    };
  };
  // The medians are used in the order of the steps: index 0 is the smaller tree and index 1 the
  // full one.
  const auto states = InterleavedMedians({readEveryBox(*fewerModel, fewerNodes), readEveryBox(*model, nodes)});
  start = std::chrono::steady_clock::now();
  UncheckNode(*model, top);
  const double uncheck = elapsed(start);
  EXPECT_EQ(model->NodeSelectState(*top), TreeSelectNone);
  EXPECT_EQ(model->SelectFileSize(), 0);
  EXPECT_EQ(reports.files, 0u);
  const auto milliseconds = [](auto duration) { return std::chrono::duration<double, std::milli>(duration).count(); };
  std::printf(
      "1,000,000 files, %zu nodes: check %.0f ms, all states %.1f ms (%.1f ms for an eighth), uncheck %.0f ms\n",
      nodes.size(), check, milliseconds(states[1]), milliseconds(states[0]), uncheck);
  // Reading every box is what a redraw does; it must not grow with the files (eightfold if it did).
  EXPECT_LT(states[1], std::max<std::chrono::steady_clock::duration>(states[0], std::chrono::milliseconds(5)) * 3);
}

// Checking files gives the shown node's checked part as the selection's files of the node, in
// selection order, whatever came before: a checked file from elsewhere, a select-all under a
// search, or a checked file that joined the node later.
TEST(ShownList, CheckedPartOfTheNodeFollowsTheSelectionOrder) {
  TestApplication();
  struct Case {
    const char* label;
    std::function<void(NSPreViewFileListManager&, const NSFileList& node, const NSFileList& outside)> before;
    std::vector<std::string> expected;
  };
  // All cases end with the same call, which checks files 4, 1, a foreign one and 2. In the first
  // case the node's part goes from 5 after 2 to 5, 4, 1, 2: file 2 was checked before and moves to
  // the end, and the foreign file is left out.
  const std::vector<Case> cases = {
      {"checked in the node only",
       [](auto& model, const auto& node, const auto&) {
         model.AddSelectFileList({node[2], node[5]});
       },
       {"n5.txt", "n4.txt", "n1.txt", "n2.txt"}},
      {"a checked file from elsewhere",
       [](auto& model, const auto& node, const auto& outside) {
         model.AddSelectFileList({node[2], node[5]});
         model.AddSelectFile(outside[0]);
       },
       {"n5.txt", "n4.txt", "n1.txt", "n2.txt"}},
      {"select-all under a search",
       [](auto& model, const auto& node, const auto&) {
         // The search leaves only n1.txt shown, so select-all puts it after n3.txt. The last call
         // then moves it behind n4.txt, which gives 3, 4, 1, 2.
         model.AddSelectFileList({node[3]});
         model.SetSearch("n1");
         model.AllSelectPreViewFile();
         model.SetSearch("");
       },
       {"n3.txt", "n4.txt", "n1.txt", "n2.txt"}},
      {"a checked file joins the node",
       [](auto& model, const auto&, const auto& outside) { model.AddSelectFileList({outside[2]}); },
       {"n6.txt", "n4.txt", "n1.txt", "n2.txt"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.label);
    Reports reports;
    auto model = Model(reports);
    NSResultTrees trees;
    NSFileList node;
    for (int i = 0; i < 6; ++i) node.push_back(MakeFile("n" + std::to_string(i) + ".txt", 1, "/node"));
    // The third file has the node's folder but is filed later, so until then it is a file from
    // outside.
    const NSFileList outside{MakeFile("o0.txt", 1, "/other"), MakeFile("o1.txt", 1, "/other"),
                             MakeFile("n6.txt", 1, "/node")};
    for (const auto& file : node) trees.File(file, "");
    trees.File(outside[0], "");
    trees.File(outside[1], "");
    // Showing the node itself, not a plain list, makes the model follow the files that are filed
    // into it afterwards.
    model->SetSelectPathNode(trees.PathList().at(0));
    ASSERT_EQ(model->PreViewFileList(), node);
    each.before(*model, node, outside);
    // The last file arrives in the shown node with the next batch.
    trees.File(outside[2], "");
    // The batch is taken in by this direct call, so the test needs no wait for the interval before
    // it checks the next files.
    model->NewPreViewFileNotice();
    model->AddSelectFileList({node[4], node[1], outside[1], node[2]});
    std::vector<std::string> names;
    for (const auto& file : model->PreViewSelectFileList()) names.push_back(*file->FileName());
    EXPECT_EQ(names, each.expected);
  }
}

TEST(ShownList, ClearDataForgetsEverything) {
  Reports reports;
  auto model = Model(reports);
  NSFileList files = MakeFiles(3, 10);
  model->SetPreViewFileList(files);
  model->AllSelectPreViewFile();
  model->SetSearch("f");
  model->setESort(2);
  model->ClearData();
  EXPECT_EQ(model->SelectFileSize(), 0);
  EXPECT_TRUE(model->FilterPreViewFileList()->empty());
  EXPECT_EQ(model->SearchStr(), "");
  EXPECT_EQ(model->eSort(), 0);
  // The file was checked before the data was cleared. Unchecking it now must find nothing to
  // subtract, or the totals would go below zero.
  model->RemoveSelectFile(files[0]);
  EXPECT_EQ(reports.files, 0u);
  EXPECT_EQ(reports.bytes, 0);
}

struct FilterCase {
  const char* label;
  // The codes are given in the order of the stages: search text, size, time and sort. Text or
  // codes left empty or 0 switch their stage off, as the first case shows.
  NSShownListCodes codes;
  std::vector<std::string> expected;
};

class ShownListFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ShownListFilter, KeepsAndOrders) {
  const int64_t now = 1700000000;
  // One file is larger than 32 bits can count, so a size cut down on its way through the filter
  // would land it in the wrong range.
  NSFileList files{MakeFile("img10.jpg", 500, "/b"), MakeFile("img2.jpg", 2000000, "/a"),
                   MakeFile("doc.TXT", 100, "/c"), MakeFile("Img1.png", 6000000000, "/a/x")};
  // The four ages are an hour, 10 days, 100 days and 2 days, out of order on purpose, so a time
  // sort can't pass by leaving the list alone.
  files[0]->setFileTime((now - 3600) * 1000.0);
  files[1]->setFileTime((now - 10 * 86400) * 1000.0);
  files[2]->setFileTime((now - 100 * 86400) * 1000.0);
  files[3]->setFileTime((now - 2 * 86400) * 1000.0);
  std::vector<std::string> names;
  for (const auto& file : FilterShownList(files, GetParam().codes, now)) names.push_back(*file->FileName());
  EXPECT_EQ(names, GetParam().expected) << GetParam().label;
}

// Upper-case letters rank before lower-case ones, which puts Img1.png ahead of doc.TXT in the name
// order, while img2.jpg precedes img10.jpg because 2 is less than 10. The search for "/a" finds no
// name and so matches the folders "/a" and "/a/x".
INSTANTIATE_TEST_SUITE_P(
    Codes, ShownListFilter,
    testing::Values(FilterCase{"none", {}, {"img10.jpg", "img2.jpg", "doc.TXT", "Img1.png"}},
                    FilterCase{"search in names, case counts", {"img", 0, 0, 0}, {"img10.jpg", "img2.jpg"}},
                    FilterCase{"search falls back to the path", {"/a", 0, 0, 0}, {"img2.jpg", "Img1.png"}},
                    FilterCase{"up to 1 MB", {"", 2, 0, 0}, {"img10.jpg", "doc.TXT"}},
                    FilterCase{"above 5 GB", {"", 9, 0, 0}, {"Img1.png"}},
                    FilterCase{"within a day", {"", 0, 1, 0}, {"img10.jpg"}},
                    FilterCase{"older than 90 days", {"", 0, 8, 0}, {"doc.TXT"}},
                    FilterCase{"names, numbers by value", {"", 0, 0, 1}, {"Img1.png", "doc.TXT", "img2.jpg", "img10.jpg"}},
                    FilterCase{"size descending", {"", 0, 0, 4}, {"Img1.png", "img2.jpg", "img10.jpg", "doc.TXT"}},
                    FilterCase{"newest first", {"", 0, 0, 9}, {"img10.jpg", "Img1.png", "img2.jpg", "doc.TXT"}},
                    FilterCase{"path ascending", {"", 0, 0, 7}, {"img2.jpg", "Img1.png", "img10.jpg", "doc.TXT"}}));

// ---- batches of new files

class ShownListBatches : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    model = NSPreViewFileListManager::Create();
    // The interval is short so that the tests finish quickly. The fixed waits of 600 ms below span
    // three of them.
    model->setNewFileBatchInterval(200);
    // Both handlers store every batch they receive, so a test can check the number of batches as
    // well as their files.
    model->setHandlerThumbListNewFile([this](const NSFileList& batch) { thumbBatches.push_back(batch); });
    model->setHandlerFileListNewFile([this](const NSFileList& batch) { listBatches.push_back(batch); });
  }
  // Files enter through the trees and not through the model, so the tests cover the path from a
  // filed file to the node being shown.
  void File(const NSFileDataPtr& file) { trees.File(file, "/"); }

  NSResultTrees trees;
  std::shared_ptr<NSPreViewFileListManager> model;
  std::vector<NSFileList> thumbBatches, listBatches;
};

TEST_F(ShownListBatches, FilesOfTheShownNodeArriveInOneBatchAtTheEnd) {
  File(MakeFile("first.txt", 1));
  // The node must be shown before the new files are filed. Files already in it belong to the list
  // at once and would never arrive as a batch.
  model->SetSelectTypeNode(trees.TypeList().at(0));
  ASSERT_EQ(model->FilterPreViewFileList()->size(), 1u);
  NSFileList arriving = MakeFiles(3, 1, "new");
  for (const auto& file : arriving) File(file);
  // The files are held back at first, which is what allows three of them to arrive in one call.
  EXPECT_TRUE(model->isBatchPending());
  // Waiting on the condition ends as soon as the batch arrives. The 5 seconds are only the limit
  // for a slow machine.
  ASSERT_TRUE(SpinUntil([&] { return listBatches.size() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(listBatches[0], arriving);
  EXPECT_EQ(thumbBatches, listBatches);
  ASSERT_EQ(model->FilterPreViewFileList()->size(), 4u);
  EXPECT_EQ(model->FilterPreViewFileList()->back(), arriving.back());
  // A file that joins the shown list starts unchecked.
  EXPECT_FALSE(model->CheckPreViewFileSelectState(arriving[0]));
}

TEST_F(ShownListBatches, UnderASearchTheBatchJoinsOnlyTheNodeList) {
  File(MakeFile("first.txt", 1));
  model->SetSelectTypeNode(trees.TypeList().at(0));
  model->SetSearch("first");
  File(MakeFile("second.txt", 1));
  // Nothing signals that a batch was not delivered, so the test waits a fixed time well past the
  // interval before it looks.
  SpinFor(std::chrono::milliseconds(600));
  EXPECT_TRUE(listBatches.empty());
  EXPECT_EQ(model->PreViewFileList().size(), 2u);
  EXPECT_EQ(model->FilterPreViewFileList()->size(), 1u);
  // Clearing the search rebuilds the shown list from the node list. The second file appears only
  // because the batch was added there while the search hid it.
  model->SetSearch("");
  EXPECT_EQ(model->FilterPreViewFileList()->size(), 2u);
}

TEST_F(ShownListBatches, ANodeSwitchDropsThePendingBatchOfTheOldNode) {
  File(MakeFile("a.txt", 1));
  File(MakeFile("b.jpg", 1));
  auto all = trees.TypeList().at(0);
  auto categories = all->NextNodeList();
  ASSERT_EQ(categories.size(), 2u);
  model->SetSelectTypeNode(categories[0]);
  const size_t before = model->FilterPreViewFileList()->size();
  // The test doesn't rely on the order of the two categories. It asks which kind the first one is
  // and files a matching name, so the new file is sure to land in the shown node.
  const bool pictures = static_cast<NSFileTypeNode&>(*categories[0]).Type() == "图片";
  File(MakeFile(pictures ? "c.jpg" : "c.txt", 1));
  ASSERT_TRUE(model->isBatchPending());
  // The top folder already lists c when it is shown, so the batch still waiting for the old node
  // would add the file a second time and make the count 4 instead of 3.
  model->SetSelectPathNode(trees.PathList().at(0));
  const size_t shown = model->FilterPreViewFileList()->size();
  SpinFor(std::chrono::milliseconds(600));
  EXPECT_TRUE(listBatches.empty());
  EXPECT_EQ(model->FilterPreViewFileList()->size(), shown);
  EXPECT_EQ(shown, 3u);
  EXPECT_EQ(before, 1u);
  // Showing nothing keeps the list but follows no node.
  model->SetSelectPathNode(nullptr);
  File(MakeFile("d.txt", 1));
  SpinFor(std::chrono::milliseconds(600));
  EXPECT_EQ(model->FilterPreViewFileList()->size(), 3u);
}

TEST(ShownListNatural, ComparesDigitRunsByValue) {
  // Compared by bytes, "a10" would come before "a2", because 1 is less than 2. As numbers the runs
  // are 10 and 2, so the order turns round.
  EXPECT_LT(CompareNaturally("a2", "a10"), 0);
  EXPECT_GT(CompareNaturally("a10", "a9"), 0);
  // Leading zeros don't count, so these two are equal here, and a sort by name leaves such files
  // in the order of the node.
  EXPECT_EQ(CompareNaturally("a007", "a7"), 0);
  EXPECT_LT(CompareNaturally("a", "ab"), 0);
}

}  // namespace
