#pragma once

#include "RtfFormat.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace RtfReader {

// Plain text of a document: its visible characters as the bytes the RTF holds (no character-set
// conversion), line feeds for paragraphs, lines, pages and sections, and tabs.
class text : public format::processor {
 public:
  explicit text(std::ostream& out) : m_Out(out) {}

  void print(const std::string& s) override { m_Out << s; }
  void hyperlink(const std::string& s) override { m_Out << s; }
  void print_forced_space() override { m_Out << ' '; }
  void print_char(int code) override;
  // Characters beyond the code page are dropped with their fallback text.
  int print_unicode(int) override { return 1; }
  int attr_pop(int) override { return 1; }

 private:
  std::ostream& m_Out;
};

// False when the input does not begin with "{\r" (output left as it was) or the parse failed.
bool RtfStream2TextString(std::string& output, std::istream& input);
// The same over bytes in memory.
bool RtfStream2TextString(std::string& output, const uint8_t* data, size_t size);

}  // namespace RtfReader
