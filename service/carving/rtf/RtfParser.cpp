/*
 * Turns the tokenizer's stream of parts into calls on a processor. The dispatcher recurses once
 * per RTF group: text goes to print or to a picture sink, and control words either change the
 * dispatcher's own state or are looked up in the word table and carried out by act. Font, colour,
 * style, information and field groups have readers of their own, which hand the group's closing
 * brace back so that the recursion stays in step. Alignment, table and picture state is shared by
 * all levels, and the rtf constructor runs the whole parse between opening and closing the source.
 */
#include "RtfControlWords.h"
#include "RtfFormat.h"
#include "RtfTokenizer.h"

#include <vector>

namespace format {

namespace {
using namespace rtf_internal;

// Groups nest no deeper than this; deeper groups are skipped whole. Real documents stay far
// below it, and it keeps the stack of a hostile document small.
constexpr size_t kMaxGroupDepth = 200;
constexpr size_t kImageBlockBytes = 512;

enum alignment : int { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTER, ALIGN_JUSTIFY };

// Returns -1 for anything but a hex digit, so that picture_data can tell a stray character from a
// real zero.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class dispatcher {
 public:
  dispatcher(source& input, processor& output, observer& log) : m_Tok(input, log), m_Out(output), m_Log(log) {}

  // Level 0 is the input itself, so the document's own group is read at level 1. A table still
  // open when the input ends is closed before end() is reported.
  void rtf_process() {
    m_Out.begin();
    rtf_dispatch_group(0);
    end_table();
    m_Out.end();
  }

 private:
  // Facts about a single group, kept in the stack frame of its rtf_dispatch_group call, so a
  // nested group starts afresh and cannot disturb its parent's.
  struct group_state {
    bool emitted = false;
    bool marker_open = false;
    bool optional = false;
    bool picture_group = false;
    bool cell_ended_here = false;
    size_t words = 0;
  };

  // Sends the begin character for the current alignment once per group, until \pard clears
  // marker_open. In "\pard\qc Title" the word \qc only sets m_Align; SC_CENTER_BEGIN goes out when
  // "Title" arrives, and SC_CENTER_END when the group closes.
  void begin_marker(group_state& g) {
    if (g.marker_open) return;
    g.marker_open = true;
    switch (m_Align) {
      case ALIGN_RIGHT:
        m_Out.print_char(SC_RIGHT_BEGIN);
        break;
      case ALIGN_CENTER:
        m_Out.print_char(SC_CENTER_BEGIN);
        break;
      case ALIGN_JUSTIFY:
        m_Out.print_char(SC_JUSTIFY_BEGIN);
        break;
      default:
        break;
    }
  }

  void end_marker() {
    switch (m_Align) {
      case ALIGN_RIGHT:
        m_Out.print_char(SC_RIGHT_END);
        break;
      case ALIGN_CENTER:
        m_Out.print_char(SC_CENTER_END);
        break;
      case ALIGN_JUSTIFY:
        m_Out.print_char(SC_JUSTIFY_END);
        break;
      default:
        break;
    }
  }

  // Rows and cells are opened late, by the first text that falls into them. Outside a table this
  // does nothing.
  void starting_text() {
    if (!m_TableOpen) return;
    if (!m_RowOpen) {
      m_Out.table_row_begin();
      m_RowOpen = true;
      m_RowEnded = false;
    }
    if (!m_CellOpen) {
      m_Out.table_cell_begin();
      m_CellOpen = true;
      m_CellEnded = false;
    }
  }

  // Closes from the inside out, cell, row, then table, and only what is still open, so a table cut
  // off in mid-row still reports its ends. Clearing all the flags makes a second call harmless.
  void end_table() {
    if (!m_TableOpen) return;
    if (m_CellOpen && !m_CellEnded) {
      m_Out.attr_pop_dump();
      m_Out.table_cell_end();
    }
    if (m_RowOpen && !m_RowEnded) m_Out.table_row_end();
    m_Out.table_end();
    m_TableOpen = m_RowOpen = m_CellOpen = m_RowEnded = m_CellEnded = false;
  }

