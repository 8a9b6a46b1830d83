/*
 * Finds an image file by name in the resource folder and keeps the resulting icon for later calls.
 */
#include "NamedImage.h"

#include <QFileInfo>
#include <QHash>

#include "StandardPaths.h"

QString NamedImagePath(const QString& name) {
  const QString folder = QString::fromStdString(foundation::ResourceDir()) + "/images/";
  // The order matters: an SVG wins over a PNG of the same name.
  for (const char* suffix : {".svg", ".png"}) {
    const QString path = folder + name + suffix;
    if (QFileInfo(path).isFile()) return path;
  }
  return QString();
}

QIcon NamedImage(const QString& name) {
  static QHash<QString, QIcon> cache;
  const auto found = cache.constFind(name);
  if (found != cache.constEnd()) return *found;
  const QString path = NamedImagePath(name);
  const QIcon icon = path.isEmpty() ? QIcon() : QIcon(path);
  // Misses are stored too, so a missing image is looked up on disk only once.
  cache.insert(name, icon);
  return icon;
}
