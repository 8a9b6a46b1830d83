#pragma once
// Reads a result batch straight from its text when it has the shape the service writes,
// {"FileList":[{"key":"text",...},...]}: records whose members are all strings. No document of
// the batch is built; one record at a time is read, and its texts are decoded only when asked.

#include "RecordText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One record of such a batch: its members as spans of the batch text.
class FlatRecord final : public record_text::RecordMembers {
 public:
  // The last member of that name (a later duplicate replaces an earlier one), decoded.
  std::optional<std::string> StringMember(std::string_view key) const override;

 private:
  friend class FlatBatchReader;
  friend bool ReadFlatRecord(std::string_view text, FlatRecord& record, size_t maxMembers);
  struct Member {
    std::string_view key;    // between the quotes, escapes undecoded
    std::string_view value;  // likewise
    bool keyEscaped = false;
    bool valueEscaped = false;
  };
  std::vector<Member> m_Members;
};

// Reads one record text, {"key":"text",...} alone (white space around it aside), into `record`;
// false for a text of any other shape, or of more than `maxMembers` members.
bool ReadFlatRecord(std::string_view text, FlatRecord& record, size_t maxMembers);

class FlatBatchReader {
 public:
  // Checks the whole text first: a batch is read this way only when all of it has that shape and
  // every escape in it is one this reader decodes exactly as the general JSON reader does.
  explicit FlatBatchReader(std::string_view batch);

  // False when the text has some other shape; then no record is read from it.
  bool IsSimple() const { return m_Simple; }

  // The next record, in order; false after the last one.
  bool Next(FlatRecord& record);

 private:
  std::string_view m_Text;
  size_t m_At = 0;  // at the next record, or at the list's end
  bool m_Simple = false;
  bool m_First = true;
};
