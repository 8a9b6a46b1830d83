/*
 * Keeps at most one Qt translator installed and swaps it when the language changes.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {
std::unique_ptr<QTranslator>& InstalledTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}
}  // namespace

QString QtLocaleNameForLanguageFolder(const std::string& folderCode) {
  if (folderCode == "zh-Hans") return "zh_CN";
  // Qt has one traditional Chinese translation.
  if (folderCode == "zh-HK") return "zh_TW";
  // Codes without a special case only change their separator; "de" stays as it is.
  return QString::fromStdString(folderCode).replace('-', '_');
}

bool InstallQtTranslations(const std::string& folderCode, const QString& directory) {
  if (QCoreApplication::instance() == nullptr) return false;
  auto& installed = InstalledTranslator();
  // The old translator goes before the new one is loaded, so English or a failed load leaves none
  // installed rather than the previous language.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const QString dir = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  auto translator = std::make_unique<QTranslator>();
  // QTranslator::load falls back from "pt_PT" to "pt"; English needs none.
  if (folderCode == "en" || !translator->load("qtbase_" + QtLocaleNameForLanguageFolder(folderCode), dir)) return false;
  QCoreApplication::installTranslator(translator.get());
  // installTranslator does not take ownership, so the static pointer must keep the translator
  // alive while Qt uses it.
  installed = std::move(translator);
  return true;
}
