#pragma once
// A text a found file refers to rather than copies (its record's name or folder, a folder text
// many files share, a name of its own), or none. Reads like the optional text it stands for.

#include <string>
#include <string_view>

class NSFileText {
 public:
  NSFileText() = default;
  explicit NSFileText(const std::string* text) : m_Text(text) {}

  explicit operator bool() const { return m_Text != nullptr; }
  bool has_value() const { return m_Text != nullptr; }
  const std::string& operator*() const { return *m_Text; }
  const std::string* operator->() const { return m_Text; }
  std::string value_or(std::string_view none) const { return m_Text ? *m_Text : std::string(none); }
  // The text, empty when there is none.
  std::string_view view() const { return m_Text ? std::string_view(*m_Text) : std::string_view(); }

  friend bool operator==(NSFileText a, NSFileText b) {
    return a.m_Text ? b.m_Text && *a.m_Text == *b.m_Text : !b.m_Text;
  }
  friend bool operator==(NSFileText a, std::string_view text) { return a.m_Text && *a.m_Text == text; }

 private:
  const std::string* m_Text = nullptr;
};
