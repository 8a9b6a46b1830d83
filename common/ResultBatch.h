#pragma once
// The result batch a poll hands out: {"FileList":[record,record,...]}.

#include <string>
#include <vector>

// Joins record texts, unchanged and in order, with single commas.
std::string BuildResultBatch(const std::vector<std::string>& recordTexts);

// The same from records (anything with AppendJsonData()), written straight into the batch:
// a poll can hand out a hundred thousand records, and a string apiece would cost more than
// the scan that found them.
template <typename Records>
std::string BuildResultBatchFromRecords(const Records& records) {
  constexpr size_t kTypicalRecordBytes = 256;
  std::string out;
  out.reserve(15 + records.size() * kTypicalRecordBytes);
  out += "{\"FileList\":[";
  bool first = true;
  for (const auto& record : records) {
    if (!first) out += ',';
    first = false;
    record.AppendJsonData(out);
  }
  out += "]}";
  return out;
}
