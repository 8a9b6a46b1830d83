#include "ResultBatch.h"

#include <json/reader.h>

#include <memory>

std::string BuildResultBatch(const std::vector<std::string>& recordTexts) {
  size_t length = 0;
  for (const auto& text : recordTexts) length += text.size() + 1;
  return BuildBatch(recordTexts, length, [](std::string& out, const std::string& text) { out += text; });
}

void ForEachBatchRecord(std::string_view batch, const std::function<void(const Json::Value&)>& record) {
  if (batch.empty()) return;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(batch.data(), batch.data() + batch.size(), &root, &errors) || !root.isObject()) return;
  const Json::Value& list = root["FileList"];
  if (!list.isArray()) return;
  for (const Json::Value& element : list) record(element);
}
