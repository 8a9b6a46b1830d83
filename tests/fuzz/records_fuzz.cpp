// Found-file records and result batches as the application and the service read them back:
// hostile JSON texts must give records or nothing, never a crash; and the readers that take
// records straight from the text, a batch's in the application and a single record's in the
// service, must give exactly what the document reader gives.
#include <json/value.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "RecordRead.h"
#include "ResultBatch.h"

namespace {

template <typename Record>
void ExpectSameAsDocument(std::string_view batch,
                          void (*forEach)(std::string_view, const std::function<void(Record&&)>&)) {
  std::vector<Record> expected;
  ForEachBatchRecord(batch, [&](const Json::Value& element) {
    expected.push_back(Record::JsonToObj(element));
    (void)expected.back().JsonData();
  });
  size_t next = 0;
  forEach(batch, [&](Record&& record) {
    if (next >= expected.size() || !(record == expected[next])) std::abort();
    ++next;
  });
  if (next != expected.size()) std::abort();
}

template <typename Record>
void ExpectRecordSameAsDocument(const std::string& text) {
  if (!(Record::JsonToObj(text) == Record::JsonToObj(record_text::ParseObject(text)))) std::abort();
}

void CompareReaders(std::string_view batch) {
  ExpectSameAsDocument<NSDeletedFileModel>(batch, ForEachDeletedFileRecord);
  ExpectSameAsDocument<NSDeepScanFileModel>(batch, ForEachDeepScanFileRecord);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A record text sent back whole with a file request.
  (void)NSDeletedFileModel::JsonToObj(text).JsonData();
  (void)NSDeepScanFileModel::JsonToObj(text).JsonData();
  if (text.size() <= record_text::kMaxRecordDocumentBytes) {
    ExpectRecordSameAsDocument<NSDeletedFileModel>(text);
    ExpectRecordSameAsDocument<NSDeepScanFileModel>(text);
  }
  // A batch as the scan client takes it in, and the same text as the records of a batch.
  CompareReaders(text);
  CompareReaders(std::string(kResultBatchHead) + text + std::string(kResultBatchTail));
  return 0;
}
