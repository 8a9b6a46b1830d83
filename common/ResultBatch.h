#pragma once
// The result batch a poll hands out: {"FileList":[record,record,...]}.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NSDeletedFileModel;
class NSDeepScanFileModel;

namespace Json {
class Value;
}

// The frame around the records; the service also writes batches record by record between them.
inline constexpr std::string_view kResultBatchHead = "{\"FileList\":[";
inline constexpr std::string_view kResultBatchTail = "]}";

// The batch frame around `items`, in order with single commas; append(out, item) writes one
// record text. Records are written straight into the batch: a poll can hand out a hundred
// thousand records, and a string apiece would cost more than the scan that found them.
template <typename Items, typename Append>
std::string BuildBatch(const Items& items, size_t expectedBytes, Append append) {
  std::string out;
  out.reserve(kResultBatchHead.size() + kResultBatchTail.size() + expectedBytes);
  out += kResultBatchHead;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    append(out, item);
  }
  out += kResultBatchTail;
  return out;
}

// Joins record texts, unchanged and in order, with single commas.
std::string BuildResultBatch(const std::vector<std::string>& recordTexts);

// The same from records (anything with AppendJsonData()).
template <typename Records>
std::string BuildResultBatchFromRecords(const Records& records) {
  constexpr size_t kTypicalRecordBytes = 256;
  return BuildBatch(records, records.size() * kTypicalRecordBytes,
                    [](std::string& out, const auto& record) { record.AppendJsonData(out); });
}

// Calls `record` with each element of a batch's "FileList", in order. A text that is no JSON
// object, or one without such a list, holds none. Builds a document of the whole batch.
void ForEachBatchRecord(std::string_view batch, const std::function<void(const Json::Value&)>& record);

// Calls `record` with each record of a batch, in order, made as JsonToObj makes it from each
// element of ForEachBatchRecord. A batch of the shape the service writes is read straight from
// its text one record at a time (a poll can bring a hundred thousand records, whose document
// would cost far more than the records); any other text goes through ForEachBatchRecord.
void ForEachDeletedFileRecord(std::string_view batch, const std::function<void(NSDeletedFileModel&&)>& record);
void ForEachDeepScanFileRecord(std::string_view batch, const std::function<void(NSDeepScanFileModel&&)>& record);
