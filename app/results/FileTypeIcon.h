#pragma once

#include <QIcon>

#include <string>

// The desktop theme's icon of the file name's type, else the look's icon of its type group.
QIcon FileTypeIcon(const std::string& fileName);
