// Every database and record module on a sample: real files where a standard tool writes the
// format (tests/fixtures/carving/make_record_samples.sh: sqlite3, keytool, openssl pkcs12,
// db_load), the others crafted from the format's layout.

#include "CarvingTestSupport.h"
#include "ModuleCase.h"

#include <gtest/gtest.h>

// Runs each database and record module on a sample, either a fixture read from disk or bytes laid
// out in the row, and compares the reported extension and size with the row's. The builders cover
// formats whose size comes from a walk over records or from several header fields. The table
// drives the list test and the per-row test, and DatabaseModuleCases() lends it to the scan over
// the whole catalogue.
extern const file_hint file_hint_1cd, file_hint_accdb, file_hint_ahn, file_hint_atd, file_hint_berkeley, file_hint_dat,
    file_hint_dbf, file_hint_dmp, file_hint_dta, file_hint_edb, file_hint_evt, file_hint_fbk, file_hint_fdb,
    file_hint_fob, file_hint_fp5, file_hint_fp7, file_hint_hr9, file_hint_http, file_hint_ibd, file_hint_imb,
    file_hint_jks, file_hint_jsonlz4, file_hint_kdb, file_hint_kdbx, file_hint_key, file_hint_ldf, file_hint_mdb,
    file_hint_mdf, file_hint_myo, file_hint_mysql, file_hint_nk2, file_hint_paf, file_hint_pfx, file_hint_pgdump,
    file_hint_qbb, file_hint_reg, file_hint_rfp, file_hint_rlv, file_hint_spss, file_hint_sqlite, file_hint_sqm,
    file_hint_tax, file_hint_vmg, file_hint_wallet;

