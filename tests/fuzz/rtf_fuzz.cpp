// The RTF reader over hostile documents, as a preview meets them: nesting, control words,
// numbers, hex escapes, fields, tables and picture data must end in text or nothing.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "RtfFormat.h"
#include "RtfText.h"

namespace {
// Warnings are many and expected; they would only slow the run.
class QuietLog : public format::observer {
 public:
  void debug(const std::string&) override {}
  void warning(int, const std::string&) override {}
  void error(int, const std::string&) override {}
};

// Plain text, with a sink that takes picture data so that its decoding runs too.
class TextAndPictures : public RtfReader::text {
 public:
  using RtfReader::text::text;
  format::image_sink* image_begin(const format::picture&) override { return &m_Sink; }

 private:
  struct Discard : format::image_sink {
    void write(const uint8_t*, size_t) override {}
  } m_Sink;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The entry point the previews call; it refuses what does not open like RTF.
  std::string text;
  std::ostringstream quiet;
  std::streambuf* logs = std::cerr.rdbuf(quiet.rdbuf());
  RtfReader::RtfStream2TextString(text, data, size);
  std::cerr.rdbuf(logs);

  // The reader itself, on whatever the input opens with.
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  format::utils::stream_source source(in);
  std::ostringstream out;
  TextAndPictures processor(out);
  QuietLog log;
  format::parsers::rtf parse(source, processor, log);
  return 0;
}
