#include "NSDeletedFileModel.h"

#include "RecordText.h"

#include <string>

std::string NSDeletedFileModel::JsonData() const {
  std::string out;
  AppendJsonData(out);
  return out;
}

void NSDeletedFileModel::AppendJsonData(std::string& out) const {
  out += '{';
  record_text::AppendStringMember(out, "FileName", FileName, true);
  record_text::AppendStringMember(out, "Path", Path);
  record_text::AppendStringMember(out, "WriteTime", WriteTime);
  record_text::AppendStringMember(out, "FileSize", std::to_string(FileSize));
  // StartCluster is written as a signed number; it reads back as the same 64 bits.
  record_text::AppendStringMember(out, "StartCluster", std::to_string(static_cast<int64_t>(StartCluster)));
  record_text::AppendStringMember(out, "PerRecoverSuccess", std::to_string(PerRecoverSuccess));
  record_text::AppendStringMember(out, "FileRecord", std::to_string(FileRecord));
  record_text::AppendStringMember(out, "DeleteMark", DeleteMark ? "1" : "0");
  out += '}';
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const Json::Value& dictionary) {
  using record_text::NonEmptyStringMember;
  using record_text::ParseInt64;
  NSDeletedFileModel record;
  if (auto v = NonEmptyStringMember(dictionary, "FileName")) record.FileName = std::move(*v);
  if (auto v = NonEmptyStringMember(dictionary, "Path")) record.Path = std::move(*v);
  if (auto v = NonEmptyStringMember(dictionary, "WriteTime")) record.WriteTime = std::move(*v);
  if (auto v = NonEmptyStringMember(dictionary, "FileSize")) {
    record.FileSize = static_cast<uint64_t>(ParseInt64(*v));
  }
  if (auto v = NonEmptyStringMember(dictionary, "StartCluster")) {
    record.StartCluster = static_cast<uint64_t>(ParseInt64(*v));
  }
  if (auto v = NonEmptyStringMember(dictionary, "PerRecoverSuccess")) record.PerRecoverSuccess = ParseInt64(*v);
  if (auto v = NonEmptyStringMember(dictionary, "FileRecord")) {
    record.FileRecord = static_cast<uint64_t>(ParseInt64(*v));
  }
  // Unlike the others, an empty text still sets DeleteMark (to NO).
  if (auto v = record_text::StringMember(dictionary, "DeleteMark")) record.DeleteMark = record_text::ParseTruth(*v);
  return record;
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const char* recordText) {
  return JsonToObj(record_text::ParseObject(recordText == nullptr ? std::string_view() : std::string_view(recordText)));
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const std::string& recordText) {
  return JsonToObj(record_text::ParseObject(recordText));
}
