// GetLocalTime: the PC's local time at power-on (PcOptions) plus the time
// since, simulated or real, so that time stamps in files are the same from
// run to run of a test.
#include <ctime>
#include <mutex>

#include "platform/kernel.h"

namespace kxp {
namespace {
std::mutex g_origin_mutex;
int64_t g_origin_seconds = 0;  // seconds since 1970 of power-on, as UTC fields
}  // namespace

void SetLocalTimeOrigin(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  std::lock_guard<std::mutex> lock(g_origin_mutex);
  g_origin_seconds = static_cast<int64_t>(timegm(&fields));
}

}  // namespace kxp

void GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  int64_t origin;
  {
    std::lock_guard<std::mutex> lock(kxp::g_origin_mutex);
    origin = kxp::g_origin_seconds;
  }
  const uint64_t micros = kxp::NowMicros();
  const time_t seconds = static_cast<time_t>(origin + static_cast<int64_t>(micros / 1000000));
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  time->wYear = static_cast<WORD>(fields.tm_year + 1900);
  time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time->wDay = static_cast<WORD>(fields.tm_mday);
  time->wHour = static_cast<WORD>(fields.tm_hour);
  time->wMinute = static_cast<WORD>(fields.tm_min);
  time->wSecond = static_cast<WORD>(fields.tm_sec);
  time->wMilliseconds = static_cast<WORD>(micros / 1000 % 1000);
}
