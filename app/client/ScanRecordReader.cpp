#include "ScanRecordReader.h"

#include "PropertyList.h"
#include "ScanRecordXmlEntries.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cstring>

namespace {

using scan_record::DiskInfo;
using scan_record::Entry;

// ---- XML

// Skips the element the reader stands on. Values nest no deeper in a record than a property list
// may; a file nested deeper is refused as a whole (an error of the reader) rather than walked.
void SkipElement(QXmlStreamReader& xml) {
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) --depth;
    if (token == QXmlStreamReader::StartElement && ++depth > foundation::kMaxPropertyListDepth) {
      xml.raiseError(QStringLiteral("nested too deeply"));
      return;
    }
  }
}

// The text of the scalar element the reader stands on; the element is consumed either way.
std::optional<std::string> XmlScalar(QXmlStreamReader& xml) {
  const QStringView name = xml.name();
  if (name == u"string" || name == u"integer" || name == u"real" || name == u"date")
    return xml.readElementText(QXmlStreamReader::SkipChildElements).toStdString();
  if (name == u"true" || name == u"false") {
    const bool value = name == u"true";
    SkipElement(xml);
    return value ? "true" : "false";
  }
  SkipElement(xml);
  return std::nullopt;
}

// Walks the dictionary the reader stands on: `value` is called at the start element of each
// key's value and must consume that element. False when the document breaks off.
template <class Value>
bool XmlDictionary(QXmlStreamReader& xml, Value value) {
  std::string key;
  while (xml.readNextStartElement()) {
    if (xml.name() == u"key") {
      key = xml.readElementText().toStdString();
      continue;
    }
    value(key, xml);
  }
  return !xml.hasError();
}

std::vector<std::string> XmlTexts(QXmlStreamReader& xml) {
  std::vector<std::string> texts;
  if (xml.name() != u"array") {
    SkipElement(xml);
    return texts;
  }
  while (xml.readNextStartElement())
    if (std::optional<std::string> text = XmlScalar(xml)) texts.push_back(std::move(*text));
  return texts;
}

DiskInfo XmlDiskInfo(QXmlStreamReader& xml) {
  DiskInfo info;
  if (xml.name() != u"dict") {
    SkipElement(xml);
    return info;
  }
  XmlDictionary(xml, [&info](const std::string& key, QXmlStreamReader& reader) {
    if (key == "ScanFileType")
      info.ScanFileType = XmlTexts(reader);
    else
      scan_record::SetDiskInfoText(info, key, XmlScalar(reader));
  });
  return info;
}

// Opens the file and steps into the root dictionary; false when it is none.
bool XmlOpenRoot(QFile& file, QXmlStreamReader& xml) {
  if (!file.open(QIODevice::ReadOnly)) return false;
  xml.setDevice(&file);
  if (!xml.readNextStartElement() || xml.name() != u"plist") return false;
  return xml.readNextStartElement() && xml.name() == u"dict";
}

bool StartsBinary(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  char head[6] = {};
  return file.read(head, sizeof head) == sizeof head && std::memcmp(head, "bplist", sizeof head) == 0;
}

// ---- values of a whole property list

std::optional<std::string> TreeScalar(const foundation::PlistValue& value) {
  using Type = foundation::PlistValue::Type;
  switch (value.type()) {
    case Type::String:
      return *value.asString();
    case Type::Integer:
      return std::to_string(*value.asInteger());
    case Type::Real:
      return std::to_string(*value.asReal());
    case Type::Boolean:
      return *value.asBool() ? "true" : "false";
    default:
      return std::nullopt;
  }
}

DiskInfo TreeDiskInfo(const foundation::PlistValue& value) {
  DiskInfo info;
  const foundation::PlistDictionary* dictionary = value.asDictionary();
  if (dictionary == nullptr) return info;
  for (const auto& [key, item] : *dictionary) {
    if (key != "ScanFileType") {
      scan_record::SetDiskInfoText(info, key, TreeScalar(item));
    } else if (const foundation::PlistArray* groups = item.asArray()) {
      for (const auto& group : *groups)
        if (std::optional<std::string> text = TreeScalar(group)) info.ScanFileType.push_back(std::move(*text));
    }
  }
  return info;
}

}  // namespace

ScanRecordReader::ScanRecordReader(std::string path) : m_Path(std::move(path)) {}
ScanRecordReader::~ScanRecordReader() = default;

bool ScanRecordReader::LoadBinary() {
  if (m_Tree) return m_Tree->isDictionary();
  std::optional<foundation::PlistValue> tree = foundation::ReadPropertyListFile(m_Path);
  if (!tree) return false;
  m_Tree = std::make_unique<foundation::PlistValue>(std::move(*tree));
  return m_Tree->isDictionary();
}

