#include "ResultBatch.h"

std::string BuildResultBatch(const std::vector<std::string>& recordTexts) {
  size_t length = 15;
  for (const auto& text : recordTexts) length += text.size() + 1;
  std::string out;
  out.reserve(length);
  out += "{\"FileList\":[";
  for (size_t i = 0; i < recordTexts.size(); ++i) {
    if (i > 0) out += ',';
    out += recordTexts[i];
  }
  out += "]}";
  return out;
}
