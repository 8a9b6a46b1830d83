#pragma once
// Which preview window a found file opens, from the extension of its name.

#include <string_view>

enum class PreviewWindowKind { Image, Document, PlaySound, PlayVideo, Other };

// The first table that holds the lower-cased extension wins; text files and archives share the
// document window, and every other name (one without a dot too) goes to the general viewer.
PreviewWindowKind PreviewWindowKindOf(std::string_view fileName);
