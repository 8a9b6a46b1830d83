/*
 * Holds the save's user per thread; a scope moves its value in and moves the previous one back
 * when destroyed.
 */
#include "SaveOwner.h"

#include <utility>

namespace {

thread_local std::optional<foundation::FileUser> t_Owner;

}  // namespace

SaveOwnerScope::SaveOwnerScope(std::optional<foundation::FileUser> owner)
    : m_Before(std::exchange(t_Owner, std::move(owner))) {}

SaveOwnerScope::~SaveOwnerScope() { t_Owner = std::move(m_Before); }

const std::optional<foundation::FileUser>& CurrentSaveOwner() { return t_Owner; }
