#include "LeftToRightRun.h"

#include "NSLanguage.h"

namespace {
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
}  // namespace

QString LeftToRightRun(const QString& text) {
  if (NSLanguage::shareInstance().Direction() != 1 || text.isEmpty()) return text;
  return QChar(kLeftToRightIsolate) + text + QChar(kPopDirectionalIsolate);
}
