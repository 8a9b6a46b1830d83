#include "ScanRecordXmlEntries.h"

#include "PropertyList.h"
#include "Utf8Append.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using scan_record::Entry;

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kMaxNameBytes = 64;
// A reference longer than this ("&#x0000010FFFF;") is none the quick way takes.
constexpr size_t kMaxReferenceBytes = 12;
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// The file's bytes, a chunk at a time.
class ByteStream {
 public:
  explicit ByteStream(const std::string& path) : m_File(QString::fromStdString(path)) {
    m_Readable = m_File.open(QIODevice::ReadOnly);
    m_Size = m_Readable ? std::max<qint64>(1, m_File.size()) : 1;
  }
  // The unread bytes of the current chunk; empty at the end of the file or on a read error.
  std::string_view Ahead() {
    if (m_At == m_End && !Fill()) return {};
    return {m_Chunk.data() + m_At, m_End - m_At};
  }
  // The next byte, or -1 at the end.
  int Peek() {
    const std::string_view ahead = Ahead();
    return ahead.empty() ? -1 : static_cast<unsigned char>(ahead.front());
  }
  // Passes over bytes that Ahead showed.
  void Pass(size_t count) {
    m_Lines += static_cast<uint64_t>(std::count(m_Chunk.data() + m_At, m_Chunk.data() + m_At + count, '\n'));
    m_At += count;
  }
  // The line of the next byte, from 1.
  uint64_t Line() const { return m_Lines + 1; }
  // Passes over `literal` when the bytes start with it.
  bool Take(std::string_view literal) {
    for (const char c : literal) {
      if (Peek() != static_cast<unsigned char>(c)) return false;
      Pass(1);
    }
    return true;
  }
  double FractionRead() const {
    return std::min(1.0, static_cast<double>(m_Before + m_At) / static_cast<double>(m_Size));
  }

 private:
  bool Fill() {
    if (!m_Readable) return false;
    // No larger than the file: a chunk is cleared when made, and most records are small.
    if (m_Chunk.empty())
      m_Chunk.resize(static_cast<size_t>(std::clamp<qint64>(m_File.size(), 4096, static_cast<qint64>(kChunkBytes))));
    m_Before += m_End;
    m_At = m_End = 0;
    const qint64 got = m_File.read(m_Chunk.data(), static_cast<qint64>(m_Chunk.size()));
    if (got <= 0) {
      m_Readable = false;
      return false;
    }
    m_End = static_cast<size_t>(got);
    return true;
  }

  QFile m_File;
  bool m_Readable = false;
  qint64 m_Size = 1;
  std::vector<char> m_Chunk;
  size_t m_At = 0;
  size_t m_End = 0;
  uint64_t m_Before = 0;  // bytes of the chunks before the current one
  uint64_t m_Lines = 0;   // line feeds passed
};

