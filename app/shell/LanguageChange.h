#pragma once

// After a language change, from whichever menu, everything that shows texts relabels itself:
// the small windows that are loaded, the main window, and every menu (the application menu and
// the home menu each register here).

#include <cstdint>
#include <functional>
#include <map>

#include "ShellServices.h"

class LanguageListeners {
 public:
  using Token = uint64_t;
  static LanguageListeners& shared();

  Token Add(std::function<void()> relabel);
  void Remove(Token token);
  // Runs every listener but the one of the token (0: all).
  void RelabelOthers(Token except) const;
  void RelabelAll() const { RelabelOthers(0); }

 private:
  std::map<Token, std::function<void()>> m_Listeners;
  Token m_Next = 1;
};

// The About, update-check, settings, kernel-extension guide and feedback windows, in this
// order, each only when its window is loaded (none is ever loaded by this).
void RelabelOpenSmallWindows(ShellServices& services);

// Mirrors the application's layouts for right-to-left languages (needs a running application).
void ApplyLayoutDirection(int64_t direction);

class NSLanguage;
// After the language is set: the layout direction and Qt's own windows' texts follow it.
void ApplyLanguageToQt(const NSLanguage& language);
