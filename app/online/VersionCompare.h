#pragma once

// Dotted version numbers ("6.2.10") compared component by component.

#include <string_view>

// True when the candidate is newer than the reference. Each component counts as its leading
// digits (none: 0); extra trailing components make the candidate newer only when they add up
// to more than 0.
bool isVersionBiggerThanVersion(std::string_view candidate, std::string_view reference);
