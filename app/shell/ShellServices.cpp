#include "ShellServices.h"

ShellServices& ShellServices::shared() {
  static ShellServices services;
  return services;
}
