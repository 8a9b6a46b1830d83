/*
 * Keeps one registry in a function-local static, built by a factory.
 */
#include "ShellServices.h"

#include "ProcessWide.h"

ShellServices& ShellServices::shared() {
  static ProcessWide<ShellServices> shared;
  return shared.Get([] { return std::make_unique<ShellServices>(); });
}
