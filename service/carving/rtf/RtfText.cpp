/*
 * Extracts plain text from an RTF document held in a stream or in memory. The memory form wraps
 * the bytes in a seekable stream buffer and calls the stream form, which checks the first three
 * bytes, rewinds and runs the parser with a text processor that writes to a string stream. The
 * result reaches the caller only after the whole parse has finished.
 */
#include "RtfText.h"

#include <exception>
#include <iostream>
#include <sstream>
#include <streambuf>

namespace RtfReader {

namespace {
const std::string newLine = "\n";

// Reads bytes in place, with seeking.
class MemoryBuffer : public std::streambuf {
 public:
  // The bytes are neither copied nor owned, so they must outlive the buffer. The const_cast is
  // there because setg takes char*; nothing in this class writes through it.
  MemoryBuffer(const uint8_t* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }

 protected:
  // The rewind in RtfStream2TextString depends on this override, since the base class refuses to
  // seek. The position just past the last byte is allowed; anything outside is refused and the
  // read position stays put.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type size = egptr() - eback();
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
    const off_type at = base + off;
    if (at < 0 || at > size) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return pos_type(at);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
};
}  // namespace

// The codes are the special_char values. The alignment markers, 19 to 24, fall through to default,
// so alignment leaves no trace in the text.
void text::print_char(int code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
      m_Out << '\'';
      break;
    case 3:
    case 4:
    case 15:
      m_Out << '"';
      break;
    case 5:
      m_Out << ' ';
      break;
    case 8:
      m_Out << '<';
      break;
    case 9:
      m_Out << ">;";
      break;
    case 10:
      m_Out << '&';
      break;
    case 11:
      m_Out << "(C)";
      break;
    case 12:
      m_Out << "TM";
      break;
    case 13:
    case 14:
      m_Out << '-';
      break;
    case 16:
    case 17:
      m_Out << newLine;
      break;
    case 18:
      m_Out << newLine << '\t';
      break;
    case 25:
      m_Out << '\t';
      break;
    default:
      break;
  }
}

bool RtfStream2TextString(std::string& output, std::istream& input) {
  try {
    char head[3] = {};
    input.read(head, sizeof head);
    if (input.gcount() != 3 || head[0] != '{' || head[1] != '\\' || head[2] != 'r') return false;
    input.clear();
    // Goes back to the stream's beginning, so the caller should pass a stream that stands there.
    // One that cannot seek is refused.
    input.seekg(0);
    if (!input) return false;
    format::utils::stream_logger logger(std::cerr);
    format::utils::stream_source source(input);
    std::ostringstream out;
    text processor(out);
    format::parsers::rtf parse(source, processor, logger);
    // Assigned last, so a std::exception during the parse leaves output as it was.
    output = out.str();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool RtfStream2TextString(std::string& output, const uint8_t* data, size_t size) {
  // A null pointer with size 0 is let through; it gives an empty stream, which then fails the
  // check of the first bytes.
  if (!data && size > 0) return false;
  MemoryBuffer buffer(data, size);
  std::istream input(&buffer);
  return RtfStream2TextString(output, input);
}

}  // namespace RtfReader
