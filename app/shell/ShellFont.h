#pragma once

// The system font at a size given in points of the look. A point of the look is one logical
// pixel, so layouts measured in points fit the drawn text on every screen.

#include <QFont>

QFont SystemFontOfSize(float size, bool bold = false);
