/*
 * Backs the KextHost interface with the process's own settings store and standard folders; the
 * object holds no state, and each call is passed straight on to foundation.
 */
#include "KextHost.h"

#include "StandardPaths.h"
#include "UserDefaults.h"

namespace {

class ProcessKextHost final : public KextHost {
 public:
  bool objectExists(const std::string& key) override { return Defaults().objectExists(key); }
  bool boolForKey(const std::string& key) override { return Defaults().boolForKey(key); }
  void setBool(const std::string& key, bool value) override { Defaults().setBool(key, value); }
  void setBoolWithNextChange(const std::string& key, bool value) override {
    Defaults().setBoolWithNextChange(key, value);
  }
  std::string DesktopUserHome() override { return foundation::DesktopUserHome(); }
  std::string ResourceDir() override { return foundation::ResourceDir(); }
  bool CreateUserFolder(const std::string& path) override { return foundation::CreateFolderForDesktopUser(path); }

 private:
  // Looked up at each call rather than kept in a member, so making a host does not itself touch
  // the settings.
  static foundation::NSUserDefaults& Defaults() { return foundation::NSUserDefaults::standardUserDefaults(); }
};

}  // namespace

std::shared_ptr<KextHost> MakeProcessKextHost() { return std::make_shared<ProcessKextHost>(); }
