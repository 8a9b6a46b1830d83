/*
 * Tries the flat in-place reader first and builds a JSON document only when that is ruled out or
 * fails.
 */
#include "RecordRead.h"

#include "FlatBatchReader.h"

namespace record_text {

void ReadRecord(std::string_view text, const std::function<void(const RecordMembers&)>& use) {
  if (text.size() <= kMaxRecordTextBytes) {
    FlatRecord flat;
    if (ReadFlatRecord(text, flat, kMaxRecordMembers)) {
      use(flat);
      return;
    }
  }
  const Json::Value document = text.size() <= kMaxRecordDocumentBytes ? ParseObject(text) : Json::Value();
  // Either set of members lives only during the call, so `use` must copy what it keeps.
  use(JsonMembers(document));
}

}  // namespace record_text
