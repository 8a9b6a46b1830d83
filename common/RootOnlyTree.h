#pragma once
// Hands a folder tree to root alone (owner 0:0, mode 0700) without ever following a link: the
// tree lies in a user's home, and the user may swap a name for a link while root walks it.

#include <string>

// Changes the folder at `path` and everything inside it. Links are given to root themselves and
// never entered; files with more than one name are left alone (another name may lie elsewhere);
// nothing happens when `path` is no folder or is a link. False when the folder could not be opened.
bool RestrictTreeToRoot(const std::string& path);
