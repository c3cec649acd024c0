/*
 * Turns the serial numbers that workbook cells hold into date and time text. Both conversions
 * parse with ParseNumber and round once to a whole count, milliseconds for dates and 100 ns ticks
 * for times. The rest is integer arithmetic, so a rounded-up fraction carries into the larger
 * units. Dates pass through a day count relative to 1970-01-01.
 */
#include "formats/workbook/utilities.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace corvid::ExcelLibrary {

namespace {

double ParseNumber(std::string_view text, const char* what) {
  std::string_view t = text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  // from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars stops at the first character it cannot use and also reads "inf" and "nan": "12abc"
  // fails on end, "inf" on isfinite.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    throw std::invalid_argument(std::string(what) + ": not a number: \"" + std::string(text) + "\"");
  return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last. 1970-01-01 becomes day 306 of year
  // 1969: era 4, day 135080 of it, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // civil year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr int64_t kMillisPerDay = 86400000;
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

std::string Utilities::ConvertDate(std::string_view excelDate, int32_t baseYear) {
  const double serial = ParseNumber(excelDate, "ConvertDate");
  // Excel's serial 1 is January 1st 1900 and its calendar has a February 29th 1900 that never was,
  // hence the 2: 43831 lies 43829 days after the base, on 2020-01-01.
  const double days = baseYear == 1904 ? serial : serial - 2;
  // Whole milliseconds, as a date adds fractional days; the date part is the floor.
  const double millis = std::round(days * static_cast<double>(kMillisPerDay));
  if (std::fabs(millis) > 4.0e15) throw std::invalid_argument("ConvertDate: date out of range");
  int64_t ms = static_cast<int64_t>(millis);
  int64_t whole = ms / kMillisPerDay;
  // Division truncates towards zero, so a negative remainder needs one day less: -0.25 days falls
  // on the day before the base.
  if (ms % kMillisPerDay < 0) --whole;
  const int64_t base = DaysFromCivil(baseYear == 1904 ? 1904 : 1900, 1, 1);
  int64_t y;
  unsigned m, d;
  CivilFromDays(base + whole, &y, &m, &d);
  if (y < 1 || y > 9999) throw std::invalid_argument("ConvertDate: date out of range");
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(y), m, d);
  return text;
}

std::string Utilities::ConvertTime(std::string_view excelTime) {
  const double fraction = ParseNumber(excelTime, "ConvertTime");
  const double ticks_d = std::round(fraction * 86400.0 * static_cast<double>(kTicksPerSecond));
  // A time span holds about 29,000 years of 100 ns ticks.
  if (std::fabs(ticks_d) > 9.2e18) throw std::invalid_argument("ConvertTime: time span out of range");
  int64_t ticks = static_cast<int64_t>(ticks_d);
  std::string out;
  // Adding 1 before negating keeps the negation in range even for the smallest int64_t.
  uint64_t magnitude = ticks < 0 ? static_cast<uint64_t>(-(ticks + 1)) + 1 : static_cast<uint64_t>(ticks);
  if (ticks < 0) out += '-';
  const uint64_t per_day = 86400ULL * kTicksPerSecond;
  // 1.5 days gives 1 day and 43200 seconds, written "1.12:00:00"; -0.25 gives "-06:00:00".
  uint64_t days = magnitude / per_day;
  uint64_t rest = magnitude % per_day;
  char text[64];
  if (days) {
    std::snprintf(text, sizeof text, "%llu.", static_cast<unsigned long long>(days));
    out += text;
  }
  uint64_t seconds = rest / kTicksPerSecond;
  uint64_t sub = rest % kTicksPerSecond;
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  out += text;
  if (sub) {
    std::snprintf(text, sizeof text, ".%07llu", static_cast<unsigned long long>(sub));
    out += text;
  }
  return out;
}

}  // namespace corvid::ExcelLibrary
