#pragma once

// The RTF reader's objects: where bytes come from, who hears about faults, and the processor
// that receives what the document holds.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace format {

// Special characters handed to processor::print_char.
enum special_char : int {
  SC_BULLET = 0,
  SC_LEFT_SINGLE_QUOTE_ALT = 1,
  SC_RIGHT_SINGLE_QUOTE = 2,
  SC_LEFT_SINGLE_QUOTE = 3,
  SC_RIGHT_DOUBLE_QUOTE = 4,
  SC_NONBREAKING_SPACE = 5,
  SC_EMDASH = 6,
  SC_ENDASH = 7,
  SC_LESS_THAN = 8,
  SC_GREATER_THAN = 9,
  SC_AMPERSAND = 10,
  SC_COPYRIGHT = 11,
  SC_TRADEMARK = 12,
  SC_NONBREAKING_HYPHEN = 13,
  SC_OPTIONAL_HYPHEN = 14,
  SC_LEFT_DOUBLE_QUOTE = 15,
  SC_LINE_BREAK = 16,
  SC_PAGE_BREAK = 17,
  SC_SECTION_BREAK = 18,
  SC_CENTER_BEGIN = 19,
  SC_RIGHT_BEGIN = 20,
  SC_JUSTIFY_BEGIN = 21,
  SC_CENTER_END = 22,
  SC_RIGHT_END = 23,
  SC_JUSTIFY_END = 24,
  SC_TAB = 25,
};

// Character attributes the reader reports.
enum attribute : int {
  ATTR_NONE = 0,
  ATTR_BOLD,
  ATTR_ITALIC,
  ATTR_UNDERLINE,
  ATTR_DOUBLE_UL,
  ATTR_WORD_UL,
  ATTR_THICK_UL,
  ATTR_WAVE_UL,
  ATTR_DOT_UL,
  ATTR_DASH_UL,
  ATTR_DOT_DASH_UL,
  ATTR_2DOT_DASH_UL,
  ATTR_FONTSIZE,
  ATTR_STD_FONTSIZE,
  ATTR_FONTFACE,
  ATTR_FOREGROUND,
  ATTR_BACKGROUND,
  ATTR_CAPS,
  ATTR_SMALLCAPS,
  ATTR_SHADOW,
  ATTR_OUTLINE,
  ATTR_EMBOSS,
  ATTR_ENGRAVE,
  ATTR_SUPER,
  ATTR_SUB,
  ATTR_STRIKE,
  ATTR_DBL_STRIKE,
  ATTR_EXPAND,
};

struct picture {
  int kind = 5;
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int mapping_mode = 0;
};

// Receives the bytes of one picture.
class image_sink {
 public:
  virtual ~image_sink() = default;
  virtual void write(const uint8_t* bytes, size_t length) = 0;
};

struct style {
  int kind = 0;  // 0 paragraph, 1 character, 2 section, 3 table, 4 table row
  int number = 0;
  bool bold = false;
  bool italic = false;
  int size = 0;
  int font = 0;
  int revision = 0;
  std::string name;
};

class source {
 public:
  virtual ~source() = default;
  virtual bool open() { return true; }
  // Up to size bytes into buffer; 0 at the end.
  virtual size_t read(char* buffer, size_t size) = 0;
  virtual void close() {}
};

class observer {
 public:
  virtual ~observer() = default;
  virtual void debug(const std::string& text) = 0;
  virtual void warning(int level, const std::string& text) = 0;
  virtual void error(int level, const std::string& text) = 0;
};

// What the reader reports; every operation does nothing unless a processor says otherwise.
class processor {
 public:
  virtual ~processor() = default;
  virtual void charset(int) {}
  virtual void codepage(int) {}
  virtual void begin() {}
  virtual void end() {}
  virtual void title(const std::string&) {}
  virtual void keywords(const std::string&) {}
  virtual void author(const std::string&) {}
  virtual void summary(int /*category*/, int /*value*/) {}
  virtual void translate_char(int) {}
  virtual void print(const std::string&) {}
  virtual void print_symbol(const std::string&) {}
  virtual void print_forced_space() {}
  // Non-zero: the character was taken, the fallback text after it is dropped.
  virtual int print_unicode(int) { return 0; }
  virtual void hyperlink(const std::string&) {}
  virtual void hyperlink_base(const std::string&) {}
  virtual void print_char(int /*special_char*/) {}
  virtual void font_smaller_begin() {}
  virtual void font_smaller_end() {}
  virtual void table_begin() {}
  virtual void table_end() {}
  virtual void table_cell_begin() {}
  virtual void table_cell_end() {}
  virtual void table_row_begin() {}
  virtual void table_row_end() {}
  virtual image_sink* image_begin(const picture&) { return nullptr; }
  virtual void image_end(image_sink*) {}
  virtual void enable_attr(int /*attribute*/, int /*value*/, bool /*enable*/) {}
  virtual void attr_push(int /*attribute*/, int /*value*/) {}
  virtual void attrstack_push() {}
  virtual void attrstack_drop() {}
  virtual int attr_pop(int /*attribute*/) { return 0; }
  virtual void attr_drop_all() {}
  virtual void attr_pop_all() {}
  virtual void attr_pop_dump() {}
  virtual void attr_remove(int /*attribute*/) {}
  virtual void attr_push_style(int /*kind*/, int /*index*/) {}
  virtual void register_style(const style&) {}
  virtual void register_font(int /*number*/, const std::string& /*name*/, int /*charset*/) {}
  virtual void register_color(int /*red*/, int /*green*/, int /*blue*/) {}
};

namespace utils {

class stream_source : public source {
 public:
  explicit stream_source(std::istream& in) : m_In(in) {}
  size_t read(char* buffer, size_t size) override;

 private:
  std::istream& m_In;
};

// Writes "DEBUG   : ", "WARNING : " or "ERROR   : ", the text and a line feed, and flushes.
class stream_logger : public observer {
 public:
  // The flags are taken for callers that set them; every line is written.
  explicit stream_logger(std::ostream& out, bool /*debug*/ = false, bool /*warnings*/ = true, bool /*errors*/ = true)
      : m_Out(out) {}
  void debug(const std::string& text) override;
  void warning(int level, const std::string& text) override;
  void error(int level, const std::string& text) override;

 private:
  std::ostream& m_Out;
};

}  // namespace utils

namespace parsers {

// Parses the whole stream into calls on the processor while it is constructed.
class rtf {
 public:
  rtf(source& input, processor& output, observer& log);
};

}  // namespace parsers

}  // namespace format
