/*
 * Holds the save's folder identity per thread; a scope swaps its value in and restores the
 * previous one when destroyed.
 */
#include "SaveFolder.h"

#include <utility>

namespace {

thread_local std::optional<SaveFolderIdentity> t_Folder;

}  // namespace

SaveFolderScope::SaveFolderScope(std::optional<SaveFolderIdentity> folder)
    : m_Before(std::exchange(t_Folder, folder)) {}

SaveFolderScope::~SaveFolderScope() { t_Folder = m_Before; }

const std::optional<SaveFolderIdentity>& CurrentSaveFolder() { return t_Folder; }
