#include "LibraryCaches.h"

#include <QCoreApplication>

#include "RuntimeFolder.h"

void KeepLibraryCachesInRuntimeFolder() {
  // The process's own runtime folder: as root acting for a user, root's rather than the user's,
  // where the user could have planted a link for root to write through.
  const std::string runtime = foundation::RuntimeFolder();
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY_1_0"))
    qputenv("GST_REGISTRY_1_0", QByteArray::fromStdString(runtime + "/gstreamer-registry.bin"));
  if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR"))
    qputenv("MESA_SHADER_CACHE_DIR", QByteArray::fromStdString(runtime + "/mesa-shader-cache"));
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}
