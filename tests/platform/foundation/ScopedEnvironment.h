#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QtGlobal>
#endif

// A change of the environment a test makes while threads of the process may read it. Qt reads it
// under a lock of its own, so a test built with Qt changes it under that lock too. A thread that
// reads it without one (libfuse's, as it starts a worker) must not run meanwhile: set what such a
// test needs before it starts that thread.
inline void SetTestEnvironment(const char* name, const char* value) {
#ifdef QT_CORE_LIB
  qputenv(name, QByteArray(value));
#else
  ::setenv(name, value, 1);
#endif
}

inline void ClearTestEnvironment(const char* name) {
#ifdef QT_CORE_LIB
  qunsetenv(name);
#else
  ::unsetenv(name);
#endif
}

// Sets or clears environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_Saved) {
      if (value) {
        SetTestEnvironment(name.c_str(), value->c_str());
      } else {
        ClearTestEnvironment(name.c_str());
      }
    }
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!m_Saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      SetTestEnvironment(name.c_str(), value->c_str());
    } else {
      ClearTestEnvironment(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> m_Saved;
};
