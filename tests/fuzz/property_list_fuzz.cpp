// A property-list file read whole, as settings, Configuration.plist and the user's own lists are:
// the check of the bytes before libplist parses them, then libplist and the conversion of its tree.
// Whatever the bytes, the read ends in a value or in nothing, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  foundation::ParsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
