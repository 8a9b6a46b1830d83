// Found-file records and result batches as the application and the service read them back:
// hostile JSON texts must give records or nothing, never a crash.
#include <json/value.h>

#include <string>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "ResultBatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A record text sent back whole with a file request.
  (void)NSDeletedFileModel::JsonToObj(text).JsonData();
  (void)NSDeepScanFileModel::JsonToObj(text).JsonData();
  // A batch as the scan client takes it in.
  ForEachBatchRecord(text, [](const Json::Value& element) {
    (void)NSDeletedFileModel::JsonToObj(element).JsonData();
    (void)NSDeepScanFileModel::JsonToObj(element).JsonData();
  });
  return 0;
}
