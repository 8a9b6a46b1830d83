#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

using MacAddressBytes = std::array<uint8_t, 6>;

// Six bytes of "aa:bb:cc:dd:ee:ff"; nullopt for anything else.
std::optional<MacAddressBytes> ParseMacAddress(const std::string& text);
// The six bytes as unsigned decimal numbers joined by ":" ("0:28:66:170:187:204").
std::string MacAddressText(const MacAddressBytes& bytes);
// The address of the first physical interface (one with a "device" link) of a
// /sys/class/net-like folder, in name order; all zeros when there is none.
MacAddressBytes PrimaryMacAddress(const std::string& netFolder);
