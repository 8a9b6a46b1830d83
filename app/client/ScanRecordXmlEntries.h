#pragma once
// The quick way through an XML scan record: its bytes are read as UTF-8 as they come, without
// decoding them to UTF-16 and making a text object for every element, which took the general XML
// reader most of an import's time. It takes only the forms property-list writers write: the usual
// prolog, elements without attributes, texts of plain characters, the five named entities and
// character references. At anything else (a comment, a CDATA section, an attribute, a carriage
// return, a control character or malformed UTF-8, a mismatched or truncated element, nesting
// deeper than a property list may hold) it gives up, telling how many entries it handed on; the
// general reader then reads the record and hands on the entries after those. So every record
// reads as the general reader reads it, and a hostile one costs one more pass at most.

#include "ScanRecordFormat.h"
#include "ScanRecordReader.h"

#include <cstddef>
#include <functional>
#include <string>

struct QuickXmlEntries {
  enum class Result { done, stopped, gaveUp };
  Result result = Result::gaveUp;
  size_t handedOn = 0;  // entries given to the visitor
};

// Reads the "ScanData" entries of the XML record at `path` as ScanRecordReader::ReadEntries does.
QuickXmlEntries ReadQuickXmlEntries(const std::string& path,
                                    const std::function<bool(const scan_record::Entry&, double)>& visit);

// The root's "Version" and "DiskInfo" as ScanRecordReader::ReadHeader reads them, the quick way;
// false when it gives up (the header is then left in part).
bool ReadQuickXmlHeader(const std::string& path, ScanRecordHeader& header, bool diskInfoOnly);
