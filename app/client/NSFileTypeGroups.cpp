#include "NSFileTypeGroups.h"

#include <unordered_map>

namespace file_type_groups {
namespace {

std::vector<std::string> Dotted(std::initializer_list<const char*> names) {
  std::vector<std::string> list;
  list.reserve(names.size());
  for (const char* name : names) list.push_back(std::string(".") + name);
  return list;
}

const std::array<std::vector<std::string>, 5>& Lists() {
  static const std::array<std::vector<std::string>, 5> lists = {
      Dotted({"ai",  "abr", "ani", "arw", "bmp", "cdr", "cr2", "crw", "dcd", "dgn",  "dng",  "dxf", "emf",
              "exb", "gif", "gjd", "gsp", "icc", "ico", "jnb", "jpeg", "jpg", "max", "mb",   "nef",  "oci",
              "orf", "pcb", "pef", "png", "psd", "psp", "pzf", "qcd", "qpt", "qxp", "raw",  "sdr",  "sdt",
              "sr2", "tcw", "tif", "tpf", "vfb", "wmf", "x3f", "dcr", "wdp", "rw2", "icns", "tiff", "ps",
              "eps", "ppm", "pic", "pgm", "hdr", "tga", "webp", "heic", "heif"}),
      Dotted({"chm",  "xps",  "xlsx", "xls", "wps", "wpd", "vsd",  "shw",     "rtf",   "rpt",  "qpw", "dwg", "pub",
              "pptx", "ppt",  "pps",  "pdf", "p65", "one", "odt",  "ods",     "odp",   "odg",  "odf", "odb", "mpp",
              "hlp",  "et",   "dps",  "docx", "doc", "htm", "html", "url",    "xml",   "txt",  "nib", "m",   "h",
              "java", "php",  "css",  "sh",  "plist", "xsl", "ini", "key",    "numbers", "pages", "swift", "c", "com",
              "cs",   "cpp",  "cc",   "sketch", "log", "js", "map", "json",   "dotx",  "py",   "rb",  "pl",  "hpp",
              "hxx",  "csh",  "mm",   "md",  "inl", "patch", "cxx", "xlt",    "xltx",  "csv",  "mk",  "iig", "pch"}),
      Dotted({"ace", "7z",  "ain", "arj", "arx", "sit", "apk", "webarchive", "bag", "bix", "b58", "bz2", "bh",
              "bli", "cpio", "cru", "chz", "z",  "deb", "sqz", "gz",  "ha",  "hap", "hpk", "hyp", "cab", "jam",
              "jar", "jrc", "lzh", "lim", "lza", "lzo", "lzx", "mht", "pll", "qfc", "q",   "ark", "arc", "rar",
              "sbc", "tar", "ufa", "uha", "uc2", "ue2", "ice", "wra", "imp", "yc",  "ybs", "zip", "zoo", "zz",
              "ipa", "xz",  "tgz", "exe", "pkg", "pak", "bin", "dmg"}),
      Dotted({"wma", "wav", "s48", "ram", "ra", "ogg", "mpa",  "mp3", "mmf",  "mid", "m4r", "m4p",
              "m4a", "cda", "au",  "ape", "amr", "aiff", "aif", "afc", "aac", "3gpp", "caf", "flac"}),
      Dotted({"wtv", "wrf", "wmv", "webm", "vob", "swi", "swf", "rmvb", "rm", "mxf", "mts", "mpg", "mpeg", "mp4", "mov",
              "mkv", "mka", "m4v", "flv", "fla", "f4v", "dv", "dif", "dat", "avi", "asf", "3gp", "3g2", "ts", "m2t",
              "m2ts"}),
  };
  return lists;
}

// Built once: a record's extension is looked up for every record of a scan.
const std::unordered_map<std::string_view, int>& SuffixIndex() {
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> made;
    for (int group = 0; group < 5; ++group)
      for (const std::string& suffix : Lists()[group]) made.emplace(suffix, group);
    return made;
  }();
  return index;
}

}  // namespace

std::optional<int> ListedGroupIndex(std::string_view groupName) {
  for (int group = 0; group < 5; ++group)
    if (groupName == kGroupNames[group]) return group;
  return std::nullopt;
}

const std::vector<std::string>& ExtensionList(int group) { return Lists().at(group); }

std::optional<int> GroupOfSuffix(std::string_view suffix) {
  auto found = SuffixIndex().find(suffix);
  if (found == SuffixIndex().end()) return std::nullopt;
  return found->second;
}

const std::vector<std::string>& IdentifierRow(std::string_view groupName) {
  static const std::array<std::vector<std::string>, 6> rows = {
      std::vector<std::string>{"FILE_TYPE_PNG", "FILE_TYPE_GIF", "FILE_TYPE_JPG", "FILE_TYPE_BMP", "FILE_TYPE_ICON",
                               "FILE_TYPE_CAD", "FILE_TYPE_CAMERA", "FILE_TYPE_RIFF"},
      {"FILE_TYPE_OFFICE", "FILE_TYPE_ZIP", "FILE_TYPE_SQLite", "FILE_TYPE_TEXT", "FILE_TYPE_PDF", "FILE_TYPE_PSD"},
      {"FILE_TYPE_CAB", "FILE_TYPE_RAR", "FILE_TYPE_GZIP", "FILE_TYPE_7Z", "FILE_TYPE_ZIP", "FILE_TYPE_ISO"},
      {"FILE_TYPE_MP3", "FILE_TYPE_AMR", "FILE_TYPE_OGG"},
      {"FILE_TYPE_MOV"},
      {"FILE_TYPE_OUTLOOK", "FILE_TYPE_PE", "FILE_TYPE_SWF6", "FILE_TYPE_COMMON"},
  };
  return rows[ListedGroupIndex(groupName).value_or(kOtherGroup)];
}

}  // namespace file_type_groups