  // The parts of one group up to its close (or the end of the input).
  void rtf_dispatch_group(size_t depth) {
    // A table starts or ends only here, on entry to a group: \intbl and \pard merely change the
    // count, and the next group to open acts on it.
    if (m_InTable > 0 && !m_TableOpen) {
      m_TableOpen = true;
      m_RowOpen = m_CellOpen = m_RowEnded = m_CellEnded = false;
      m_Out.attrstack_push();
      m_Out.table_begin();
    } else if (m_InTable == 0 && m_TableOpen) {
      end_table();
    }
    m_Out.attrstack_push();
    const int outerAlign = m_Align;
    group_state g;

    // At the end of the input the part is null and the loop ends as if the group had closed, so
    // each unfinished level still runs the clean-up below.
    while (const part* p = m_Tok.get_next_part()) {
      if (p->type == PART_GROUP_CLOSE) break;
      if (p->type == PART_GROUP_OPEN) {
        // The parent's begin marker must go out before the nested group's text does.
        if (!g.emitted) begin_marker(g);
        // With the limit at 200 the deepest group read is at level 199; a group that would be
        // level 200 is skipped together with its closing brace.
        if (depth + 1 >= kMaxGroupDepth)
          m_Tok.skip_block_to_outside();
        else
          rtf_dispatch_group(depth + 1);
        // A nested group counts as output even when it was skipped, so the begin marker sent for
        // it is matched by end_marker at the close.
        g.emitted = true;
        continue;
      }
      if (p->type == PART_COMMAND) {
        // The closing brace is already consumed in this case; reading on would take the parent's
        // parts for this group's.
        if (!command(*p, g, depth)) break;
        continue;
      }
      starting_text();
      begin_marker(g);
      if (g.picture_group) {
        picture_data(p->text);
      } else {
        m_Out.print(p->text);
        g.emitted = true;
      }
    }

    // The sink belongs to the processor: it is handed back through image_end, not deleted.
    // Clearing the half-read digit keeps it out of the next picture.
    if (g.picture_group) {
      if (m_Sink) m_Out.image_end(m_Sink);
      m_Sink = nullptr;
      m_InPicture = false;
      m_HexNibble = -1;
    }
    // After \cell the attributes were already sent through attr_pop_dump, so the group drops them
    // instead of popping them.
    if (g.cell_ended_here)
      m_Out.attr_drop_all();
    else
      m_Out.attr_pop_all();
    if (g.emitted) end_marker();
    m_Out.attrstack_drop();
    // Restored last, because end_marker chooses its character from m_Align. The parent then goes
    // on with its own alignment.
    m_Align = outerAlign;
  }

  // False when the rest of the group was skipped (its close consumed).
  bool command(const part& p, group_state& g, size_t depth) {
    const std::string& name = p.text;
    // Counts control words only, so "\*" marks the group as optional just when no other control
    // word came before it.
    ++g.words;
    if (name == "ql" || name == "qr" || name == "qj" || name == "qc") {
      m_Align = name == "ql" ? ALIGN_LEFT : name == "qr" ? ALIGN_RIGHT : name == "qj" ? ALIGN_JUSTIFY : ALIGN_CENTER;
      return true;
    }
    if (name == "*" && g.words == 1) {
      g.optional = true;
      return true;
    }
    // A new paragraph: the old alignment is ended before m_Align is reset, and marker_open is
    // cleared so that the next text can begin the new one. The table count never goes below zero,
    // even when \pard comes without \intbl.
    if (name == "pard") {
      end_marker();
      m_Out.attr_push_style(0, 0);
      m_Out.attr_push_style(0, 0);
      if (m_InTable > 0) --m_InTable;
      m_Align = ALIGN_LEFT;
      g.marker_open = false;
      return true;
    }
    // Everything left from an earlier picture is reset, so a picture that omits its size or kind
    // does not inherit them. picture_group marks this group alone; text in a nested group is not
    // taken as picture data.
    if (name == "pict") {
      m_InPicture = true;
      m_Picture = picture{};
      m_HexNibble = -1;
      m_AskedForSink = false;
      g.picture_group = true;
      return true;
    }
    if (name == "cell") {
      // An empty cell had no text to open it, so it is opened here and still gives a begin and end
      // pair.
      if (!m_CellOpen) m_Out.table_cell_begin();
      m_Out.attr_pop_dump();
      m_Out.table_cell_end();
      m_CellOpen = false;
      m_CellEnded = true;
      g.cell_ended_here = true;
      return true;
    }
    if (name == "row") {
      if (m_TableOpen) {
        m_Out.table_row_end();
        m_RowOpen = false;
        m_RowEnded = true;
      }
      return true;
    }

    const control_word* word = find_control_word(name);
    if (!word) {
      m_Log.warning(5, "Command not found in hash table : " + name);
      // In a group marked with "\*" one unknown word drops the rest of the group; elsewhere only
      // the word itself is ignored and its text is still shown.
      if (g.optional) {
        m_Tok.skip_block_to_outside();
        return false;
      }
      return true;
    }
    // A word that breaks its parameter rule is logged and has no effect, but the group goes on.
    if (word->rule == PARAM_REFUSED && p.has_param) {
      m_Log.warning(4, "Command '" + name + "' should be without param.");
      return true;
    }
    if (word->rule == PARAM_REQUIRED && !p.has_param) {
      m_Log.warning(3, "Command '" + name + "' should be with param.");
      return true;
    }
    return act(*word, p, depth);
  }

