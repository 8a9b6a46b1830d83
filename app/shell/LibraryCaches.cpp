#include "LibraryCaches.h"

#include <QCoreApplication>

#include "NSVirtualDiskManage.h"

void KeepLibraryCachesInRuntimeFolder() {
  const std::string runtime = ApplicationRuntimeFolder();
  if (qEnvironmentVariableIsEmpty("GST_REGISTRY_1_0"))
    qputenv("GST_REGISTRY_1_0", QByteArray::fromStdString(runtime + "/gstreamer-registry.bin"));
  if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR"))
    qputenv("MESA_SHADER_CACHE_DIR", QByteArray::fromStdString(runtime + "/mesa-shader-cache"));
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}
