/*
 * Lists the file handlers the scan engine can load, pairing names with a function that builds a
 * new handler on each call. The engine walks the rows in order, creates each handler and keeps
 * those whose type is wanted. Only the last row's function looks at the context.
 */
#include "FileSupportTable.h"

#include "CFile7zSupport.h"
#include "CFileAmrSupport.h"
#include "CFileBmpSupport.h"
#include "CFileCADSupport.h"
#include "CFileCabSupport.h"
#include "CFileCameraSupport.h"
#include "CFileExeSupport.h"
#include "CFileGZipSupport.h"
#include "CFileGifSupport.h"
#include "CFileICOSupport.h"
#include "CFileISOSupport.h"
#include "CFileJpgSupport.h"
#include "CFileMP3Support.h"
#include "CFileMovSupport.h"
#include "CFileOGGSupport.h"
#include "CFileOfficeSupport.h"
#include "CFileOtherSupport.h"
#include "CFileOutlookSupport.h"
#include "CFilePDFSupport.h"
#include "CFilePngSupport.h"
#include "CFilePsdSupport.h"
#include "CFileRarSupport.h"
#include "CFileRiffSupport.h"
#include "CFileSqlSupport.h"
#include "CFileSwfSupport.h"
#include "CFileTextSupport.h"
#include "CFileZipSupport.h"

namespace {
// Gives each handler class a plain function with the signature create expects, so a row needs no
// captured state.
template <class Handler>
std::unique_ptr<CFileSupport> Make(const FileSupportContext&) {
  return std::make_unique<Handler>();
}

// An empty list goes to the default constructor, not on as an empty span, so that it means the
// catalogue's modules and not none.
std::unique_ptr<CFileSupport> MakeOther(const FileSupportContext& context) {
  if (context.formatModules.empty()) return std::make_unique<CFileOtherSupport>();
  return std::make_unique<CFileOtherSupport>(context.formatModules);
}

// Row order matters: handlers are numbered as they are loaded, and when the signature tree finds
// no match the lowest number whose own test accepts the probe wins. With only PNG and JPG wanted
// they become 0 and 1. CFileOtherSupport stands last so that the others are asked first.
const FileSupportEntry kTable[] = {
    {"CFileCabSupport", "FILE_TYPE_CAB", Make<CFileCabSupport>},
    {"CFilePngSupport", "FILE_TYPE_PNG", Make<CFilePngSupport>},
    {"CFileISOSupport", "FILE_TYPE_ISO", Make<CFileISOSupport>},
    {"CFileJpgSupport", "FILE_TYPE_JPG", Make<CFileJpgSupport>},
    {"CFileAmrSupport", "FILE_TYPE_AMR", Make<CFileAmrSupport>},
    {"CFileCADSupport", "FILE_TYPE_CAD", Make<CFileCADSupport>},
    {"CFileRarSupport", "FILE_TYPE_RAR", Make<CFileRarSupport>},
    {"CFileZipSupport", "FILE_TYPE_ZIP", Make<CFileZipSupport>},
    {"CFileBmpSupport", "FILE_TYPE_BMP", Make<CFileBmpSupport>},
    {"CFileGZipSupport", "FILE_TYPE_GZIP", Make<CFileGZipSupport>},
    {"CFile7zSupport", "FILE_TYPE_7Z", Make<CFile7zSupport>},
    {"CFileMP3Support", "FILE_TYPE_MP3", Make<CFileMP3Support>},
    {"CFileMovSupport", "FILE_TYPE_MOV", Make<CFileMovSupport>},
    {"CFilePsdSupport", "FILE_TYPE_PSD", Make<CFilePsdSupport>},
    {"CFileGifSupport", "FILE_TYPE_GIF", Make<CFileGifSupport>},
    {"CFileSwfSupport", "FILE_TYPE_SWF6", Make<CFileSwfSupport>},
    {"CFileCameraSupport", "FILE_TYPE_CAMERA", Make<CFileCameraSupport>},
    {"CFileICOSupport", "FILE_TYPE_ICON", Make<CFileICOSupport>},
    {"CFileSqlSupport", "FILE_TYPE_SQLite", Make<CFileSqlSupport>},
    {"CFileRiffSupport", "FILE_TYPE_RIFF", Make<CFileRiffSupport>},
    {"CFileOGGSupport", "FILE_TYPE_OGG", Make<CFileOGGSupport>},
    {"CFileOutlookSupport", "FILE_TYPE_OUTLOOK", Make<CFileOutlookSupport>},
    {"CFilePDFSupport", "FILE_TYPE_PDF", Make<CFilePDFSupport>},
    {"CFileExeSupport", "FILE_TYPE_PE", Make<CFileExeSupport>},
    {"CFileOfficeSupport", "FILE_TYPE_OFFICE", Make<CFileOfficeSupport>},
    {"CFileTextSupport", "FILE_TYPE_TEXT", Make<CFileTextSupport>},
    {"CFileOtherSupport", "FILE_TYPE_COMMON", MakeOther},
};
}  // namespace

// The span views a static array, so callers may keep it for the whole run.
std::span<const FileSupportEntry> FileSupportTable() { return kTable; }
