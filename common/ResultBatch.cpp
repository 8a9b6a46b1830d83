/*
 * Joins record texts into a batch and reads batches back. Typed readers share one template that
 * picks between the flat reader and a full JSON document, so both routes must yield equal records.
 */
#include "ResultBatch.h"

#include "FlatBatchReader.h"
#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"

#include <json/reader.h>

#include <memory>

std::string BuildResultBatch(const std::vector<std::string>& recordTexts) {
  size_t length = 0;
  // The extra byte is for a comma: texts of 10 and 20 bytes count as 32, one more than needed.
  for (const auto& text : recordTexts) length += text.size() + 1;
  return BuildBatch(recordTexts, length, [](std::string& out, const std::string& text) { out += text; });
}

void ForEachBatchRecord(std::string_view batch, const std::function<void(const Json::Value&)>& record) {
  if (batch.empty()) return;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // The reader throws rather than nest deeper than its stack limit: such a text holds no records.
  try {
    if (!reader->parse(batch.data(), batch.data() + batch.size(), &root, &errors) || !root.isObject()) return;
  } catch (const Json::Exception&) {
    return;
  }
  // A missing "FileList" comes back as a null value, which the array check turns away.
  const Json::Value& list = root["FileList"];
  if (!list.isArray()) return;
  // Runs outside the try, so an exception thrown by `record` reaches the caller.
  for (const Json::Value& element : list) record(element);
}

namespace {

template <typename Record>
void ForEachRecord(std::string_view batch, const std::function<void(Record&&)>& record) {
  FlatBatchReader reader(batch);
  // Decided before the first record is handed out, so a batch takes one route and no record is
  // delivered twice.
  if (!reader.IsSimple()) {
    ForEachBatchRecord(batch, [&record](const Json::Value& element) { record(Record::JsonToObj(element)); });
    return;
  }
  FlatRecord members;
  while (reader.Next(members)) record(Record::FromMembers(members));
}

}  // namespace

void ForEachDeletedFileRecord(std::string_view batch, const std::function<void(NSDeletedFileModel&&)>& record) {
  ForEachRecord(batch, record);
}

void ForEachDeepScanFileRecord(std::string_view batch, const std::function<void(NSDeepScanFileModel&&)>& record) {
  ForEachRecord(batch, record);
}
