#include "FileSupportTable.h"

#include "CFileBmpSupport.h"
#include "CFileGifSupport.h"
#include "CFileICOSupport.h"
#include "CFileJpgSupport.h"
#include "CFileOtherSupport.h"
#include "CFilePngSupport.h"
#include "CFilePsdSupport.h"
#include "CFileTextSupport.h"

namespace {
template <class Handler>
std::unique_ptr<CFileSupport> Make(const FileSupportContext&) {
  return std::make_unique<Handler>();
}

std::unique_ptr<CFileSupport> MakeOther(const FileSupportContext& context) {
  if (context.formatModules.empty()) return std::make_unique<CFileOtherSupport>();
  return std::make_unique<CFileOtherSupport>(context.formatModules);
}

const FileSupportEntry kTable[] = {
    {"CFileCabSupport", "FILE_TYPE_CAB", nullptr},
    {"CFilePngSupport", "FILE_TYPE_PNG", Make<CFilePngSupport>},
    {"CFileISOSupport", "FILE_TYPE_ISO", nullptr},
    {"CFileJpgSupport", "FILE_TYPE_JPG", Make<CFileJpgSupport>},
    {"CFileAmrSupport", "FILE_TYPE_AMR", nullptr},
    {"CFileCADSupport", "FILE_TYPE_CAD", nullptr},
    {"CFileRarSupport", "FILE_TYPE_RAR", nullptr},
    {"CFileZipSupport", "FILE_TYPE_ZIP", nullptr},
    {"CFileBmpSupport", "FILE_TYPE_BMP", Make<CFileBmpSupport>},
    {"CFileGZipSupport", "FILE_TYPE_GZIP", nullptr},
    {"CFile7zSupport", "FILE_TYPE_7Z", nullptr},
    {"CFileMP3Support", "FILE_TYPE_MP3", nullptr},
    {"CFileMovSupport", "FILE_TYPE_MOV", nullptr},
    {"CFilePsdSupport", "FILE_TYPE_PSD", Make<CFilePsdSupport>},
    {"CFileGifSupport", "FILE_TYPE_GIF", Make<CFileGifSupport>},
    {"CFileSwfSupport", "FILE_TYPE_SWF6", nullptr},
    {"CFileCameraSupport", "FILE_TYPE_CAMERA", nullptr},
    {"CFileICOSupport", "FILE_TYPE_ICON", Make<CFileICOSupport>},
    {"CFileSqlSupport", "FILE_TYPE_SQLite", nullptr},
    {"CFileRiffSupport", "FILE_TYPE_RIFF", nullptr},
    {"CFileOGGSupport", "FILE_TYPE_OGG", nullptr},
    {"CFileOutlookSupport", "FILE_TYPE_OUTLOOK", nullptr},
    {"CFilePDFSupport", "FILE_TYPE_PDF", nullptr},
    {"CFileExeSupport", "FILE_TYPE_PE", nullptr},
    {"CFileOfficeSupport", "FILE_TYPE_OFFICE", nullptr},
    {"CFileTextSupport", "FILE_TYPE_TEXT", Make<CFileTextSupport>},
    {"CFileOtherSupport", "FILE_TYPE_COMMON", MakeOther},
};
}  // namespace

std::span<const FileSupportEntry> FileSupportTable() { return kTable; }
