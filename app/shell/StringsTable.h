#pragma once

// String tables: lines of "key" = "value"; with /* */ and // comments. Keys and values are
// quoted texts (escapes \" \\ \n \t \r and \UXXXX) or bare words of letters, digits, "_", "." and "-".

#include <map>
#include <optional>
#include <string>
#include <string_view>

using StringsTable = std::map<std::string, std::string>;

// nullopt when the text is not a well-formed table.
std::optional<StringsTable> ParseStringsTable(std::string_view text);
// The table file, refusing anything unreadable, too large or malformed.
std::optional<StringsTable> ReadStringsTable(const std::string& path);
