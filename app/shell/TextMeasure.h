#pragma once

// Layout measures of a text in the system font of the given size (need a QGuiApplication).

#include <string_view>

namespace MyExtensions {

float WidthForString(std::string_view text, float fontSize);
float WidthForString(std::string_view text, float fontSize, float maxWidth);
float HeightForString(std::string_view text, float fontSize, float width);

}  // namespace MyExtensions
