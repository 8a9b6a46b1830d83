#pragma once
// A runtime folder (XDG_RUNTIME_DIR) of the test program's own where the environment names none,
// removed as the program ends: without one, Qt, PulseAudio and GStreamer make folders of theirs
// under /tmp and leave them there.
#include <cstdlib>
#include <memory>

#include "../platform/foundation/TemporaryFolder.h"

class ProgramRuntimeFolder {
 public:
  ProgramRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
    m_Folder = std::make_unique<TemporaryFolder>();
    ::setenv("XDG_RUNTIME_DIR", m_Folder->path().c_str(), 1);
  }
  ~ProgramRuntimeFolder() {
    if (m_Folder) ::unsetenv("XDG_RUNTIME_DIR");
  }
  ProgramRuntimeFolder(const ProgramRuntimeFolder&) = delete;
  ProgramRuntimeFolder& operator=(const ProgramRuntimeFolder&) = delete;

 private:
  std::unique_ptr<TemporaryFolder> m_Folder;
};
