#pragma once

#include <QString>

// A looked-up text used as a format with one "%@" argument; without "%@" the argument follows.
QString FormatText(const QString& format, const QString& argument);
