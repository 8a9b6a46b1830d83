#pragma once

#include <QWidget>
#include <string>

// Every label, button and column title under the widget that is wider than the room it has; ""
// when all fit.
std::string ClippedTexts(const QWidget* root);
