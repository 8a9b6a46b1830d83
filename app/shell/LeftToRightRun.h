#pragma once
// Texts that read left to right in every interface language: file names, folder paths, dates,
// sizes. Inside a right-to-left layout the bidirectional algorithm would order their neutral
// characters (".", "_", ":", "-", "/") by the paragraph's direction and scramble them
// ("_OXTRO46.TMP" showing as "OXTRO46.TMP_"); an isolate keeps each a left-to-right run.

#include <QString>

// The text as a left-to-right isolate while the interface runs right to left; else unchanged.
QString LeftToRightRun(const QString& text);
