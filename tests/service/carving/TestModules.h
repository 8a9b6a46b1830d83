#pragma once

#include "FormatModule.h"

#include <cstdint>
#include <span>
#include <vector>

// Format modules made for the tests, written to the catalogue's contracts:
//  "tsz": "TSZ!" at 0, le32 size at 4, sized by data_check_size;
//  "trw": "TRW0" at 0, records from offset 8: 'R', le16 payload length, payload; 'E' ends the file.
std::span<const file_hint* const> TestModuleList();

// A "tsz" file of the given size (at least 8 bytes), filled with non-zero bytes.
std::vector<uint8_t> MakeTszFile(uint32_t size, uint8_t fill);
// A "trw" file whose records span several data-check views.
std::vector<uint8_t> MakeTrwFile(size_t records, uint16_t payload);
