#pragma once
// A runtime folder (XDG_RUNTIME_DIR) of the test program's own where the environment names none,
// removed as the program ends: without one, Qt, PulseAudio and GStreamer make folders of theirs
// under /tmp and leave them there.
#include <cstdlib>
#include <memory>

#include "../platform/foundation/ScopedEnvironment.h"
#include "../platform/foundation/TemporaryFolder.h"

class ProgramRuntimeFolder {
 public:
  ProgramRuntimeFolder() {
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
    m_Folder = std::make_unique<TemporaryFolder>();
    m_Environment.set("XDG_RUNTIME_DIR", m_Folder->path());
  }
  ProgramRuntimeFolder(const ProgramRuntimeFolder&) = delete;
  ProgramRuntimeFolder& operator=(const ProgramRuntimeFolder&) = delete;

 private:
  // Declared first so that the folder goes only after the environment no longer names it.
  std::unique_ptr<TemporaryFolder> m_Folder;
  ScopedEnvironment m_Environment;
};