bool ScanRecordReader::ReadHeader(ScanRecordHeader& header, bool diskInfoOnly, XmlRoute route) {
  header = {};
  m_Binary = StartsBinary(m_Path);
  if (m_Binary) {
    if (!LoadBinary()) return false;
    if (const foundation::PlistValue* version = m_Tree->find("Version")) header.Version = TreeScalar(*version);
    if (const foundation::PlistValue* info = m_Tree->find("DiskInfo")) header.DiskInfo = TreeDiskInfo(*info);
    return true;
  }
  bool metEntries = false;
  const bool read = XmlHeader(header, diskInfoOnly, route == XmlRoute::quick, metEntries);
  if (!metEntries) return read;
  // The entries come before the header is complete (records of older programs keep "Version"
  // last): the quick way passes over them, and the general reader reads the record where it gives up.
  header = {};
  if (ReadQuickXmlHeader(m_Path, header, diskInfoOnly)) return true;
  header = {};
  return XmlHeader(header, diskInfoOnly, false, metEntries);
}

bool ScanRecordReader::XmlHeader(ScanRecordHeader& header, bool diskInfoOnly, bool stopAtEntries, bool& metEntries) {
  metEntries = false;
  QFile file(QString::fromStdString(m_Path));
  QXmlStreamReader xml;
  if (!XmlOpenRoot(file, xml)) return false;
  bool versionSeen = false;
  bool done = false;
  while (!done && xml.readNextStartElement()) {
    if (xml.name() != u"key") {
      SkipElement(xml);
      continue;
    }
    const QString key = xml.readElementText();
    if (!xml.readNextStartElement()) break;
    if (key == u"Version") {
      header.Version = XmlScalar(xml);
      versionSeen = true;
    } else if (key == u"DiskInfo") {
      header.DiskInfo = XmlDiskInfo(xml);
      done = diskInfoOnly;
    } else if (key == u"ScanData" && versionSeen && header.DiskInfo) {
      done = true;  // the entries are read by their own pass
    } else if (key == u"ScanData" && stopAtEntries) {
      metEntries = true;
      return false;
    } else {
      SkipElement(xml);
    }
  }
  // A record that breaks off after its header is still read; one nested too deeply is not.
  return xml.error() != QXmlStreamReader::CustomError && (!xml.hasError() || done);
}

ScanRecordReader::Result ScanRecordReader::ReadEntries(const EntryVisitor& visit, XmlRoute route) {
  Entry entry;
  if (m_Binary) {
    if (!LoadBinary()) return Result::unreadable;
    const foundation::PlistValue* data = m_Tree->find("ScanData");
    const foundation::PlistArray* entries = data != nullptr ? data->asArray() : nullptr;
    if (entries == nullptr) return Result::done;
    for (size_t i = 0; i < entries->size(); ++i) {
      const foundation::PlistDictionary* fields = (*entries)[i].asDictionary();
      if (fields == nullptr) continue;
      entry.Clear();
      entry.SetLine(i + 1);
      for (const auto& [key, value] : *fields)
        if (std::optional<std::string> text = TreeScalar(value)) entry.Set(key, *text);
      if (!visit(entry, static_cast<double>(i + 1) / static_cast<double>(entries->size()))) return Result::stopped;
    }
    return Result::done;
  }
  // The entries the quick way handed on are passed over by the general reader.
  size_t handedOn = 0;
  if (route == XmlRoute::quick) {
    const QuickXmlEntries quick = ReadQuickXmlEntries(m_Path, visit);
    if (quick.result == QuickXmlEntries::Result::done) return Result::done;
    if (quick.result == QuickXmlEntries::Result::stopped) return Result::stopped;
    handedOn = quick.handedOn;
  }
  QFile file(QString::fromStdString(m_Path));
  QXmlStreamReader xml;
  if (!XmlOpenRoot(file, xml)) return Result::unreadable;
  const double size = std::max<double>(1.0, static_cast<double>(file.size()));
  while (xml.readNextStartElement()) {
    if (xml.name() != u"key") {
      SkipElement(xml);
      continue;
    }
    const QString key = xml.readElementText();
    if (!xml.readNextStartElement()) break;
    if (key != u"ScanData" || xml.name() != u"array") {
      SkipElement(xml);
      continue;
    }
    while (xml.readNextStartElement()) {
      if (xml.name() != u"dict") {
        SkipElement(xml);
        continue;
      }
      if (handedOn > 0) {
        --handedOn;
        SkipElement(xml);
        if (xml.hasError()) return Result::unreadable;
        continue;
      }
      entry.Clear();
      entry.SetLine(static_cast<uint64_t>(xml.lineNumber()));
      XmlDictionary(xml, [&entry](const std::string& name, QXmlStreamReader& reader) {
        if (std::optional<std::string> text = XmlScalar(reader)) entry.Set(name, *text);
      });
      if (xml.hasError()) return Result::unreadable;
      if (!visit(entry, static_cast<double>(xml.characterOffset()) / size)) return Result::stopped;
    }
    return xml.hasError() ? Result::unreadable : Result::done;
  }
  return xml.hasError() ? Result::unreadable : Result::done;
}
