#pragma once
// Time texts of the found-file records.

#include <cstdint>
#include <string>

// "yyyy-MM-dd HH:mm:ss" of seconds since 1970-01-01 00:00:00 UTC in the local
// time zone ($TZ); empty when the time cannot be broken down.
std::string getTimeFormat(int64_t seconds);

// "%d-%.2d-%.2d %.2d:%.2d:%.2d": the WriteTime text from broken-down fields
// (the FAT family keeps times as date and time fields, not seconds).
std::string FormatRecordTime(int year, int month, int day, int hour, int minute, int second);
