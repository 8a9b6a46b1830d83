#pragma once

// Images of the look are files among the resources, "images/<name>.svg" or "images/<name>.png".

#include <QIcon>
#include <QString>

// A null icon when the resources lack the image.
QIcon NamedImage(const QString& name);
// The image's file, or "" when the resources lack it.
QString NamedImagePath(const QString& name);
