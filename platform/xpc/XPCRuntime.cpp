#include "XPCRuntime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool ensurePrivateDirectory(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    error = "cannot inspect " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    error = path + " belongs to another user";
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    error = path + " is open to other users";
    return false;
  }
  return true;
}

}  // namespace

std::string xpcRuntimeDirectory(std::string& error) { return xpcRuntimeDirectory(error, XPCEnvironment::Current()); }

std::string xpcRuntimeDirectory(std::string& error, const XPCEnvironment& environment) {
  std::string path = environment.Get("MIRENDALE_RUNTIME_DIR");
  if (path.empty()) {
    std::string xdg = environment.Get("XDG_RUNTIME_DIR");
    path = xdg.empty() ? "/tmp/mirendale-" + std::to_string(::geteuid()) : xdg + "/mirendale";
  }
  if (!ensurePrivateDirectory(path, error)) return {};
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
