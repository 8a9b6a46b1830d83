#pragma once
// Reads the text of one record as a client sends it back with a request about a found file.

#include "RecordText.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace record_text {

// The longest record text of the shape the service writes that is read. The longest a scan
// writes is a name under a path of folders nested as deep as the scanners follow: 1,024 NTFS
// folders of 255 characters, each written as at most six bytes, about 1.6 MB.
inline constexpr size_t kMaxRecordTextBytes = size_t{2} << 20;
// The most members a text of that shape may have; a record has about ten. Each member read costs
// some forty bytes, so a text of tiny members (`, "a":""`) would otherwise cost some twenty times
// its size.
inline constexpr size_t kMaxRecordMembers = 64;
// The longest text of any other shape that is read through a document, which costs some fifty
// times the text's size.
inline constexpr size_t kMaxRecordDocumentBytes = size_t{64} << 10;

// Calls `use` once with the record's members: read in place when the text has the shape the
// service writes, through a document otherwise. A text beyond its bound, or one that is no JSON
// object, gives a record without members.
void ReadRecord(std::string_view text, const std::function<void(const RecordMembers&)>& use);

// The record of that type (made by its FromMembers) from a record text.
template <class Record>
Record ReadRecordAs(std::string_view text) {
  Record record;
  ReadRecord(text, [&record](const RecordMembers& members) { record = Record::FromMembers(members); });
  return record;
}

}  // namespace record_text
