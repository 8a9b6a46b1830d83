#pragma once

// Server addresses, keys and secrets of the online services. None of them is written in the
// code: each is an entry of the "Configuration" resource, and a user default of the same name
// overrides it (so a deployment can point at its own servers). Addresses carry their scheme.

#include <string>

namespace foundation {
class NSUserDefaults;
}

struct OnlineSettings {
  // Statistics servers (install, activity, crash counts and crash-file upload).
  std::string StatisticsServer;
  std::string InternationalStatisticsServer;
  // Public key of the crash-file upload form, 13 characters.
  std::string UploadPublicKey;
  // Event server of the usage and error reporter, and its sender's application id.
  std::string EventServer;
  int32_t EventAppId = 0;
  // 16-character key of the reporter's payload encoding.
  std::string PayloadKey;
  // Feedback API server and the 32-character secret of its token.
  std::string FeedbackServer;
  std::string FeedbackSecret;
  // Update servers.
  std::string UpdateServer;
  std::string InternationalUpdateServer;
  // Download servers of the companion application, and where installed applications live.
  std::string DownloadServer;
  std::string InternationalDownloadServer;
  std::string ApplicationsFolder;

  // The statistics, update and download server of an edition.
  const std::string& StatisticsServerFor(bool international) const {
    return international ? InternationalStatisticsServer : StatisticsServer;
  }
  const std::string& UpdateServerFor(bool international) const {
    return international ? InternationalUpdateServer : UpdateServer;
  }
  const std::string& DownloadServerFor(bool international) const {
    return international ? InternationalDownloadServer : DownloadServer;
  }

  // The entries of a "Configuration" property list, each overridden by the user default of the
  // same name when the defaults are given and hold it.
  static OnlineSettings Read(const std::string& configurationPlist, const foundation::NSUserDefaults* defaults);
  // The application's resource and its own user defaults, read once.
  static const OnlineSettings& shared();
};
