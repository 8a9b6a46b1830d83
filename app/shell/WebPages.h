#pragma once

// The maker's web pages. The two site addresses are settings of the "Configuration" resource
// ("InternationalSite", "DomesticSite"); the page paths belong to the application.

#include <QString>
#include <QUrl>

// The site of the edition, with its scheme ("" when the setting is missing).
QString SiteAddress(bool international);
// A page of the edition's site: the path, and the query when not empty.
QUrl MakerPage(bool international, const QString& path, const QString& query = QString());

// The pages the menus and small windows open.
QUrl HelpPage(bool international);
QUrl PrivacyPage(bool international);
QUrl SipTutorialPage(bool international, bool appleCpu);
QUrl PhoneRecoveryPage(bool international);
// The address named in the About window: the bare host in the international edition, the
// address with its scheme in the domestic one.
QString OfficialSiteTitle(bool international);
QUrl OfficialSite(bool international);
