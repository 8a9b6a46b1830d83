#include "XPCRuntime.h"

#include <unistd.h>

#include <filesystem>

#include "RuntimeFolder.h"

std::string xpcRuntimeDirectory(std::string& error) { return xpcRuntimeDirectory(error, XPCEnvironment::Current()); }

std::string xpcRuntimeDirectory(std::string& error, const XPCEnvironment& environment) {
  std::string path = environment.Get("MIRENDALE_RUNTIME_DIR");
  // Where the process's own files go while a device is read: the service it starts inherits the
  // environment and finds the same folder.
  if (path.empty()) path = foundation::RuntimeFolderFor(environment.Get("XDG_RUNTIME_DIR"), ::geteuid());
  if (!foundation::MakePrivateFolder(path, error)) return {};
  return path;
}

bool xpcIsValidServiceName(const std::string& serviceName) {
  if (serviceName.empty() || serviceName.front() == '.' || serviceName.back() == '.') return false;
  return serviceName.find('/') == std::string::npos && serviceName.find('\0') == std::string::npos;
}

std::string xpcServiceExecutable(const std::string& serviceName) {
  return xpcServiceExecutable(serviceName, XPCEnvironment::Current());
}

std::string xpcServiceExecutable(const std::string& serviceName, const XPCEnvironment& environment) {
  if (!xpcIsValidServiceName(serviceName)) return {};
  std::string name = serviceName.substr(serviceName.rfind('.') + 1);
  std::string folder = environment.Get("MIRENDALE_LIBEXEC_DIR");
  if (folder.empty()) {
    std::error_code failure;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) return {};
    folder = (self.parent_path() / ".." / "libexec").string();
  }
  return folder + "/" + name;
}
