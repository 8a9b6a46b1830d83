#pragma once

#include "CFileSupport.h"
#include "FormatModule.h"

#include <memory>
#include <span>

struct FileSupportContext {
  std::span<const file_hint* const> formatModules;  // the catalogue's when empty
};

// One row of the handler table, in the engine's load order.
struct FileSupportEntry {
  const char* className;
  const char* typeId;
  // Null when the handler is not part of this build: the engine does not offer it.
  std::unique_ptr<CFileSupport> (*create)(const FileSupportContext& context);
};

std::span<const FileSupportEntry> FileSupportTable();
