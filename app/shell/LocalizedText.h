#pragma once
// The one lookup of visible texts for every window: a key's text in the interface language, and
// texts of the string tables filled like their formats: "%@" takes a text, "%d", "%ld", "%lu"
// whole numbers, "%f" with a precision a number; "%%" is a percent sign. A missing argument
// leaves its placeholder empty; a table text never reads past the arguments given.

#include <QString>

#include "TextKey.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

using FormatArgument = std::variant<int64_t, double, std::string>;

std::string FormatText(const std::string& format, std::initializer_list<FormatArgument> arguments);
// A looked-up text used as a format with one "%@" argument; without "%@" the argument follows.
QString FormatText(const QString& format, const QString& argument);

// The key's text in the current interface language.
QString Tr(const char* key);
std::string TrText(const char* key);
QString TrFormat(const char* key, std::initializer_list<FormatArgument> arguments);
