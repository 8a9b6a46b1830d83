/*
 * Sorts file extensions into type groups. The table in FileTypeGroups is the single source, and
 * FileTypeGroupIndex turns it into a hash index on its first call and answers from that. The
 * result is a position in the table, so a caller reads the group's key by indexing
 * FileTypeGroups() with it. Both statics are built once and then only read.
 */
#include <unordered_map>

#include "NSStringMyExtensions.h"
#include "TextKey.h"

namespace MyExtensions {

// Tested in this order; the first group holding the suffix decides.
const std::vector<FileTypeGroup>& FileTypeGroups() {
  // Entries need the dot and lower case, since the lookup compares them exactly: "photo.JPG"
  // reaches it as ".jpg", and an entry written "JPG" would not match. Moving a group changes the
  // index returned for its extensions.
  static const std::vector<FileTypeGroup> kGroups = {
      {TrKey("图片"),
       {
        ".ai", ".abr", ".ani", ".arw", ".bmp", ".cdr", ".cr2", ".crw", ".dcd", ".dgn", ".dng",
        ".dxf", ".emf", ".exb", ".gif", ".gjd", ".gsp", ".icc", ".ico", ".jnb", ".jpeg", ".jpg",
        ".max", ".mb", ".nef", ".oci", ".orf", ".pcb", ".pef", ".png", ".psd", ".psp", ".pzf",
        ".qcd", ".qpt", ".qxp", ".raw", ".sdr", ".sdt", ".sr2", ".tcw", ".tif", ".tpf", ".vfb",
        ".wmf", ".x3f", ".dcr", ".wdp", ".rw2", ".icns", ".tiff", ".ps", ".eps", ".ppm", ".pic",
        ".pgm", ".hdr", ".tga", ".webp", ".heic", ".heif"
       }},
      {TrKey("文档"),
       {
        ".chm", ".xps", ".xlsx", ".xls", ".wps", ".wpd", ".vsd", ".shw", ".rtf", ".rpt", ".qpw",
        ".dwg", ".pub", ".pptx", ".ppt", ".pps", ".pdf", ".p65", ".one", ".odt", ".ods", ".odp",
        ".odg", ".odf", ".odb", ".mpp", ".hlp", ".et", ".dps", ".docx", ".doc", ".htm", ".html",
        ".url", ".xml", ".txt", ".nib", ".m", ".h", ".java", ".php", ".css", ".sh", ".plist",
        ".xsl", ".ini", ".key", ".numbers", ".pages", ".swift", ".c", ".com", ".cs", ".cpp", ".cc",
        ".sketch", ".log", ".js", ".map", ".json", ".dotx", ".py", ".rb", ".pl", ".hpp", ".hxx",
        ".csh", ".mm", ".md", ".inl", ".patch", ".cxx", ".xlt", ".xltx", ".csv", ".mk", ".iig",
        ".pch"
       }},
      {TrKey("压缩包"),
       {
        ".ace", ".7z", ".ain", ".arj", ".arx", ".sit", ".apk", ".webarchive", ".bag", ".bix",
        ".b58", ".bz2", ".bh", ".bli", ".cpio", ".cru", ".chz", ".z", ".deb", ".sqz", ".gz", ".ha",
        ".hap", ".hpk", ".hyp", ".cab", ".jam", ".jar", ".jrc", ".lzh", ".lim", ".lza", ".lzo",
        ".lzx", ".mht", ".pll", ".qfc", ".q", ".ark", ".arc", ".rar", ".sbc", ".tar", ".ufa",
        ".uha", ".uc2", ".ue2", ".ice", ".wra", ".imp", ".yc", ".ybs", ".zip", ".zoo", ".zz",
        ".ipa", ".xz", ".tgz", ".exe", ".pkg", ".pak", ".bin", ".dmg"
       }},
      {TrKey("音频"),
       {
        ".wma", ".wav", ".s48", ".ram", ".ra", ".ogg", ".mpa", ".mp3", ".mmf", ".mid", ".m4r",
        ".m4p", ".m4a", ".cda", ".au", ".ape", ".amr", ".aiff", ".aif", ".afc", ".aac", ".3gpp",
        ".caf", ".flac"
       }},
      {TrKey("视频"),
       {
        ".wtv", ".wrf", ".wmv", ".webm", ".vob", ".swi", ".swf", ".rmvb", ".rm", ".mxf", ".mts",
        ".mpg", ".mpeg", ".mp4", ".mov", ".mkv", ".mka", ".m4v", ".flv", ".fla", ".f4v", ".dv",
        ".dif", ".dat", ".avi", ".asf", ".3gp", ".3g2", ".ts", ".m2t", ".m2ts"
       }},
  };
  return kGroups;
}

std::optional<size_t> FileTypeGroupIndex(std::string_view suffix) {
  // Built once: the group of every found file is looked up here. An extension is in one
  // group only, so the first group in test order is the only one.
  static const std::unordered_map<std::string_view, size_t> kIndex = [] {
    // The keys are views into the table's own strings, not copies. They stay good because the
    // table is constant and, being finished before this index is, is destroyed after it.
    std::unordered_map<std::string_view, size_t> index;
    for (size_t group = 0; group < FileTypeGroups().size(); ++group) {
      // The loop variable has to stay a reference: a view of a copied string would dangle. emplace
      // keeps the entry already there, so if an extension were listed twice the earlier group
      // would win.
      for (const std::string& extension : FileTypeGroups()[group].extensions) index.emplace(extension, group);
    }
    return index;
  }();
  const auto found = kIndex.find(suffix);
  // No match is nullopt rather than 0, because 0 is the first group: ".jpg" gives 0, ".gz" gives
  // 2, and "readme" gives nullopt.
  if (found == kIndex.end()) return std::nullopt;
  return found->second;
}

}  // namespace MyExtensions
