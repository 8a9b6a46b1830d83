#pragma once
// Name search of the path lookups: FAT32 ignores the case of ASCII letters, FAT16
// compares exactly. An empty name never matches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FatDirEntry.h"

enum class FatNameCase { Sensitive, Insensitive };

bool FatNamesEqual(const std::u32string& a, const std::u32string& b, FatNameCase rule);

struct FatNameSearch {
  const std::u32string* name = nullptr;
  FatNameCase nameCase = FatNameCase::Sensitive;
  FatShortNameRule shortRule = FatShortNameRule::FAT32;
  bool skipVolumeLabels = false;
};

// Looks at entries[before .. before + count) (entries in front are there for long names);
// a first byte 0x00 ends the search. Answers the matching entry or nullptr.
const uint8_t* FatFindNamedEntry(const uint8_t* entries, size_t before, size_t count, const FatNameSearch& search);
