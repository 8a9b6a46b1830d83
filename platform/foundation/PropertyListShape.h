#pragma once
// Checks made on the bytes of a property list before libplist parses them. libplist's binary
// reader recurses once per level before any depth can be checked and makes a fresh copy of an
// object at every reference to it, and the trees it builds are freed by recursion: a small
// crafted file would otherwise overflow the stack or grow beyond any memory or time.

#include <string_view>

namespace foundation {

// A binary list ("bplist00") whose top object libplist can expand within bounds: every offset
// and reference lies inside the file, containers nest at most kMaxPropertyListDepth deep and
// each is reached by one reference only (no cycle, no shared subtree), the texts and blocks of
// the expanded tree stay within a multiple of the file's size, and no text holds a NUL.
bool BinaryListIsBounded(std::string_view bytes);

// Elements of an XML list nest at most a few levels beyond kMaxPropertyListDepth, with markup
// (declarations, comments, processing instructions, quoted attributes) ended where libplist's
// reader ends it; false as well where that reader would give up.
bool XmlListIsBounded(std::string_view bytes);

}  // namespace foundation