// The characters taken beyond ASCII: XML characters, without the C1 controls and noncharacters
// a reader might treat in its own way.
bool TakenCharacter(uint32_t code) {
  return (code >= 0xA0 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
         (code >= 0x10000 && code <= 0x10FFFF);
}

// ASCII characters copied as they stand: not markup, no carriage return (which XML turns into a
// line feed), no control character and no "]" or ">" (which end a CDATA section's marker).
bool PlainByte(unsigned char c) {
  return (c >= 0x20 && c < 0x7F && c != '<' && c != '&' && c != ']' && c != '>') || c == '\t' || c == '\n';
}

bool NameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool NamePart(int c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool Blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

class QuickReader {
 public:
  explicit QuickReader(const std::string& path) : m_In(path) {}

  QuickXmlEntries ReadEntries(const std::function<bool(const Entry&, double)>& visit) {
    m_Visit = &visit;
    QuickXmlEntries outcome;
    outcome.result = Finished(ReadRecord());
    outcome.handedOn = m_HandedOn;
    return outcome;
  }

  bool ReadHeader(ScanRecordHeader& header, bool diskInfoOnly) {
    return Finished(Header(header, diskInfoOnly)) == Result::done;
  }

 private:
  using Result = QuickXmlEntries::Result;
  enum class Kind { open, close, empty };
  // What comes next inside a container: an element, the container's end, or what is not taken.
  enum class Step { item, end, fault };

  // The general reader decodes ahead of where it reads, and refuses a record with malformed UTF-8
  // even past what it looks at: such a record is left to it.
  Result Finished(Result result) { return result == Result::done && !RestIsUtf8() ? Result::gaveUp : result; }

  Result Header(ScanRecordHeader& header, bool diskInfoOnly) {
    bool versionSeen = false;
    return RootKeys([&](const std::string& key, Kind kind) -> std::optional<Result> {
      if (key == "Version") {
        bool present = false;
        if (!Scalar(kind, m_Text, present)) return Result::gaveUp;
        header.Version = present ? std::optional<std::string>(m_Text) : std::nullopt;
        versionSeen = true;
      } else if (key == "DiskInfo") {
        header.DiskInfo.emplace();
        if (!DiskInfoValue(kind, *header.DiskInfo)) return Result::gaveUp;
        if (diskInfoOnly) return Result::done;
      } else if (key == "ScanData" && versionSeen && header.DiskInfo) {
        return Result::done;
      } else if (!Skip(kind)) {
        return Result::gaveUp;
      }
      return std::nullopt;
    });
  }

  bool DiskInfoValue(Kind kind, scan_record::DiskInfo& info) {
    if (m_Name != "dict") return Skip(kind);
    if (kind == Kind::empty) return true;
    std::string key;
    for (;;) {
      const Step step = NextItem("dict", kind);
      if (step != Step::item) return step == Step::end;
      if (m_Name == "key") {
        if (!ElementText(kind, key)) return false;
      } else if (key == "ScanFileType") {
        if (!Texts(kind, info.ScanFileType)) return false;
      } else {
        bool present = false;
        if (!Scalar(kind, m_Text, present)) return false;
        if (present) scan_record::SetDiskInfoText(info, key, m_Text);
      }
    }
  }

  // The values of an array read as texts; any other value is passed over and left out.
  bool Texts(Kind kind, std::vector<std::string>& texts) {
    texts.clear();
    if (m_Name != "array") return Skip(kind);
    if (kind == Kind::empty) return true;
    for (;;) {
      const Step step = NextItem("array", kind);
      if (step != Step::item) return step == Step::end;
      bool present = false;
      if (!Scalar(kind, m_Text, present)) return false;
      if (present) texts.push_back(m_Text);
    }
  }

  // A value read where a text belongs: the text of a string, integer, real or date, "true" or
  // "false"; any other value is passed over and absent.
  bool Scalar(Kind kind, std::string& text, bool& present) {
    present = true;
    if (m_Name == "string" || m_Name == "integer" || m_Name == "real" || m_Name == "date")
      return ElementText(kind, text);
    present = m_Name == "true" || m_Name == "false";
    text = m_Name;
    return Skip(kind);
  }

  // Walks the root dictionary: `atValue(key, kind)` stands on each key's value and passes over
  // it, and ends the walk with a result or lets it go on (nullopt); the root's end is `done`.
  template <class AtValue>
  Result RootKeys(AtValue atValue) {
    if (!Prolog()) return Result::gaveUp;
    Kind kind{};
    if (!NextTag(kind) || kind != Kind::open || m_Name != "dict") return Result::gaveUp;
    std::string key;
    for (;;) {
      Step step = NextItem("dict", kind);
      if (step == Step::item && m_Name == "key") {
        if (!ElementText(kind, key)) return Result::gaveUp;
        step = NextItem("dict", kind);
        if (step == Step::item) {
          if (const std::optional<Result> finished = atValue(key, kind)) return *finished;
          continue;
        }
      } else if (step == Step::item) {
        if (!Skip(kind)) return Result::gaveUp;
        continue;
      }
      return step == Step::end ? Result::done : Result::gaveUp;
    }
  }

  // The root dictionary's keys until "ScanData" holds an array.
  Result ReadRecord() {
    return RootKeys([this](const std::string& key, Kind kind) -> std::optional<Result> {
      if (key == "ScanData" && m_Name == "array") return kind == Kind::empty ? Result::done : Entries();
      if (!Skip(kind)) return Result::gaveUp;
      return std::nullopt;
    });
  }

  Result Entries() {
    Entry entry;
    Kind kind{};
    for (;;) {
      const Step step = NextItem("array", kind);
      if (step != Step::item) return step == Step::end ? Result::done : Result::gaveUp;
      if (m_Name != "dict") {
        if (!Skip(kind)) return Result::gaveUp;
        continue;
      }
      entry.Clear();
      entry.SetLine(m_TagLine);
      if (kind == Kind::open && !Fields(entry)) return Result::gaveUp;
      if (!(*m_Visit)(entry, m_In.FractionRead())) return Result::stopped;
      ++m_HandedOn;
    }
  }

  // The keys and values of an entry, up to its end; a value takes the last key before it.
  bool Fields(Entry& entry) {
    m_Key.clear();
    Kind kind{};
    for (;;) {
      const Step step = NextItem("dict", kind);
      if (step != Step::item) return step == Step::end;
      if (m_Name == "key") {
        if (!ElementText(kind, m_Key)) return false;
      } else {
        bool present = false;
        if (!Scalar(kind, m_Text, present)) return false;
        if (present) entry.Set(m_Key, m_Text);
      }
    }
  }

  bool RestIsUtf8() {
    for (;;) {
      const std::string_view ahead = m_In.Ahead();
      if (ahead.empty()) return true;
      size_t run = 0;
      while (run < ahead.size() && static_cast<unsigned char>(ahead[run]) < 0x80) ++run;
      m_In.Pass(run);
      uint32_t code = 0;
      if (run < ahead.size() && !Utf8(code)) return false;
    }
  }

  bool Prolog() {
    if (!m_In.Take(kDeclaration)) return false;
    SkipBlanks();
    if (!m_In.Take("<")) return false;
    if (m_In.Peek() == '!') {
      if (!m_In.Take(kDoctype.substr(1))) return false;
      SkipBlanks();
      if (!m_In.Take("<")) return false;
    }
    return m_In.Take("plist") && (m_In.Take(">") || m_In.Take(" version=\"1.0\">"));
  }

  void SkipBlanks() {
    while (Blank(m_In.Peek())) m_In.Pass(1);
  }

  Step NextItem(std::string_view container, Kind& kind) {
    if (!NextTag(kind)) return Step::fault;
    if (kind != Kind::close) return Step::item;
    return m_Name == container ? Step::end : Step::fault;
  }

  // Passes over the text before the next tag and reads the tag into m_Name.
  bool NextTag(Kind& kind) { return Text(nullptr) && Tag(kind); }

  bool Tag(Kind& kind) {
    if (m_In.Peek() != '<') return false;
    m_TagLine = m_In.Line();
    m_In.Pass(1);
    const bool closing = m_In.Peek() == '/';
    if (closing) m_In.Pass(1);
    m_Name.clear();
    if (!NameStart(m_In.Peek())) return false;
    while (NamePart(m_In.Peek())) {
      if (m_Name.size() == kMaxNameBytes) return false;
      m_Name += static_cast<char>(m_In.Peek());
      m_In.Pass(1);
    }
    SkipBlanks();
    if (m_In.Peek() == '/' && !closing) {
      m_In.Pass(1);
      kind = Kind::empty;
    } else {
      kind = closing ? Kind::close : Kind::open;
    }
    if (m_In.Peek() != '>') return false;
    m_In.Pass(1);
    return true;
  }

  // The text of the element whose tag was just read; it may hold no element.
  bool ElementText(Kind kind, std::string& text) {
    text.clear();
    if (kind == Kind::empty) return true;
    const std::string name = m_Name;
    Kind end{};
    return Text(&text) && Tag(end) && end == Kind::close && m_Name == name;
  }

  // Passes over the element whose tag was just read, checking that its elements close in order.
  bool Skip(Kind kind) {
    if (kind == Kind::empty) return true;
    m_Open.assign(1, m_Name);
    while (!m_Open.empty()) {
      if (!NextTag(kind)) return false;
      if (kind == Kind::close) {
        if (m_Name != m_Open.back()) return false;
        m_Open.pop_back();
      } else if (kind == Kind::open) {
        if (m_Open.size() >= static_cast<size_t>(foundation::kMaxPropertyListDepth)) return false;
        m_Open.push_back(m_Name);
      }
    }
    return true;
  }

  // Character data up to the next "<"; appended to `out` unless it is null.
  bool Text(std::string* out) {
    int brackets = 0;  // "]" just before, which with two or more makes "]]>" markup
    for (;;) {
      const std::string_view ahead = m_In.Ahead();
      if (ahead.empty()) return false;
      size_t run = 0;
      while (run < ahead.size() && PlainByte(static_cast<unsigned char>(ahead[run]))) ++run;
      if (run > 0) {
        if (out) out->append(ahead.data(), run);
        m_In.Pass(run);
        brackets = 0;
        if (run == ahead.size()) continue;
      }
      const auto c = static_cast<unsigned char>(ahead[run]);
      if (c == '<') return true;
      uint32_t code = 0;
      if (c == '&') {
        if (!Reference(code)) return false;
      } else if (c >= 0x80) {
        if (!Utf8(code)) return false;
      } else if (c == ']' || c == '>') {
        if (c == '>' && brackets >= 2) return false;
        m_In.Pass(1);
        code = c;
      } else {
        return false;
      }
      brackets = code == ']' ? brackets + 1 : 0;
      if (out) AppendUtf8(*out, code);
    }
  }

  // "&name;" of the five named entities, "&#digits;" or "&#xhex;".
  bool Reference(uint32_t& code) {
    m_In.Pass(1);
    std::string name;
    while (m_In.Peek() != ';') {
      if (m_In.Peek() < 0 || name.size() == kMaxReferenceBytes) return false;
      name += static_cast<char>(m_In.Peek());
      m_In.Pass(1);
    }
    m_In.Pass(1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kNamed) {
      if (name == entity) {
        code = static_cast<unsigned char>(character);
        return true;
      }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const size_t first = hex ? 2 : 1;
    if (first == name.size()) return false;
    code = 0;
    for (size_t i = first; i < name.size(); ++i) {
      const char d = name[i];
      uint32_t digit = 0;
      if (d >= '0' && d <= '9')
        digit = static_cast<uint32_t>(d - '0');
      else if (hex && d >= 'a' && d <= 'f')
        digit = static_cast<uint32_t>(d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F')
        digit = static_cast<uint32_t>(d - 'A' + 10);
      else
        return false;
      code = code * (hex ? 16 : 10) + digit;
      if (code > 0x10FFFF) return false;
    }
    return code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code < 0x7F) || TakenCharacter(code);
  }

  // One UTF-8 sequence of a character taken, passed over.
  bool Utf8(uint32_t& code) {
    const auto lead = static_cast<unsigned char>(m_In.Peek());
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4, code = lead & 0x07u;
    else
      return false;
    m_In.Pass(1);
    for (size_t i = 1; i < length; ++i) {
      const int next = m_In.Peek();
      if (next < 0 || (next & 0xC0) != 0x80) return false;
      code = (code << 6) | (static_cast<uint32_t>(next) & 0x3Fu);
      m_In.Pass(1);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= kSmallest[length] && TakenCharacter(code);
  }

  ByteStream m_In;
  const std::function<bool(const Entry&, double)>* m_Visit = nullptr;
  uint64_t m_TagLine = 0;  // where the last tag read began
  size_t m_HandedOn = 0;
  std::string m_Name;  // of the tag read last
  std::string m_Key;
  std::string m_Text;
  std::vector<std::string> m_Open;  // the elements Skip is inside
};

}  // namespace

QuickXmlEntries ReadQuickXmlEntries(const std::string& path,
                                    const std::function<bool(const scan_record::Entry&, double)>& visit) {
  return QuickReader(path).ReadEntries(visit);
}

bool ReadQuickXmlHeader(const std::string& path, ScanRecordHeader& header, bool diskInfoOnly) {
  return QuickReader(path).ReadHeader(header, diskInfoOnly);
}
