#pragma once

#include <string_view>

namespace format::rtf_internal {

enum param_rule : int { PARAM_ANY = 0, PARAM_REQUIRED = 1, PARAM_REFUSED = 2 };

// What a known control word does.
enum word_action : int {
  ACT_NONE,           // known, no effect
  ACT_CHAR,           // print_char(code)
  ACT_UNICODE,        // print_unicode(parameter)
  ACT_FIELD,          // a field group
  ACT_FONT_TABLE,     // the font table
  ACT_COLOR_TABLE,    // the colour table
  ACT_INFO,           // the information group
  ACT_STYLESHEET,     // the style sheet
  ACT_DROP_TEXT,      // the group's text is read and dropped
  ACT_SKIP_GROUP,     // the rest of the group is skipped
  ACT_PLAIN,          // attributes back to plain
  ACT_CHARSET,        // charset(code)
  ACT_CODEPAGE,       // codepage(parameter)
  ACT_ATTR,           // attribute(code) with the parameter; 0 removes it
  ACT_ATTR_TOGGLE,    // attribute(code) set; parameter 0 removes it
  ACT_ATTR_OFF,       // attribute(code) removed
  ACT_STYLE,          // attr_push_style(code, parameter)
  ACT_PICTURE_PARAM,  // picture field(code) from the parameter, inside a picture
  ACT_PICTURE_KIND,   // picture kind(code) inside a picture; a metafile's parameter is its mapping
  ACT_INTABLE,        // a paragraph inside a table
};

enum picture_field : int { PIC_HEIGHT, PIC_WIDTH, PIC_BPP };
enum picture_kind : int {
  PIC_JPEG = 1,
  PIC_MACPICT = 2,
  PIC_PNG = 3,
  PIC_WMF = 4,
  PIC_UNKNOWN = 5,
  PIC_PNMETAFILE = 6
};

struct control_word {
  std::string_view name;
  param_rule rule;
  word_action action;
  int code;
};

// The known word of that exact name, or null.
const control_word* find_control_word(std::string_view name);

}  // namespace format::rtf_internal
