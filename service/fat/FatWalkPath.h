#pragma once
// The folder path of a FAT-family walk, one folder entered or left at a time. A path of the
// volume is listed as it is up to kMaxFolderPath characters, the longest path a FAT or exFAT
// volume's own systems can name; the folders below a longer one are listed together under a
// folder named kDeeperFolder at the end of the last path that fits, so the text of each folder
// stays bounded however deep the volume's tree goes. The UTF-8 text grows with the path, so a
// chain of folders is not encoded again from its start for every folder of it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "WideText.h"

class FatWalkPath {
 public:
  static constexpr size_t kMaxFolderPath = 32767;
  static constexpr std::u32string_view kDeeperFolder = U"DeeperDir";

  // What leaving a folder puts back.
  struct Mark {
    size_t length = 0;
    size_t utf8Length = 0;
    bool deeper = false;
    bool cut = false;
    bool unencodable = false;
  };

  explicit FatWalkPath(std::u32string start) : m_Text(std::move(start)) { Encode(m_Text); }

  Mark Enter(std::u32string_view name) {
    const Mark mark{m_Text.size(), m_Utf8.size(), m_Deeper, m_Cut, m_Unencodable};
    if (m_Deeper) return mark;
    if (m_Text.size() + name.size() + 1 > kMaxFolderPath) {
      m_Text += kDeeperFolder;
      m_Deeper = true;
    } else {
      m_Text += name;
    }
    m_Text += U'/';
    Encode(std::u32string_view(m_Text).substr(mark.length));
    return mark;
  }
  void Leave(const Mark& mark) {
    m_Text.resize(mark.length);
    m_Utf8.resize(mark.utf8Length);
    m_Deeper = mark.deeper;
    m_Cut = mark.cut;
    m_Unencodable = mark.unencodable;
  }
  const std::u32string& Text() const { return m_Text; }
  // The path as UTF-8 up to its first zero character; empty when it holds a value that is no
  // character (the text a whole-path w2a gives, else "").
  const std::string& Utf8() const { return m_Unencodable ? m_None : m_Utf8; }

 private:
  void Encode(std::u32string_view piece) {
    if (m_Cut || m_Unencodable) return;
    const std::optional<std::string> utf8 = w2a(piece);
    if (!utf8) {
      m_Unencodable = true;
      return;
    }
    m_Utf8 += *utf8;
    m_Cut = piece.find(U'\0') != std::u32string_view::npos;
  }

  std::u32string m_Text;
  std::string m_Utf8;
  const std::string m_None;
  bool m_Deeper = false;
  bool m_Cut = false;          // a zero character ended the text
  bool m_Unencodable = false;  // a value before it is no character
};
