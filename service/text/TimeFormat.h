#pragma once
// Time texts of the found-file records.

#include <cstddef>
#include <cstdint>
#include <string>

// Characters of a record's time text, "yyyy-MM-dd HH:mm:ss".
inline constexpr size_t kRecordTimeLength = 19;

// "yyyy-MM-dd HH:mm:ss" of seconds since 1970-01-01 00:00:00 UTC in the local
// time zone ($TZ); empty when the time cannot be broken down.
std::string getTimeFormat(int64_t seconds);

// getTimeFormat's texts for the many times of one scan, written over `out`. The zone's offset
// is asked for once per quarter hour of time met and kept when it is the same at the quarter's
// both ends and plain arithmetic gives the same fields there; otherwise (a zone change, or a
// zone that counts leap seconds) each time is asked for. Zones change at most once in a
// quarter hour. Made per scan: a change of $TZ takes effect from the next one.
class LocalTimeText {
 public:
  void Format(int64_t seconds, std::string& out);

 private:
  bool OffsetHolds(int64_t quarterStart);

  int64_t m_Quarter = INT64_MIN;
  bool m_Plain = false;
  int64_t m_Offset = 0;
  int64_t m_Day = INT64_MIN;  // the local day whose date m_Date holds
  char m_Date[11] = {};       // its "yyyy-MM-dd "
};

// "%04d-%02d-%02d %02d:%02d:%02d", the WriteTime text from broken-down fields (the FAT family
// keeps times as date and time fields), written over `out` without formatting calls (it runs
// once per reported file); for a year of 0 to 9999 and fields of 0 to 99.
void WriteRecordTime(int year, int month, int day, int hour, int minute, int second, std::string& out);
// Its two parts, each written at its own `text`: the 11 characters "yyyy-MM-dd " and the 8
// characters "HH:mm:ss" (the clock goes 11 characters after its date).
void WriteRecordDate(char* text, int year, int month, int day);
void WriteRecordClock(char* text, int hour, int minute, int second);
