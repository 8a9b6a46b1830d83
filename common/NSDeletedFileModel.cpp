/*
 * Writes a deleted-file record as JSON text and rebuilds it from text, a parsed value or a set of
 * members. The file's name, path and time go through the shared string writer, while numbers take
 * a shorter path that formats digits in a local buffer and appends them to the output. Reading
 * starts from an initial record and overwrites just the fields whose members are present.
 */
#include "NSDeletedFileModel.h"

#include "RecordRead.h"
#include "RecordText.h"

#include <charconv>
#include <string>
#include <string_view>

std::string NSDeletedFileModel::JsonData() const {
  std::string out;
  AppendJsonData(out);
  return out;
}

namespace {

// `, "key":"digits"`: a number's text needs no escapes. The service writes every record of a
// scan this way as it is found.
template <typename Number>
void AppendNumberMember(std::string& out, std::string_view keyWithQuotes, Number value) {
  // Room for the longest 64-bit value: 20 characters, either 20 unsigned digits or a minus sign
  // and 19. to_chars writes no terminating zero, so the length comes from the end pointer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // This text already holds the comma, the key and the opening quote, leaving the closing quote to
  // be added: a FileSize of 1024 gives , "FileSize":"1024".
  out += keyWithQuotes;
  out.append(digits, static_cast<size_t>(end - digits));
  out += '"';
}

}  // namespace

void NSDeletedFileModel::AppendJsonData(std::string& out) const {
  out += '{';
  // Must stay the first member: the number members and DeleteMark below carry their own leading
  // comma.
  record_text::AppendStringMember(out, "FileName", FileName, true);
  record_text::AppendStringMember(out, "Path", Path);
  record_text::AppendStringMember(out, "WriteTime", WriteTime);
  AppendNumberMember(out, ", \"FileSize\":\"", FileSize);
  // StartCluster is written as a signed number; it reads back as the same 64 bits.
  AppendNumberMember(out, ", \"StartCluster\":\"", static_cast<int64_t>(StartCluster));
  AppendNumberMember(out, ", \"PerRecoverSuccess\":\"", PerRecoverSuccess);
  AppendNumberMember(out, ", \"FileRecord\":\"", FileRecord);
  // The closing brace is part of both literals, so a new member has to be appended before this
  // line.
  out += DeleteMark ? ", \"DeleteMark\":\"1\"}" : ", \"DeleteMark\":\"0\"}";
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const Json::Value& dictionary) {
  return FromMembers(record_text::JsonMembers(dictionary));
}

NSDeletedFileModel NSDeletedFileModel::FromMembers(const record_text::RecordMembers& members) {
  using record_text::ParseInt64;
  NSDeletedFileModel record;
  if (auto v = members.NonEmptyStringMember("FileName")) record.FileName = std::move(*v);
  if (auto v = members.NonEmptyStringMember("Path")) record.Path = std::move(*v);
  if (auto v = members.NonEmptyStringMember("WriteTime")) record.WriteTime = std::move(*v);
  if (auto v = members.NonEmptyStringMember("FileSize")) record.FileSize = static_cast<uint64_t>(ParseInt64(*v));
  if (auto v = members.NonEmptyStringMember("StartCluster")) {
    record.StartCluster = static_cast<uint64_t>(ParseInt64(*v));
  }
  // Kept signed, without the cast its neighbours use, because -1 is a real value here and means no
  // estimate.
  if (auto v = members.NonEmptyStringMember("PerRecoverSuccess")) record.PerRecoverSuccess = ParseInt64(*v);
  if (auto v = members.NonEmptyStringMember("FileRecord")) record.FileRecord = static_cast<uint64_t>(ParseInt64(*v));
  // Unlike the others, an empty text still sets DeleteMark (to NO).
  if (auto v = members.StringMember("DeleteMark")) record.DeleteMark = record_text::ParseTruth(*v);
  return record;
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const char* recordText) {
  return JsonToObj(recordText == nullptr ? std::string_view() : std::string_view(recordText));
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(const std::string& recordText) {
  // The explicit conversion picks the string_view overload; passing the string itself would make
  // this function call itself without end.
  return JsonToObj(std::string_view(recordText));
}

NSDeletedFileModel NSDeletedFileModel::JsonToObj(std::string_view recordText) {
  return record_text::ReadRecordAs<NSDeletedFileModel>(recordText);
}