namespace {
using namespace std::string_view_literals;

std::vector<uint8_t> Signature(size_t size, size_t at, std::string_view bytes) { return Layout(size).Text(at, bytes); }

// An event log: the header record, two event records and the end-of-file record, then bytes
// that are no record.
std::vector<uint8_t> Evt() {
  // The size is found by adding record lengths: the header's 0x30 leads to 48, then 400 to 448,
  // 600 to 1048, and the end record's 0x28 to 1088. The row's edits turn the 400 at 48 into 7, a
  // length that must be refused.
  Layout file(1200);
  file.Le(0, 0x30, 4).Text(4, "LfLe");
  file.Le(48, 400, 4).Text(52, "LfLe").Le(448, 600, 4).Text(452, "LfLe");
  file.Le(1048, 0x28, 4).Text(1052, "\x11\x11\x11\x11\x22\x22\x22\x22\x33\x33\x33\x33\x44\x44\x44\x44"sv);
  return file.Fill(1088, 112, 0xEE);
}

// SQL Server's first page: the type byte at 22 tells data (1) from log (2).
std::vector<uint8_t> SqlServer(uint8_t kind) {
  // The row for ldf changes the 63 at 24 to 64 and the row for mdf changes the type to 3, so both
  // the type byte and byte 24 must be checked.
  return Layout(512).Bytes(0, {0x01, 0x0F, 0x00, 0x00}).Bytes(22, {kind, 0, 63});
}

std::vector<uint8_t> Sqlite(uint16_t pageField, uint32_t pages, size_t size) {
  // The size is page size times page count: 512 * 3 = 1536. A page field of 1 stands for 65536,
  // which does not fit in 16 bits. The count at 28 holds only while the change counters at 24 and
  // 92 agree, so both get 7 here; the row without a valid count leaves 0 at 24 and 5 at 92 and
  // expects no size.
  return Layout(size).Text(0, "SQLite format 3"sv).Be(16, pageField, 2).Be(24, 7, 4).Be(28, pages, 4).Be(92, 7, 4);
}

// A backup: the 14-byte first record, a record giving 3000 bytes of data after the chain, and
// one more record; the chain ends at 94.
std::vector<uint8_t> Qbb(uint8_t kind) {
  Layout file(3094);
  file.Bytes(0, {0x45, 0x86}).Le(4, 6, 2).Le(6, kind, 2);
  // A record is an 8-byte head, with its type at 2 and its data length at 4, and then the data.
  // The first ends at 8 + 6 = 14, this one at 14 + 8 + 32 = 54 and the last at 94. The 3000 bytes
  // announced here follow, which gives 3094.
  file.Bytes(14, {0x45, 0x86}).Le(16, 2, 2).Le(18, 32, 2).Le(28, 3000, 4);
  return file.Bytes(54, {0x45, 0x86}).Le(58, 32, 2);
}

// The sizes that the rows expect of these fixtures, such as 1040 for the pfx file, are written out
// in the table, so a regenerated sample of another length needs its row changed too.
std::vector<uint8_t> Real(const char* name) { return ReadSample(name); }

// Rows with a null extension must not match at all. They include fp7, ibd and myo, whose samples
// carry a signature and are still expected to be refused, so a change that makes one of those
// modules match will fail here. Size 0 marks a file that is recognised without a size.
const ModuleCase kCases[] = {
    {"sqlite written by sqlite3", &file_hint_sqlite, [] { return Real("module.sqlite"); }, "sql", 1024, {{16, 3}}},
    {"jks written by keytool", &file_hint_jks, [] { return Real("module.jks"); }, "jks", 0, {{8, 0}, {11, 0}}},
    {"pfx written by openssl", &file_hint_pfx, [] { return Real("module.pfx"); }, "pfx", 1040, {{6, 4}}},
    {"berkeley written by db_load", &file_hint_berkeley, [] { return Real("module.db"); }, "db", 0, {{16, 7}}},
    {"1cd", &file_hint_1cd, [] { return Layout(8192).Text(0, "1CDBMSV8\x08"sv).Le(12, 2, 4); }, "1cd", 8192, {{12, 0}}},
    {"accdb", &file_hint_accdb, [] { return Signature(64, 0, "\0\1\0\0Standard ACE DB\0"sv); }, "accdb", 0, {{5, 's'}}},
    {"ahn", &file_hint_ahn, [] { return Layout(64).Text(0, "dbf\0"sv).Text(8, "AHNENBLATT"); }, "ahn", 0, {{3, 1}}},
    {"atd", &file_hint_atd, [] { return Signature(64, 0, "ABS0LUTEDATABASE"); }, "atd", 0, {{3, 'O'}}},
    {"berkeley",
     &file_hint_berkeley,
     [] { return Signature(64, 12, "\x62\x31\x05\0\x09\0\0\0"sv); },
     "db",
     0,
     {{16, 7}}},
    {"dat history", &file_hint_dat, [] { return Signature(64, 0, "0~\0\0\0\0\0\0"sv); }, "dat", 0, {{2, 1}}},
    {"dat url cache",
     &file_hint_dat,
     [] { return Layout(4096).Text(0, "Client UrlCache MMF Ver 5.2\0"sv).Le(28, 4096, 4); },
     "dat",
     4096,
     {{28, 31}, {29, 0}}},
    {"dat account data",
     &file_hint_dat,
     [] { return Layout(128).Text(10, "NFPKDDAT").Text(54, "BrowserVisit"); },
     "dat",
     0,
     {{54, 'b'}}},
    {"dbf",
     &file_hint_dbf,
     [] {
       // Byte 2 is the month. 12 is the highest accepted, and the edit to 13 must be refused; the
       // next row covers the lower end with month 0.
       return Layout(64).Bytes(0, {0x03, 99, 12, 31});
     },
     "dbf",
     0,
     {{2, 13}}},
    {"dbf of month 0",
     &file_hint_dbf,
     [] {
       return Layout(64).Bytes(0, {0x03, 5, 0, 1});
     },
     nullptr,
     0,
     {}},
    {"dmp", &file_hint_dmp, [] { return Signature(64, 0, "\3\0\1EXPORT:V9"sv); }, "dmp", 0, {{11, 'x'}}},
    {"dta", &file_hint_dta, [] { return Signature(64, 0, "\x72\2\1"sv); }, "dta", 0, {{1, 3}}},
    {"edb", &file_hint_edb, [] { return Signature(64, 4, "\xEF\xCD\xAB\x89\x20\x06\0\0"sv); }, "edb", 0, {{8, 0x21}}},
    {"evt", &file_hint_evt, Evt, "evt", 1088, {{48, 7}, {49, 0}}},
    {"fbk", &file_hint_fbk, [] { return Signature(64, 0, "TableData "); }, "fbk", 0, {{9, '_'}}},
    {"fdb", &file_hint_fdb, [] { return Signature(64, 5, "\0\0\0\x5C\xA0\x83\x02"sv); }, "fdb", 0, {{8, 0x5D}}},
    {"fob",
     &file_hint_fob,
     [] { return Signature(256, 0, "Codeunit 1 Sample\r\n  Version List=NAVW17.00;\r\n"); },
     "fob",
     0,
     {{34, 'X'}}},
    {"fp5",
     &file_hint_fp5,
     [] { return Signature(64, 0, "\0\1\0\0\0\2\0\1\0\5\0\2\0\2\xC0\0"sv); },
     "fp5",
     0,
     {{9, 6}}},
    {"fp7 never matched",
     &file_hint_fp7,
     [] { return Signature(1024, 0, "\0\1\0\0\0\2\0\1\0\5\0\2\0\2\xC0HBAM7"sv); },
     nullptr,
     0,
     {}},
    {"hr9",
     &file_hint_hr9,
     [] { return Signature(64, 0, "\xC0\xDE\xCA\xFE\0\0\0\0Heredis\x99\x20"sv); },
     "hr9",
     0,
     {{8, 'h'}}},
    {"http", &file_hint_http, [] { return Signature(64, 0, "HTTP/1.1 200 OK\r\nDate:"); }, "http", 0, {{9, '4'}}},
    {"ibd never matched", &file_hint_ibd, [] { return Signature(49408, 49251, "infimum"); }, nullptr, 0, {}},
    {"imb", &file_hint_imb, [] { return Signature(64, 1, "\0\0\0Incredimail "sv); }, "imb", 0, {{4, 'i'}}},
    {"jks",
     &file_hint_jks,
     [] {
       // Of the four bytes at 8 only the first is set, so the edit clears the whole field, and a
       // zero there must be refused. The row for the keytool file clears 8 and 11 for the same
       // reason.
       return Layout(64).Bytes(0, {0xFE, 0xED, 0xFE, 0xED, 0, 0, 0, 2}).Le(8, 1, 4);
     },
     "jks",
     0,
     {{8, 0}}},
    {"jsonlz4",
     &file_hint_jsonlz4,
     [] { return Layout(3000).Text(0, "mozLz40\0"sv).Le(8, 3000, 4); },
     "jsonlz4",
     3000,
     {{6, '1'}}},
    {"kdb",
     &file_hint_kdb,
     [] { return Signature(128, 0, "\x03\xD9\xA2\x9A\x65\xFB\x4B\xB5"sv); },
     "kdb",
     0,
     {{4, 0x66}}},
    {"kdbx",
     &file_hint_kdbx,
     [] { return Signature(128, 0, "\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5"sv); },
     "kdbx",
     0,
     {{4, 0x68}}},
    {"key", &file_hint_key, [] { return Signature(32, 0, "323382b3c4f1c6d2"); }, "key", 32, {{0, '4'}}},
    {"ldf", &file_hint_ldf, [] { return SqlServer(2); }, "ldf", 0, {{24, 64}}},
    {"mdf", &file_hint_mdf, [] { return SqlServer(1); }, "mdf", 0, {{22, 3}}},
    {"mdb", &file_hint_mdb, [] { return Signature(64, 0, "\0\1\0\0Standard Jet DB\0"sv); }, "mdb", 0, {{13, 'j'}}},
    {"myo never matched", &file_hint_myo, [] { return Signature(2600, 2510, "FC!DEF"); }, nullptr, 0, {}},
    {"mysql MYI", &file_hint_mysql, [] { return Signature(64, 0, "\xFE\xFE\x07\x01"sv); }, "MYI", 0, {{2, 8}}},
    {"mysql frm", &file_hint_mysql, [] { return Signature(64, 0, "\xFE\x01\x0A\x09\x03\0"sv); }, "frm", 0, {{2, 11}}},
    {"nk2", &file_hint_nk2, [] { return Signature(64, 0, "\x0D\xF0\xAD\xBA\x0A\0\0\0"sv); }, "nk2", 0, {{4, 0x0B}}},
    {"paf",
     &file_hint_paf,
     [] {
       // The literal is split because an octal escape takes up to three digits: joined, the NUL
       // and the following 50 would become one character. PAF then starts at 8, where the edit
       // applies.
       return Signature(64, 0,
                        "500\0"
                        "500\0PAF"sv);
     },
     "paf",
     0,
     {{8, 'p'}}},
    {"pfx",
     &file_hint_pfx,
     [] {
       // The outer DER length at 2 leaves out its own 4 bytes, so 4 + 1496 = 1500 is the size. The
       // edit at 6 changes the version from 3 to 4, which must be refused.
       return Layout(1500)
           .Bytes(0, {0x30, 0x82})
           .Be(2, 1496, 2)
           .Bytes(4, {0x02, 0x01, 0x03, 0x30, 0x82})
           .Bytes(11, {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01});
     },
     "pfx",
     1500,
     {{6, 4}}},
    {"pgdump", &file_hint_pgdump, [] { return Layout(64).Text(0, "PGDMP").Bytes(8, {12}); }, "dump", 0, {{8, 33}}},
    {"qbb", &file_hint_qbb, [] { return Qbb(2); }, "qbb", 3094, {{14, 0x44}}},
    {"qbmb", &file_hint_qbb, [] { return Qbb(1); }, "qbmb", 3094, {{16, 3}}},
    {"qbw",
     &file_hint_qbb,
     [] {
       // The same module also serves the two backup kinds, but this layout has no record chain.
       // The edit at 99 only lowers the last letter of MAUI, so the comparison must respect case.
       return Layout(5120).Bytes(4, {0x56, 0, 0, 0}).Text(96, "MAUI").Bytes(52, {4});
     },
     "qbw",
     5120,
     {{99, 'i'}}},
    {"reg", &file_hint_reg, [] { return Layout(4096).Text(0, "regf").Le(28, 1, 4); }, "reg", 0, {{28, 2}}},
    {"reg of Windows 9x",
     &file_hint_reg,
     [] { return Layout(4096).Text(0, "CREG").Le(8, 32, 4).Text(32, "RGDB"); },
     "reg",
     0,
     {{33, 'g'}}},
    {"rfp", &file_hint_rfp, [] { return Signature(64, 0, "URL3:ver3:"); }, "rfp", 0, {{8, '4'}}},
    {"rlv", &file_hint_rlv, [] { return Layout(64).Text(0, "rvl\0"sv).Bytes(4, {2}); }, "rlv", 0, {{4, 3}}},
    {"spss", &file_hint_spss, [] { return Signature(64, 0, "$FL2@(#) SPSS DATA FILE"); }, "sav", 0, {{9, 's'}}},
    {"sqlite", &file_hint_sqlite, [] { return Sqlite(512, 3, 1536); }, "sql", 1536, {{16, 1}, {17, 0}}},
    {"sqlite of 64 KiB pages", &file_hint_sqlite, [] { return Sqlite(1, 1, 65536); }, "sql", 65536, {{17, 3}}},
    {"sqlite without a valid count",
     &file_hint_sqlite,
     [] { return Layout(1024).Text(0, "SQLite format 3"sv).Be(16, 1024, 2).Be(28, 1, 4).Be(92, 5, 4); },
     "sql",
     0,
     {{16, 3}}},
    {"sqm", &file_hint_sqm, [] { return Signature(64, 0, "MSQMx\0"sv); }, "sqm", 0, {{4, 'y'}}},
    {"tax", &file_hint_tax, [] { return Signature(64, 0, "TTFN\1\1"sv); }, "tax", 0, {{5, 2}}},
    {"vmg",
     &file_hint_vmg,
     [] {
       // Split so that the NUL and the digit 1 are not read as the single octal escape \01. The 19
       // two-byte characters before it put the version digit at 38, where the edit turns it into
       // 2.
       return Signature(64, 0,
                        "B\0E\0G\0I\0N\0:\0V\0M\0S\0G\0\n\0V\0E\0R\0S\0I\0O\0N\0:\0"
                        "1\0"sv);
     },
     "vmg",
     0,
     {{38, '2'}}},
    {"wallet", &file_hint_wallet, [] { return Signature(64, 0, "\xBAWALLET\0"sv); }, "wallet", 0, {{1, 'w'}}},
};

class DatabaseModule : public testing::TestWithParam<ModuleCase> {};
}  // namespace

// The scan keeps pointers to these rows, which is sound because the array lives as long as the
// program. It takes only samples that it can report and that fit its spacing, so the 32-byte key
// and the 64 KiB sqlite rows are tested in this file alone.
std::span<const ModuleCase> DatabaseModuleCases() { return kCases; }

TEST(DatabaseModules, AllInTheCatalogueList) { ExpectListed(kCases, {}); }

TEST_P(DatabaseModule, RecognisedSizedRefusedWhenBrokenAndShiftable) { CheckModuleCase(GetParam()); }

// The crafted and fixture rows of one format need different names, such as "pfx" and "pfx written
// by openssl", because googletest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Catalogue, DatabaseModule, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return CaseName(info.param); });
