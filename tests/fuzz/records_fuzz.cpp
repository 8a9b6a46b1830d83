// Found-file records and result batches as the application and the service read them back:
// hostile JSON texts must give records or nothing, never a crash.
#include <json/json.h>

#include <memory>
#include <string>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A record text sent back whole with a file request.
  (void)NSDeletedFileModel::JsonToObj(text).JsonData();
  (void)NSDeepScanFileModel::JsonToObj(text).JsonData();
  // A batch as the scan client takes it in.
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject()) {
    const Json::Value& list = root["FileList"];
    if (list.isArray()) {
      for (const Json::Value& element : list) {
        (void)NSDeletedFileModel::JsonToObj(element).JsonData();
        (void)NSDeepScanFileModel::JsonToObj(element).JsonData();
      }
    }
  }
  return 0;
}
