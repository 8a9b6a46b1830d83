/*
 * Turns one carved-file record into JSON text and back, with numbers written as quoted strings
 * like the texts. Writing runs through one append routine, so a lone record and a record inside a
 * batch come out the same. On the way back, the text overloads meet in the string_view one, while
 * a parsed value goes to FromMembers, which fills a fresh record field by field.
 */
#include "NSDeepScanFileModel.h"

#include "RecordRead.h"
#include "RecordText.h"

namespace {

// Matches the signed parse and cast back in FromMembers: a value with all 64 bits set is written
// as -1 and gives the same bits when read.
std::string Signed(uint64_t value) { return std::to_string(static_cast<int64_t>(value)); }

}  // namespace

std::string NSDeepScanFileModel::JsonData() const {
  std::string out;
  AppendJsonData(out);
  return out;
}

void NSDeepScanFileModel::AppendJsonData(std::string& out) const {
  out += '{';
  record_text::AppendStringMember(out, "Base", Signed(Base), true);
  record_text::AppendStringMember(out, "Offset", Signed(Offset));
  record_text::AppendStringMember(out, "FileSize", Signed(FileSize));
  record_text::AppendStringMember(out, "ReadBlockSize", Signed(ReadBlockSize));
  record_text::AppendStringMember(out, "ScanBlockSize", std::to_string(ScanBlockSize));
  record_text::AppendStringMember(out, "Extname", Extname);
  record_text::AppendStringMember(out, "VolumeName", VolumeName);
  out += '}';
}

NSDeepScanFileModel NSDeepScanFileModel::JsonToObj(const Json::Value& dictionary) {
  return FromMembers(record_text::JsonMembers(dictionary));
}

NSDeepScanFileModel NSDeepScanFileModel::FromMembers(const record_text::RecordMembers& members) {
  using record_text::ParseInt64;
  NSDeepScanFileModel record;
  // A missing or empty member skips its assignment, so the field keeps the initial value from the
  // class, 0 for this one.
  if (auto v = members.NonEmptyStringMember("Base")) record.Base = static_cast<uint64_t>(ParseInt64(*v));
  if (auto v = members.NonEmptyStringMember("Offset")) record.Offset = static_cast<uint64_t>(ParseInt64(*v));
  if (auto v = members.NonEmptyStringMember("FileSize")) record.FileSize = static_cast<uint64_t>(ParseInt64(*v));
  if (auto v = members.NonEmptyStringMember("ReadBlockSize")) {
    record.ReadBlockSize = static_cast<uint64_t>(ParseInt64(*v));
  }
  if (auto v = members.NonEmptyStringMember("ScanBlockSize")) record.ScanBlockSize = record_text::ParseInt32(*v);
  if (auto v = members.NonEmptyStringMember("Extname")) record.Extname = std::move(*v);
  if (auto v = members.NonEmptyStringMember("VolumeName")) record.VolumeName = std::move(*v);
  return record;
}

NSDeepScanFileModel NSDeepScanFileModel::JsonToObj(const char* recordText) {
  // A string_view must not be built from a null pointer, so null is turned into an empty text
  // first.
  return JsonToObj(recordText == nullptr ? std::string_view() : std::string_view(recordText));
}

NSDeepScanFileModel NSDeepScanFileModel::JsonToObj(const std::string& recordText) {
  return JsonToObj(std::string_view(recordText));
}

NSDeepScanFileModel NSDeepScanFileModel::JsonToObj(std::string_view recordText) {
  return record_text::ReadRecordAs<NSDeepScanFileModel>(recordText);
}
