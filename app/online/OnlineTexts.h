#pragma once

// The online windows' texts, looked up by key in the current interface language.

#include <QString>

QString OnlineText(const char* key);
// The key's text used as a format with one "%@" or "%d" argument.
QString OnlineTextFormat(const char* key, const QString& argument);
