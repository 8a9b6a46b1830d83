#pragma once
// What the kernel-extension client needs of its process: its user defaults,
// the desktop user's home and the resource folder. Tests give their own.

#include <memory>
#include <string>

class KextHost {
 public:
  virtual ~KextHost() = default;
  virtual bool objectExists(const std::string& key) = 0;
  virtual bool boolForKey(const std::string& key) = 0;
  virtual void setBool(const std::string& key, bool value) = 0;
  // A default for a missing key: held at once, stored with the next change of the defaults.
  virtual void setBoolWithNextChange(const std::string& key, bool value) = 0;
  virtual std::string DesktopUserHome() = 0;
  virtual std::string ResourceDir() = 0;
  // Makes a folder and its missing parents, handing what it makes to the desktop user.
  virtual bool CreateUserFolder(const std::string& path) = 0;
};

// The process's own: standard user defaults and paths.
std::shared_ptr<KextHost> MakeProcessKextHost();