  // Returns true in every case: the group readers called here push the closing brace back, so
  // rtf_dispatch_group still finds it and ends the group itself.
  bool act(const control_word& word, const part& p, size_t depth) {
    const int param = p.param;
    switch (word.action) {
      case ACT_NONE:
        break;
      case ACT_CHAR:
        m_Out.print_char(word.code);
        break;
      case ACT_UNICODE:
        if (m_Out.print_unicode(param) != 0) {
          // The fallback text after the character is not shown.
          const part* next = m_Tok.get_next_part();
          // A part that is not text goes back, since swallowing a brace here would put the group
          // levels out of step.
          if (next && next->type != PART_TEXT) m_Tok.push_back_current_part();
        }
        break;
      case ACT_FIELD:
        read_field(depth);
        break;
      case ACT_FONT_TABLE:
        process_font_table();
        break;
      case ACT_COLOR_TABLE:
        process_color_table();
        break;
      case ACT_INFO:
        process_info_group();
        break;
      case ACT_STYLESHEET:
        process_stylesheet();
        break;
      case ACT_DROP_TEXT:
        m_Tok.read_to_end();
        break;
      case ACT_SKIP_GROUP:
        m_Tok.skip_block_to_end();
        break;
      case ACT_PLAIN:
        m_Out.attr_pop_all();
        break;
      case ACT_CHARSET:
        m_Out.charset(word.code);
        break;
      case ACT_CODEPAGE:
        m_Out.codepage(param);
        break;
      case ACT_ATTR:
      case ACT_ATTR_TOGGLE:
        // has_param is needed because param is 0 both for a missing parameter and for a written
        // zero. A toggle word without a parameter pushes 1, and with 0 it removes the attribute.
        if (p.has_param && param == 0)
          m_Out.attr_remove(word.code);
        else
          m_Out.attr_push(word.code, word.action == ACT_ATTR ? param : 1);
        break;
      case ACT_ATTR_OFF:
        m_Out.attr_remove(word.code);
        break;
      case ACT_STYLE:
        m_Out.attr_push_style(word.code, param);
        break;
      case ACT_PICTURE_PARAM:
        if (!m_InPicture) break;
        if (word.code == PIC_HEIGHT) m_Picture.height = param;
        if (word.code == PIC_WIDTH) m_Picture.width = param;
        if (word.code == PIC_BPP) m_Picture.bits_per_pixel = param;
        break;
      case ACT_PICTURE_KIND:
        if (!m_InPicture) break;
        m_Picture.kind = word.code;
        if (word.code == PIC_WMF) m_Picture.mapping_mode = param;
        break;
      case ACT_INTABLE:
        ++m_InTable;
        break;
    }
    return true;
  }

  void picture_data(const std::string& text) {
    // The sink is requested when the first data arrives, so the picture words read before it are
    // already in m_Picture. It is requested once per picture; if the processor returns null, the
    // data is read and discarded.
    if (!m_Sink && !m_AskedForSink) {
      m_AskedForSink = true;
      m_Sink = m_Out.image_begin(m_Picture);
    }
    if (!m_Sink || text.empty() || text[0] == ' ') return;
    std::vector<uint8_t> block;
    block.reserve(kImageBlockBytes);
    for (char c : text) {
      const int digit = HexDigit(c);
      if (digit < 0) continue;
      // A text part can end between the two digits of a byte, so the first digit waits in
      // m_HexNibble for the next call. A part ending in "a" followed by one starting with "5"
      // gives 10 * 16 + 5 = 165.
      if (m_HexNibble < 0) {
        m_HexNibble = digit;
        continue;
      }
      block.push_back(static_cast<uint8_t>(m_HexNibble * 16 + digit));
      m_HexNibble = -1;
      if (block.size() == kImageBlockBytes) {
        m_Sink->write(block.data(), block.size());
        block.clear();
      }
    }
    if (!block.empty()) m_Sink->write(block.data(), block.size());
  }

