#include "NSFileTimeNode.h"

#include "NSStringMyExtensions.h"

void NSFileTimeNode::FileFromRoot(const NSFileDataPtr& file, NSFilingPass& pass) {
  AddScanFileLocked(file);
  AddTimeYears(file, pass);
  NotifyLocked(pass);
}

void NSFileTimeNode::AddTimeYears(const NSFileDataPtr& file, NSFilingPass& pass) {
  std::string day = MyExtensions::TimeYYYYMMDDTimeInterval(file->FileTime());
  // A time that names no day ("yyyy-MM-dd") stays at the root.
  if (day.size() != 10) return;
  std::string yearKey = day.substr(0, 4);
  auto* year = static_cast<NSFileTimeNode*>(ChildLocked(yearKey));
  if (!year) {
    auto made = std::make_shared<NSFileTimeNode>(yearKey, kTimeIcon, ResultLock());
    year = made.get();
    AppendChildLocked(std::move(made));
  }
  year->AddScanFileLocked(file);
  year->AddTimeMonth(file, day.substr(5, 2) + "-" + day.substr(8, 2), pass);
  year->NotifyLocked(pass);
}

void NSFileTimeNode::AddTimeMonth(const NSFileDataPtr& file, const std::string& dayKey, NSFilingPass& pass) {
  auto* day = static_cast<NSFileTimeNode*>(ChildLocked(dayKey));
  if (!day) {
    auto made = std::make_shared<NSFileTimeNode>(dayKey, kTimeIcon, ResultLock());
    day = made.get();
    AppendChildLocked(std::move(made));
  }
  day->AddScanFileLocked(file);
  file->setTimeNode(day);
  day->NotifyLocked(pass);
}
