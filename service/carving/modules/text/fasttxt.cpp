// Text formats with a fixed opening line. Kept ready for the catalogue; not in its list.

#include "FormatModule.h"
#include "ModuleBytes.h"
#include "TextDataChecks.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <string_view>

extern const file_hint file_hint_fasttxt;

namespace {
// Checked in this order; the first that the buffer begins with decides.
const text_opening kOpenings[] = {
    {"#!/bin/bash", "sh"},
    {"#!/bin/ksh", "sh"},
    {"#!/bin/sh", "sh"},
    {"#! /bin/bash", "sh"},
    {"#! /bin/ksh", "sh"},
    {"#! /bin/sh", "sh"},
    {"Opera Hotlist version 2.0", "adr"},
    {"VERSION 1.0 CLASS\r\nBEGIN", "cls"},
    {"REM GENRE ", "cue"},
    {"FILE \"", "cue"},
    {"TABLE\r\n0,1\r\n", "dif"},
    {"vSg4q7j8GLrtf", "dp"},
    {"-----BEGIN DSA PRIVATE KEY-----", "dsa"},
    {"1\t\t\t\t\tthis file\t", "emk"},
    {"package main", "go"},
    {"ENVI\r\ndescription", "hdr"},
    {"MIDlet-1:", "jad"},
    {"{\"title\":\"\",\"id\":1,\"dateAdded\":", "json"},
    {"-----BEGIN RSA PRIVATE KEY-----", "key"},
    {"#LyX 1.", "lyx"},
    {"#LyX 2.", "lyx"},
    {"\n\\version \"", "ly"},
    {"#EXTM3U", "m3u"},
    {"--- Mnemosyne Data Base --- Format Version 2 ---", "mem"},
    {"// <!-- <mdb:mork:z", "msf"},
    {"-- MySQL dump ", "sql"},
    {"-- phpMyAdmin SQL Dump", "sql"},
    {"--\n-- PostgreSQL database cluster dump", "sql"},
    {"--\r\n-- PostgreSQL database cluster dump", "sql"},
    {"---- BEGIN SSH2 PUBLIC KEY ----", "ppk"},
    {"PuTTY-User-Key-File-2:", "ppk"},
    {"-----BEGIN PGP PRIVATE KEY BLOCK-----", "priv"},
    {"-----BEGIN PGP PUBLIC KEY BLOCK-----", "pub"},
    {"# ptGui project file", "pts"},
    {"ssh-dss AAAAB3", "pub"},
    {"ssh-rsa AAAAB3", "pub"},
    {"<!DOCTYPE qgis ", "qgs"},
    {"rtsp://", "ram"},
    {"REGEDIT4", "reg"},
    {"<REAPER_PROJECT ", "rpp"},
    {"#SeeNez ", "SeeNezSST"},
    {"ID;PSCALC3", "slk"},
    {"ISO-10303-21;", "stp"},
    {"[InternetShortcut]", "url"},
    {"<BackupMeta Id=\"", "vbm"},
    {"<?wpl version=\"1.0\"?>", "wpl"},
    {"BEGIN:VBKM", "url"},
    {"({\"windows\":[{\"tabs\":[{\"entries\":[{\"url\":\"", "js"},
    {"Model {", "mdl"},
    {"[.ShellClassInfo]", "Desktop.ini"},
    {"<fotobook ", "mcf"},
};

struct xml_tag {
  std::string_view keyword;
  const char* extension;
  data_check_fn data_check;
};
const xml_tag kXmlTags[] = {
    {"<Grisbi>", "gsb", data_check_txt},   {"<collection type=\"GC", "gcs", data_check_txt},
    {"<html", "htm", data_check_html},     {"<Version>QBFSD", "fst", data_check_txt},
    {"<svg", "svg", data_check_txt},       {"<!DOCTYPE plist ", "pli", data_check_txt},
    {"<gpx ", "gpx", data_check_txt},      {"<PremiereData Version=", "prproj", nullptr},
    {"<SCRIBUS", "sla", data_check_txt},   {"<FictionBook", "fb2", data_check_txt},
    {"<office:document", "fods", nullptr},
};

constexpr char kSvgRoot[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"";

std::string_view View(const unsigned char* buffer, unsigned int size) {
  return {reinterpret_cast<const char*>(buffer), size};
}

// The record holds a match of the module with that extension (modules are told apart by it).
bool MatchOf(const file_recovery* record, const char* moduleExtension) {
  return record && record->stats_entry && record->stats_entry->file_hint &&
         std::strcmp(record->stats_entry->file_hint->extension, moduleExtension) == 0;
}

bool IsMbox(const file_recovery* record) {
  return is_match_of(record, file_hint_fasttxt) && record->extension && std::strcmp(record->extension, "mbox") == 0;
}

int Accept(file_recovery* candidate, const char* extension, data_check_fn check) {
  reset_file_recovery(candidate);
  candidate->extension = extension;
  candidate->data_check = check;
  return 1;
}

int header_check_fasttxt(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                         file_recovery* file_recovery_new) {
  const text_opening* row = FirstOpening(kOpenings, buffer, buffer_size);
  if (!row || ModuleBytes(buffer, buffer_size).U8(row->bytes.size()) == 0) return 0;
  Accept(file_recovery_new, row->extension, data_check_txt);
  file_recovery_new->min_size = row->bytes.size() + 1;
  return 1;
}

// The byte at off is inside the buffer and not NUL.
bool NotNul(const unsigned char* buffer, unsigned int size, unsigned int off) {
  return ModuleBytes(buffer, size).U8(off) != 0;
}

int header_check_dc(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  return ModuleBytes(buffer, size).Equals(0, "00") ? Accept(rec, "dc", data_check_txt) : 0;
}
int header_check_ers(const unsigned char*, unsigned int, const file_recovery*, file_recovery* rec) {
  return Accept(rec, "ers", data_check_txt);
}
int header_check_html(const unsigned char* buffer, unsigned int size, const file_recovery* cur, file_recovery* rec) {
  if (!NotNul(buffer, size, 14) || IsMbox(cur)) return 0;
  return Accept(rec, "htm", data_check_html);
}
int header_check_ics(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  return NotNul(buffer, size, 15) ? Accept(rec, "ics", data_check_txt) : 0;
}
int header_check_mbox(const unsigned char* buffer, unsigned int size, const file_recovery* cur, file_recovery* rec) {
  const std::string_view text = View(buffer, size);
  if (size < 64 || text.substr(0, 64).find('\0') != std::string_view::npos || IsMbox(cur)) return 0;
  if (text.substr(0, 5) == "From " && text.substr(0, 19) != "From MAILER-DAEMON ") {
    const size_t at = text.find_first_of(" @", 5);
    if (at == std::string_view::npos || at >= 200 || text[at] != '@') return 0;
  }
  return Accept(rec, "mbox", data_check_txt);
}
int header_check_perl(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  const std::string_view head = View(buffer, std::min(size, 128u));
  const size_t semicolon = head.find(';');
  const size_t lf = head.find('\n');
  if (semicolon == std::string_view::npos || (lf != std::string_view::npos && lf < semicolon)) return 0;
  const std::string_view text = View(buffer, std::min(size, 2048u));
  const bool java = text.find("class") != std::string_view::npos ||
                    text.find("private static") != std::string_view::npos ||
                    text.find("public interface") != std::string_view::npos;
  return Accept(rec, java ? "jav" : "pm", data_check_txt);
}
int header_check_rtf(const unsigned char* buffer, unsigned int size, const file_recovery* cur, file_recovery* rec) {
  if (size < 16 || View(buffer, 16).find('\0') != std::string_view::npos || MatchOf(cur, "doc")) return 0;
  return Accept(rec, "rtf", data_check_txt);
}
int header_check_smil(const unsigned char*, unsigned int, const file_recovery*, file_recovery* rec) {
  return Accept(rec, "smil", data_check_txt);
}
int header_check_stl(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  return ModuleBytes(buffer, std::min(size, 512u)).Find("facet normal", 0, 512) >= 0
             ? Accept(rec, "stl", data_check_txt)
             : 0;
}
int header_check_xml(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  const std::string_view text = View(buffer, size);
  const std::string_view copy = text.substr(0, text.find('\0'));
  for (size_t at = copy.find('<'); at != std::string_view::npos; at = copy.find('<', at + 1)) {
    const std::string_view tag = copy.substr(at);
    for (const xml_tag& t : kXmlTags)
      if (starts_with_nocase(reinterpret_cast<const uint8_t*>(tag.data()), tag.size(), t.keyword))
        return Accept(rec, t.extension, t.data_check);
  }
  return Accept(rec, "xml", data_check_txt);
}
int header_check_xml_utf8(const unsigned char*, unsigned int, const file_recovery*, file_recovery* rec) {
  return Accept(rec, "xml", data_check_xml_utf8);
}
int header_check_xml_utf16(const unsigned char*, unsigned int, const file_recovery* cur, file_recovery* rec) {
  return MatchOf(cur, "doc") ? 0 : Accept(rec, "xml", nullptr);
}
int header_check_vbm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* rec) {
  return Accept(rec, "vbm", data_check_txt);
}
int header_check_ttd(const unsigned char* buffer, unsigned int size, const file_recovery*, file_recovery* rec) {
  const uint8_t digit = ModuleBytes(buffer, size).U8(56);
  return digit >= '0' && digit <= '9' ? Accept(rec, "ttd", data_check_ttd) : 0;
}
int header_check_xmp(const unsigned char* buffer, unsigned int size, const file_recovery* cur, file_recovery* rec) {
  if (!NotNul(buffer, size, 35) || MatchOf(cur, "tif") || MatchOf(cur, "jpg") || MatchOf(cur, "pdf")) return 0;
  return Accept(rec, "xmp", data_check_txt);
}
int header_check_svg(const unsigned char*, unsigned int, const file_recovery*, file_recovery* rec) {
  return Accept(rec, "svg", nullptr);
}

void Register(std::string_view bytes, header_check_t check, file_stats_entry* stats, unsigned int offset = 0) {
  register_header_check(offset, bytes.data(), static_cast<unsigned int>(bytes.size()), check, stats);
}

void register_header_check_fasttxt(file_stats_entry* stats) {
  for (const text_opening& row : kOpenings) Register(row.bytes, header_check_fasttxt, stats);
  Register("SC V10", header_check_dc, stats, 4);
  Register("DatasetHeader Begin", header_check_ers, stats);
  Register("<!DOCTYPE html", header_check_html, stats);
  Register("<!DOCTYPE HTML", header_check_html, stats);
  Register("BEGIN:VCALENDAR", header_check_ics, stats);
  for (std::string_view mail : {"From - ", "From ", "Message-ID: ", "MIME-Version:", "Received: from ",
                                "Reply-To: ", "Return-path: ", "Return-Path: "})
    Register(mail, header_check_mbox, stats);
  Register("package ", header_check_perl, stats);
  Register("package\t", header_check_perl, stats);
  Register("{\\rtf", header_check_rtf, stats);
  Register("<smil>", header_check_smil, stats);
  Register("solid ", header_check_stl, stats);
  Register("<?xml version=", header_check_xml, stats);
  Register("\xEF\xBB\xBF<?xml version=", header_check_xml_utf8, stats);
  static constexpr char kUtf16Xml[] = "\xFF\xFE<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0";
  Register(std::string_view(kUtf16Xml, 30), header_check_xml_utf16, stats);
  Register("<BackupMeta Version=", header_check_vbm, stats);
  static constexpr char kTtd[] = "\xFF\x09\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00";
  Register(std::string_view(kTtd, 19), header_check_ttd, stats);
  Register("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"", header_check_xmp, stats);
  Register(kSvgRoot, header_check_svg, stats);
}
}  // namespace

const file_hint file_hint_fasttxt = {"tx?",
                                     "Text files with header: rtf,xml,xhtml,mbox/imm,pm,ram,reg,sh,slk,stp,jad,url",
                                     2147483647, register_header_check_fasttxt};