  // After "{": the first control word of the nested group, or an empty name.
  std::string first_word() {
    // For "{}" the part read is the closing brace. It is pushed back, so the caller's
    // skip_block_to_outside finds it and does not run on into the parent group.
    const part* p = m_Tok.get_next_part();
    if (!p) return {};
    if (p->type != PART_COMMAND) {
      m_Tok.push_back_current_part();
      return {};
    }
    return p->text;
  }

  // Reads the nested groups of a field: the result is shown as ordinary content, the instruction
  // is searched for a link, and other groups are skipped. The field's own close is pushed back for
  // the group that contains the field word.
  void read_field(size_t depth) {
    while (const part* p = m_Tok.get_next_part()) {
      if (p->type == PART_GROUP_CLOSE) {
        m_Tok.push_back_current_part();
        return;
      }
      if (p->type != PART_GROUP_OPEN) continue;
      const std::string word = first_word();
      if (word == "fldrslt") {
        // The word goes back so that rtf_dispatch_group sees the group from its first word. The
        // result counts as two levels towards the depth limit, as further calls lie on the stack
        // between the two groups.
        m_Tok.push_back_current_part();
        if (depth + 2 >= kMaxGroupDepth)
          m_Tok.skip_block_to_outside();
        else
          rtf_dispatch_group(depth + 2);
      } else if (word == "*" && first_word() == "fldinst") {
        read_field_instruction();
      } else {
        m_Tok.skip_block_to_outside();
      }
    }
  }

  void read_field_instruction() {
    while (const part* p = m_Tok.get_next_part()) {
      if (p->type == PART_GROUP_CLOSE) return;
      // The part p points to is reused by the skip. Afterwards it holds the closing brace, or an
      // empty text at the end of the input, so the test on the next line cannot match by mistake.
      if (p->type == PART_GROUP_OPEN) m_Tok.skip_block_to_outside();
      if (p->type == PART_TEXT && p->text == "HYPERLINK") m_Out.hyperlink("FIXME: URL");
    }
  }

  // Walks the nested groups of a table group; each is handed to the reader of one entry, which
  // reads up to the entry's close. Parts outside the entries go to loose (if any).
  template <class Entry>
  void for_each_entry(Entry entry) {
    while (const part* p = m_Tok.get_next_part()) {
      if (p->type == PART_GROUP_CLOSE) {
        m_Tok.push_back_current_part();
        return;
      }
      // The entry reader must consume its own closing brace. One left unread would be taken for
      // the end of the whole table, and the remaining entries would be lost.
      if (p->type == PART_GROUP_OPEN) entry();
    }
  }

  // The parts of one entry group, deeper groups skipped; false once the entry's close is read.
  const part* next_in_entry() {
    for (;;) {
      const part* p = m_Tok.get_next_part();
      if (!p || p->type == PART_GROUP_CLOSE) return nullptr;
      if (p->type == PART_GROUP_OPEN) {
        m_Tok.skip_block_to_outside();
        continue;
      }
      return p;
    }
  }

  // Spaces are parts of their own, so "Times New Roman;" arrives as "Times", " ", "New", " " and
  // "Roman;". The pieces are joined up to the semicolon, and text after it is ignored.
  void process_font_table() {
    for_each_entry([&] {
      int number = 0;
      int charset = 0;
      std::string name;
      bool named = false;
      while (const part* p = next_in_entry()) {
        if (p->type == PART_COMMAND && p->text == "f") number = p->param;
        if (p->type == PART_COMMAND && p->text == "fcharset") charset = p->param;
        if ((p->type == PART_TEXT || p->type == PART_HEX_CHAR) && !named) {
          const size_t end = p->text.find(';');
          name += p->text.substr(0, end);
          named = end != std::string::npos;
        }
      }
      m_Out.register_font(number, name, charset);
    });
  }

  void process_color_table() {
    int rgb[3] = {0, 0, 0};
    // Brings a component of 256 or more down into one byte: 65535 becomes 255, and 256 becomes 1.
    auto reduce = [](int v) {
      while (v >= 256) v /= 256;
      return v;
    };
    while (const part* p = m_Tok.get_next_part()) {
      if (p->type == PART_GROUP_CLOSE) {
        m_Tok.push_back_current_part();
        return;
      }
      if (p->type == PART_GROUP_OPEN) {
        m_Tok.skip_block_to_outside();
      } else if (p->type == PART_COMMAND) {
        if (p->text == "red") rgb[0] = p->param;
        if (p->text == "green") rgb[1] = p->param;
        if (p->text == "blue") rgb[2] = p->param;
      } else if (p->type == PART_TEXT && p->text == ";") {
        // Each semicolon ends one colour, and components not named stay 0. In "\colortbl;\red255;"
        // the first semicolon registers 0, 0, 0 as entry zero and the second registers 255, 0, 0.
        m_Out.register_color(reduce(rgb[0]), reduce(rgb[1]), reduce(rgb[2]));
        rgb[0] = rgb[1] = rgb[2] = 0;
      }
    }
  }

