#pragma once

// The language submenu that the application menu and the home menu share: "follow the system"
// first, then every language under its own name, each ticked when it is the current one.

#include <QAction>
#include <QMenu>
#include <functional>
#include <map>
#include <vector>

#include "NSLanguage.h"

struct LanguageMenuEntry {
  LanguageId id;
  // The item's name (MenuSys, MenuGB, ...).
  const char* name;
  // The fixed title in its own language; null for the entry whose title is looked up.
  const char* title;
};

// MenuSys first, then the 23 languages in menu order.
const std::vector<LanguageMenuEntry>& LanguageMenuEntries();
// The entry that carries the tick for a language: its own, or MenuSys (10001) for ids without one.
LanguageId TickedLanguageEntry(LanguageId language);

class LanguageMenu {
 public:
  // Builds the submenu; picking an entry calls `pick` with its id.
  LanguageMenu(QWidget* parent, std::function<void(LanguageId)> pick);

  QMenu* menu() const { return m_Menu; }
  QAction* item(LanguageId id) const;
  // Unticks every entry, then ticks the entry of the language.
  void Tick(LanguageId language);
  // The "follow the system" entry in the current language (the other names are fixed).
  void Retitle(const QString& followSystem);

 private:
  QMenu* m_Menu;
  std::map<LanguageId, QAction*> m_Items;
};

// The look of the application's menus.
void StyleMenu(QMenu* menu);
