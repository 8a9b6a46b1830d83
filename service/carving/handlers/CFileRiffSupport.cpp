#include "CFileRiffSupport.h"

#include "CFileBytes.h"

#include <cstring>

namespace {
const uint8_t kRiffSign[] = {'R', 'I', 'F', 'F'};
constexpr uint64_t kSmallestRiff = 13;

struct Form {
  const char* type;  // compared over its own length
  const char* ext;
};

const Form kForms[] = {{"CDDA", "cda"}, {"CDR", "cdr"},      {"RMP3", "wav"}, {"WAVE", "wav"},
                       {"RMID", "mid"}, {"IDF LIST", "idf"}, {"AGNX", "agn"}, {"MDLX", "mdl"},
                       {"QLCM", "qcp"}, {"WEBP", "webp"},    {"ACON", "ani"}, {"AVI ", "avi"}};

bool IsCapital(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// The form type of a RIFF block: three capitals, then a capital, a digit or a space.
bool IsFormType(const uint8_t* form) {
  const uint8_t last = form[3];
  return IsCapital(form[0]) && IsCapital(form[1]) && IsCapital(form[2]) &&
         (IsCapital(last) || (last >= '0' && last <= '9') || last == ' ');
}
}  // namespace

CFileRiffSupport::CFileRiffSupport() : CTableFileSupport("FILE_TYPE_RIFF", kRiffSign, sizeof kRiffSign) {}

bool CFileRiffSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[16];
  file.Copy(0, head, sizeof head);
  if (!IsFormType(head + 8)) return false;
  bool hasExt = false;
  for (const Form& form : kForms) {
    if (std::memcmp(head + 8, form.type, std::strlen(form.type)) == 0) {
      SetExt(info, form.ext);
      hasExt = true;
      break;
    }
  }

  // RIFF blocks back to back (an AVI with its extension blocks); each moves the walk on by 8 or more.
  uint64_t total = 0;
  for (;;) {
    uint64_t length = 0;
    if (std::memcmp(head + 8, "NUND", 4) == 0) {
      SetExt(info, "cpr");
      hasExt = true;
      length = static_cast<uint64_t>(file.Be32(total + 4)) + 12;
    } else {
      length = file.Le32(total + 4);
    }
    total += length + 8;
    if (!file.OnDevice(total, 12)) break;
    file.Copy(total, head, sizeof head);
    if (std::memcmp(head, kRiffSign, sizeof kRiffSign) != 0 || !IsFormType(head + 8)) break;
  }
  if (total < kSmallestRiff || !hasExt) return false;
  info->llFileSize = total;
  info->bValid = 1;
  info->bFlags |= FLAG_SIZE | FLAG_VALID;
  return true;
}
