#pragma once
// The result batch a poll hands out: {"FileList":[record,record,...]}.

#include <string>
#include <vector>

// Joins record texts, unchanged and in order, with single commas.
std::string BuildResultBatch(const std::vector<std::string>& recordTexts);

// The same from records (anything with JsonData()).
template <typename Record>
std::string BuildResultBatchFromRecords(const std::vector<Record>& records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const auto& record : records) texts.push_back(record.JsonData());
  return BuildResultBatch(texts);
}
