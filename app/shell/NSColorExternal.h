#pragma once

// Colours of the application's own look come as six-digit hexadecimal texts.

#include <QColor>
#include <QString>

// "eef3f7" (trimmed, any case) gives that colour with alpha 1; any other length, a leading "#"
// included, gives white. A pair that does not start with a hex digit counts as 0, and reading a
// pair stops at its first non-hex character.
QColor ColorHex(const QString& text);
