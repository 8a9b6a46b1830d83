#pragma once
// The result batch a poll hands out: {"FileList":[record,record,...]}.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}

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

// Calls `record` with each element of a batch's "FileList", in order. A text that is no JSON
// object, or one without such a list, holds none.
void ForEachBatchRecord(std::string_view batch, const std::function<void(const Json::Value&)>& record);
