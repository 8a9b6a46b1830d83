/*
 * Carries a language change to what is already open: registered callbacks run again, loaded small
 * windows update their texts, and Qt receives the layout direction and its translations. The
 * callbacks sit in one process-wide registry under tokens, which callers keep to unregister or to
 * leave themselves out of a round.
 */
#include "LanguageChange.h"

#include "ProcessWide.h"

#include <QApplication>
#include <vector>

#include "NSKextWindow.h"
#include "NSLanguage.h"
#include "NSSetWindow.h"
#include "QtTranslations.h"
#include "NSWindowsAbout.h"

LanguageListeners& LanguageListeners::shared() {
  static ProcessWide<LanguageListeners> shared;
  return shared.Get([] { return std::make_unique<LanguageListeners>(); });
}

LanguageListeners::Token LanguageListeners::Add(std::function<void()> relabel) {
  // Counting starts at 1, so 0 names no listener and can stand for no exception.
  const Token token = m_Next++;
  m_Listeners.emplace(token, std::move(relabel));
  return token;
}

void LanguageListeners::Remove(Token token) { m_Listeners.erase(token); }

void LanguageListeners::RelabelOthers(Token except) const {
  // A listener may add or remove listeners while relabelling.
  std::vector<std::function<void()>> listeners;
  for (const auto& [token, relabel] : m_Listeners) {
    if (token != except) listeners.push_back(relabel);
  }
  // Runs from the copy, so a listener removed by an earlier one in this round is still called, and
  // one added waits for the next round.
  for (const auto& relabel : listeners) relabel();
}

void RelabelOpenSmallWindows(ShellServices& services) {
  if (auto* about = NSWindowsAbout::sharedIfCreated(); about != nullptr && about->isWindowLoaded()) {
    about->UpdateLanguage();
  }
  if (services.checkUpdateWindow && services.checkUpdateWindow->isWindowLoaded()) {
    services.checkUpdateWindow->UpdateLanguage();
  }
  if (auto* settings = NSSetWindow::sharedIfCreated(); settings != nullptr && settings->isWindowLoaded()) {
    settings->UpdateLanguage();
  }
  if (auto* kext = NSKextWindow::sharedIfCreated(); kext != nullptr && kext->isWindowLoaded()) kext->UpdateLanguage();
  if (services.feedbackWindow && services.feedbackWindow->isWindowLoaded()) services.feedbackWindow->UpdateLanguage();
}

void ApplyLayoutDirection(int64_t direction) {
  if (qApp == nullptr) return;
  // Any value other than 1 gives left to right.
  QApplication::setLayoutDirection(direction == 1 ? Qt::RightToLeft : Qt::LeftToRight);
}

void ApplyLanguageToQt(const NSLanguage& language) {
  ApplyLayoutDirection(language.Direction());
  InstallQtTranslations(ResolvedLanguageCode(language.Language(), language.SysLanguage()));
}
