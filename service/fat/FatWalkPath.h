#pragma once
// The folder path of a FAT-family walk, one folder entered or left at a time. A path of the
// volume is listed as it is up to kMaxFolderPath characters, the longest path a FAT or exFAT
// volume's own systems can name; the folders below a longer one are listed together under a
// folder named kDeeperFolder at the end of the last path that fits, so the text of each folder
// stays bounded however deep the volume's tree goes.
#include <cstddef>
#include <string>
#include <string_view>

class FatWalkPath {
 public:
  static constexpr size_t kMaxFolderPath = 32767;
  static constexpr std::u32string_view kDeeperFolder = U"DeeperDir";

  // What leaving a folder puts back.
  struct Mark {
    size_t length = 0;
    bool deeper = false;
  };

  explicit FatWalkPath(std::u32string start) : m_Text(std::move(start)) {}

  Mark Enter(std::u32string_view name) {
    const Mark mark{m_Text.size(), m_Deeper};
    if (m_Deeper) return mark;
    if (m_Text.size() + name.size() + 1 > kMaxFolderPath) {
      m_Text += kDeeperFolder;
      m_Deeper = true;
    } else {
      m_Text += name;
    }
    m_Text += U'/';
    return mark;
  }
  void Leave(const Mark& mark) {
    m_Text.resize(mark.length);
    m_Deeper = mark.deeper;
  }
  const std::u32string& Text() const { return m_Text; }

 private:
  std::u32string m_Text;
  bool m_Deeper = false;
};
