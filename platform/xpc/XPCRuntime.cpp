#include "XPCRuntime.h"

#include <unistd.h>

#include <filesystem>

#include "RuntimeFolder.h"

std::string xpcRuntimeDirectory(std::string& error) { return xpcRuntimeDirectory(error, XPCEnvironment::Current()); }

std::string xpcRuntimeDirectory(std::string& error, const XPCEnvironment& environment) {
  // A folder named here is made only inside a folder that is there: one that goes with the folder
  // it was named in (a test's) stays gone for a connection still being made after it.
  if (std::string named = environment.Get("MIRENDALE_RUNTIME_DIR"); !named.empty())
    return foundation::MakePrivateFolderInPlace(named, error) ? named : std::string();
  // Where the process's own files go while a device is read: the service it starts inherits the
  // environment and finds the same folder.
  std::string path = foundation::RuntimeFolderFor(environment.Get("XDG_RUNTIME_DIR"), ::geteuid());
  if (!foundation::MakePrivateFolder(path, error)) return {};
  return path;
}

bool xpcIsValidServiceName(const std::string& serviceName) {
  const size_t at = serviceName.find('@');
  const std::string name = serviceName.substr(0, at);
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  if (serviceName.find('/') != std::string::npos || serviceName.find('\0') != std::string::npos) return false;
  if (at == std::string::npos) return true;
  const std::string instance = serviceName.substr(at + 1);
  return !instance.empty() && instance.find_first_of(".@") == std::string::npos;
}

std::string xpcOwnServiceName(const std::string& serviceName) { return serviceName + "@" + std::to_string(::getpid()); }

std::string xpcServiceSocketPath(const std::string& folder, const std::string& serviceName) {
  return folder + "/" + serviceName + ".sock";
}

std::string xpcServiceExecutable(const std::string& serviceName) {
  return xpcServiceExecutable(serviceName, XPCEnvironment::Current());
}

std::string xpcServiceExecutable(const std::string& serviceName, const XPCEnvironment& environment) {
  if (!xpcIsValidServiceName(serviceName)) return {};
  const std::string bare = serviceName.substr(0, serviceName.find('@'));
  std::string name = bare.substr(bare.rfind('.') + 1);
  std::string folder = environment.Get("MIRENDALE_LIBEXEC_DIR");
  if (folder.empty()) {
    std::error_code failure;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) return {};
    folder = (self.parent_path() / ".." / "libexec").string();
  }
  return folder + "/" + name;
}