  void process_info_group() {
    for_each_entry([&] {
      const std::string word = first_word();
      // This refers to the tokenizer's current part, so its parameter has to be used before
      // another part is read. The word above is a copy and survives read_to_end.
      const part& last = m_Tok.current();
      if (word == "title" || word == "keywords" || word == "author" || word == "hlinkbase") {
        const std::string text = m_Tok.read_to_end();
        if (word == "title") m_Out.title(text);
        if (word == "keywords") m_Out.keywords(text);
        if (word == "author") m_Out.author(text);
        if (word == "hlinkbase") m_Out.hyperlink_base(text);
      } else if (word == "nofpages" || word == "nofwords" || word == "nofchars") {
        m_Out.summary(word == "nofpages" ? 0 : word == "nofwords" ? 1 : 2, last.param);
      }
      // read_to_end leaves the closing brace unread, and the other branches leave the rest of the
      // entry; this one call finishes the entry for all of them.
      m_Tok.skip_block_to_outside();
    });
  }

  void process_stylesheet() {
    for_each_entry([&] {
      style s;
      while (const part* p = next_in_entry()) {
        if (p->type == PART_TEXT || p->type == PART_HEX_CHAR) {
          s.name += p->text;
          continue;
        }
        if (p->type != PART_COMMAND) continue;
        const std::string& w = p->text;
        // An entry without a numbered style word stays kind 0, number 0, as the struct's defaults
        // have it.
        if (p->has_param && (w == "s" || w == "cs" || w == "ds" || w == "ts")) {
          s.kind = w == "s" ? 0 : w == "cs" ? 1 : w == "ds" ? 2 : 3;
          s.number = p->param;
        }
        if (w == "tsrowd") s.kind = 4;
        // A bare \b switches bold on, while \b0 switches it off.
        if (w == "b") s.bold = !p->has_param || p->param != 0;
        if (w == "i") s.italic = !p->has_param || p->param != 0;
        if (w == "fs") s.size = p->param;
        if (w == "f") s.font = p->param;
        if (w == "styrsid") s.revision = p->param;
      }
      m_Out.register_style(s);
    });
  }

  tokenizer m_Tok;
  processor& m_Out;
  observer& m_Log;
  int m_Align = ALIGN_LEFT;
  // Raised by \intbl and lowered by \pard; above zero means that the next group to open belongs to
  // a table.
  int m_InTable = 0;
  bool m_TableOpen = false;
  bool m_RowOpen = false;
  bool m_CellOpen = false;
  bool m_RowEnded = false;
  bool m_CellEnded = false;
  bool m_InPicture = false;
  bool m_AskedForSink = false;
  picture m_Picture;
  image_sink* m_Sink = nullptr;
  // The first digit of an unfinished byte in picture data, or -1 when none is waiting.
  int m_HexNibble = -1;
};
}  // namespace

namespace parsers {
// The dispatcher is a temporary, so it is gone before the source is closed.
rtf::rtf(source& input, processor& output, observer& log) {
  input.open();
  dispatcher(input, output, log).rtf_process();
  input.close();
}
}  // namespace parsers

namespace utils {
size_t stream_source::read(char* buffer, size_t size) {
  m_In.read(buffer, static_cast<std::streamsize>(size));
  // A short last block sets the stream's fail state but still counts: ten bytes read into a larger
  // buffer give 10, and the next call gives 0.
  const std::streamsize got = m_In.gcount();
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// The level is not written. All three prefixes are ten characters long, so the messages line up.
void stream_logger::debug(const std::string& text) { m_Out << "DEBUG   : " << text << '\n' << std::flush; }
void stream_logger::warning(int, const std::string& text) { m_Out << "WARNING : " << text << '\n' << std::flush; }
void stream_logger::error(int, const std::string& text) { m_Out << "ERROR   : " << text << '\n' << std::flush; }
}  // namespace utils

}  // namespace format
