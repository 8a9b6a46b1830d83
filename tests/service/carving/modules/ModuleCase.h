#pragma once

#include "FormatModule.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Crafted samples: a zero-filled file of a given size with fields written into it.
class Layout {
 public:
  explicit Layout(size_t size) : m_Bytes(size, 0) {}
  Layout& Text(size_t at, std::string_view text);
  Layout& Bytes(size_t at, std::initializer_list<uint8_t> bytes);
  Layout& Be(size_t at, uint64_t value, size_t width);
  Layout& Le(size_t at, uint64_t value, size_t width);
  Layout& Fill(size_t at, size_t count, uint8_t value);
  operator std::vector<uint8_t>() const { return m_Bytes; }

 private:
  std::vector<uint8_t> m_Bytes;
};

// One module's sample and what the catalogue makes of it.
struct ModuleCase {
  const char* name;  // names the case in test output
  const file_hint* hint;
  std::function<std::vector<uint8_t>()> sample;
  const char* ext;  // nullptr: the module never matches the sample
  uint64_t size;    // 0: recognised without a size (no file)
  // Bytes written over the sample that the module must refuse (its key field broken).
  std::vector<std::pair<size_t, uint8_t>> broken;
};

inline void PrintTo(const ModuleCase& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const ModuleCase& c);

struct Recognition {
  bool matched = false;
  const file_hint* hint = nullptr;
  std::string ext;
};

// Matches the first bytes of the file through a bridge of the whole catalogue.
Recognition Recognise(const std::vector<uint8_t>& file);
// Matches and sizes the file laid behind a prefix of random bytes; 0 when no file is reported.
uint64_t SizeBehind(const std::vector<uint8_t>& file, size_t prefix);

// The checks every case passes: recognised (or never matched), sized exactly, refused when
// broken, and the same behind an unaligned prefix.
void CheckModuleCase(const ModuleCase& c);

// Every case's module is in the catalogue list, except the unlisted ones, which are not.
void ExpectListed(std::span<const ModuleCase> cases, std::initializer_list<const file_hint*> unlisted);

std::span<const ModuleCase> ImageModuleCases();
std::span<const ModuleCase> OfficeModuleCases();
std::span<const ModuleCase> DatabaseModuleCases();
std::span<const ModuleCase> MiscModuleCases();
std::span<const ModuleCase> CadModuleCases();
std::span<const ModuleCase> CameraModuleCases();
