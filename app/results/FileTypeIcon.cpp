/*
 * Turns a file name into an icon in two steps, first the desktop theme by MIME type and then an
 * image by type group, and keeps the result per suffix. The cache is a function static without a
 * lock, so calls belong on one thread.
 */
#include "FileTypeIcon.h"

#include "NSStringMyExtensions.h"
#include "NamedImage.h"

#include <QHash>
#include <QMimeDatabase>

QIcon FileTypeIcon(const std::string& fileName) {
  // One look-up per suffix: a list shows thousands of files of a few types.
  static QHash<QString, QIcon> cache;
  const QString suffix = QString::fromStdString(MyExtensions::Suffix(fileName));
  auto found = cache.constFind(suffix);
  if (found != cache.constEnd()) return *found;
  QMimeDatabase mimes;
  // MatchExtension decides by the name alone, so no file is opened and the made-up stem "x" is
  // enough.
  const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("x") + suffix, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) {
    static const QHash<QString, QString> kGroupIcons = {{QStringLiteral("图片"), QStringLiteral("ImageFileType")},
                                                        {QStringLiteral("文档"), QStringLiteral("DocumentFileType")},
                                                        {QStringLiteral("视频"), QStringLiteral("VideoFileType")},
                                                        {QStringLiteral("音频"), QStringLiteral("AudioFileType")},
                                                        {QStringLiteral("压缩包"), QStringLiteral("PackageFileType")}};
    const QString group = QString::fromStdString(MyExtensions::VerifyFileType(fileName));
    // A group outside the table, including an empty one, gets the OtheFileType image.
    icon = NamedImage(kGroupIcons.value(group, QStringLiteral("OtheFileType")));
  }
  cache.insert(suffix, icon);
  return icon;
}
