/*
 * Builds the addresses of the maker's pages. SiteAddress picks the edition's site from the
 * settings, MakerPage puts a path and query on it, and the page functions supply these; the
 * international help address alone comes whole from the localized texts. A missing setting passes
 * through as an empty string and then an empty QUrl, so a caller has to expect one.
 */
#include "WebPages.h"

#include "LocalizedText.h"
#include "NSLanguage.h"
#include "PropertyList.h"
#include "StandardPaths.h"

namespace {

constexpr char kProductQuery[] = "product_id=5";

}  // namespace

QString SiteAddress(bool international) {
  // Read once, at the first call: a failed read is not tried again, and later edits to the file go
  // unseen.
  static const auto settings =
      foundation::ReadPropertyListFile(foundation::ResourceDir() + "/Configuration.plist");
  if (!settings) return QString();
  const foundation::PlistValue* entry = settings->find(international ? "InternationalSite" : "DomesticSite");
  const std::string* text = entry != nullptr ? entry->asString() : nullptr;
  return text != nullptr ? QString::fromStdString(*text) : QString();
}

QUrl MakerPage(bool international, const QString& path, const QString& query) {
  const QString site = SiteAddress(international);
  if (site.isEmpty()) return QUrl();
  QUrl url(site);
  // This replaces any path in the setting: a site ending in "/x" still leads to "/help.html", not
  // "/x/help.html".
  url.setPath(path);
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

QUrl HelpPage(bool international) {
  if (international) return QUrl(Tr("HelpUrl"));
  return MakerPage(false, "/help.html", kProductQuery);
}

QUrl PrivacyPage(bool international) {
  return international ? MakerPage(true, "/privacy/") : MakerPage(false, "/privacy.html", kProductQuery);
}

QUrl SipTutorialPage(bool international, bool appleCpu) {
  if (international) return MakerPage(true, "/disable-sip-on-mac.html");
  return MakerPage(false, appleCpu ? "/course/jcfl/computer/20210409/769.html" : "/course/jcfl/computer/20210412/774.html");
}

QUrl PhoneRecoveryPage(bool international) { return MakerPage(international, "/iphone.html"); }

QString OfficialSiteTitle(bool international) {
  const QUrl site(SiteAddress(international));
  // A setting without a scheme would parse as a path, and its host would be empty.
  return international ? site.host() : site.toString();
}

QUrl OfficialSite(bool international) { return QUrl(SiteAddress(international)); }
