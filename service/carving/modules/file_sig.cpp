// Custom signatures: one signature per line of "filesig.conf" in the working directory.

#include "AtomicFile.h"
#include "CustomSignatureParser.h"
#include "FormatModule.h"
#include "CFormatIndex.h"

#include <cstring>
#include <optional>
#include <string>

namespace {
// Upper limit passed to the read of the signature file, 100 MiB.
constexpr size_t kLargestSignatureFile = 104857600;

// Tries the stored signatures in list order and stops at the first match. As the list is newest
// first, a later line of the file wins over an earlier one.
int header_check_sig(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!file_recovery_new->scratch) return 0;
  for (const custom_signature& sig : file_recovery_new->scratch->custom_signature_list) {
    // Subtracting after the offset test avoids the overflow that offset plus size could cause.
    if (sig.offset > buffer_size || sig.bytes.size() > buffer_size - sig.offset) continue;
    if (std::memcmp(buffer + sig.offset, sig.bytes.data(), sig.bytes.size()) != 0) continue;
    reset_file_recovery(file_recovery_new);
    // Points into the list entry, so the list must stay unchanged while this extension is in use.
    file_recovery_new->extension = sig.extension.c_str();
    return 1;
  }
  return 0;
}

void register_header_check_sig(file_stats_entry* stats) {
  file_module_scratch& scratch = stats->index->Scratch();
  // Emptied before the read, so a missing file leaves no signatures from an earlier registration.
  scratch.custom_signature_list.clear();
  const std::optional<std::string> text = foundation::ReadWholeFile("filesig.conf", kLargestSignatureFile);
  if (!text) return;
  for (custom_signature& sig : ParseCustomSignatures(text->data(), text->size())) {
    // Bytes beyond what a header check can see would never match.
    if (sig.offset > kHeaderCheckBytes || sig.bytes.size() > kHeaderCheckBytes - sig.offset) continue;
    // Inserting at the front turns the file order round.
    scratch.custom_signature_list.insert(scratch.custom_signature_list.begin(), std::move(sig));
  }
  // Registered in file order; the list keeps the newest first.
  for (auto it = scratch.custom_signature_list.rbegin(); it != scratch.custom_signature_list.rend(); ++it)
    register_header_check(it->offset, it->bytes.data(), static_cast<unsigned int>(it->bytes.size()), header_check_sig,
                          stats);
}
}  // namespace

extern const file_hint file_hint_sig;
const file_hint file_hint_sig = {"custom", "Own custom signatures", 2147483647, register_header_check_sig};
