#pragma once

#include "RtfFormat.h"

#include <cstdint>
#include <string>

namespace format::rtf_internal {

enum part_type : int {
  PART_TEXT = 0,
  PART_GROUP_OPEN = 1,
  PART_GROUP_CLOSE = 2,
  PART_COMMAND = 3,
  PART_HEX_CHAR = 4,
};

struct part {
  part_type type = PART_TEXT;
  bool has_param = false;
  int32_t param = 0;
  std::string text;  // the text, the control word's name, or the one decoded byte
};

// Splits an RTF byte stream into text runs, group marks, control words and hex characters.
class tokenizer {
 public:
  tokenizer(source& input, observer& log) : m_Source(input), m_Log(log) {}

  // The next part, or null at the end of the input.
  const part* get_next_part();
  void push_back_current_part() { m_PushedBack = true; }
  const part& current() const { return m_Part; }

  // Reads to the close of the current group, nested groups included, and consumes it.
  void skip_block_to_outside();
  // The same, but the close is pushed back for the caller.
  void skip_block_to_end();
  // The text parts of the rest of the group (nested groups included); the close is pushed back.
  std::string read_to_end();

 private:
  int read_char();
  void unget_char(int c);
  // Walks to the close of the current group; false when the input ends first.
  bool skip_to_close();

  source& m_Source;
  observer& m_Log;
  char m_Buffer[256];
  size_t m_BufferPos = 0;
  size_t m_BufferLen = 0;
  bool m_Ended = false;
  int m_LastChar = -1;
  int m_Ungot[3] = {-1, -1, -1};
  int m_UngotCount = 0;
  part m_Part;
  bool m_PushedBack = false;
  bool m_HavePart = false;
};

}  // namespace format::rtf_internal
