/*
 * Builds a checkable submenu from one fixed table of languages. The constructor turns each row
 * into an action and files it in m_Items under its id, and that map is what the lookup, tick and
 * title methods work on. Clicking an action passes its id to the callback but does not move the
 * tick to that entry alone, so the owner calls Tick once the language is settled.
 */
#include "LanguageMenu.h"

const std::vector<LanguageMenuEntry>& LanguageMenuEntries() {
  static const std::vector<LanguageMenuEntry> kEntries = {
      {kLanguageFollowSystem, "MenuSys", nullptr},
      {0, "MenuGB", "U.S.English"},
      // Spelt as the language names itself.
      {5, "MenuDE", "Deutsch"},
      {6, "MenuRU", "русский"},
      {3, "MenuJP", "日本語"},
      {4, "MenuKR", "한국어"},
      {1, "MenuCN", "中文简体"},
      {2, "MenuHK", "正體中文"},
      {7, "MenuEG", "العربية"},
      {8, "MenuPT", "Português"},
      {9, "MenuES", "Español"},
      {10, "MenuFR", "Français"},
      {11, "MenuID", "bahasa Indonesia"},
      {13, "MenuEL", "Ελληνικά"},
      {14, "MenuCS", "Čeština"},
      {15, "MenuDA", "Dansk"},
      {16, "MenuHU", "Magyar nyelv"},
      {17, "MenuHE", "עברית"},
      {18, "MenuIT", "Italiano"},
      {19, "MenuRO", "Română"},
      {20, "MenuNL", "Nederlands"},
      {21, "MenuPL", "Polski"},
      {22, "MenuSV", "Svenska"},
      {23, "MenuTR", "Türkçe"}};
  return kEntries;
}

// An id without a row, such as 12, runs through the loop and gives kLanguageFollowSystem, so the
// result is a key that m_Items holds.
LanguageId TickedLanguageEntry(LanguageId language) {
  for (const auto& entry : LanguageMenuEntries()) {
    if (entry.id == language) return language;
  }
  return kLanguageFollowSystem;
}

LanguageMenu::LanguageMenu(QWidget* parent, std::function<void(LanguageId)> pick) : m_Menu(new QMenu(parent)) {
  StyleMenu(m_Menu);
  for (const auto& entry : LanguageMenuEntries()) {
    // The row with a null title stays blank until Retitle is called.
    QAction* action = m_Menu->addAction(entry.title != nullptr ? QString::fromUtf8(entry.title) : QString());
    action->setObjectName(entry.name);
    action->setCheckable(true);
    const LanguageId id = entry.id;
    QObject::connect(action, &QAction::triggered, m_Menu, [pick, id] { pick(id); });
    m_Items[id] = action;
  }
}

QAction* LanguageMenu::item(LanguageId id) const {
  const auto found = m_Items.find(id);
  return found == m_Items.end() ? nullptr : found->second;
}

void LanguageMenu::Tick(LanguageId language) {
  // The actions form no exclusive group, so the old tick has to be cleared by hand. setChecked
  // does not emit triggered, so ticking here never calls pick.
  for (const auto& [id, action] : m_Items) action->setChecked(false);
  m_Items.at(TickedLanguageEntry(language))->setChecked(true);
}

void LanguageMenu::Retitle(const QString& followSystem) {
  m_Items.at(kLanguageFollowSystem)->setText(followSystem);
}

void StyleMenu(QMenu* menu) {
  menu->setStyleSheet(
      "QMenu { background: white; border: 1px solid #d5dde5; padding: 5px 0; }"
      "QMenu::item { padding: 6px 28px 6px 12px; color: #222; background: transparent; }"
      "QMenu::item:selected { background: #e6f1fe; color: #0889fa; }"
      "QMenu::item:disabled { color: #aaa; }"
      "QMenu::icon { padding-left: 10px; }"
      "QMenu::separator { height: 1px; background: #e6ebf0; margin: 5px 10px; }"
      "QMenu::indicator { width: 14px; height: 14px; padding-left: 6px; }");
}
