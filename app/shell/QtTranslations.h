#pragma once

// Qt's own windows (the folder chooser's "Look in:", "Cancel", ...) take their texts from Qt's
// translation files, not from our string tables: this keeps one of them installed for the
// interface language.

#include <QString>
#include <string>

// The Qt locale name of a language folder code ("zh-Hans" -> "zh_CN", "pt-PT" -> "pt_PT").
QString QtLocaleNameForLanguageFolder(const std::string& folderCode);

// Replaces the installed Qt translation by the one of the folder code, read from the directory
// (Qt's own translations directory when empty). False when Qt ships none for the language;
// Qt's windows then speak English.
bool InstallQtTranslations(const std::string& folderCode, const QString& directory = {});
