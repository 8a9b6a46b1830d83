#include "FormatModuleList.h"

extern const file_hint file_hint_sig;
extern const file_hint file_hint_txt;
extern const file_hint file_hint_xml;

namespace {
// Catalogue modules join this list at their place in the catalogue order when they are built;
// a module that is not part of this build is not registered.
const file_hint* const kModules[] = {
    &file_hint_sig,
    &file_hint_txt,
    &file_hint_xml,
};
}  // namespace

std::span<const file_hint* const> list_file_enable() { return kModules; }
