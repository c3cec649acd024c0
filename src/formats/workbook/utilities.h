#pragma once
// Date and time texts of workbook cells. There is no culture setting here, so
// the forms are fixed:
//   ConvertDate: "yyyy-MM-dd" (the date part only, as a short date shows it);
//   ConvertTime: "[-][d.]hh:mm:ss[.fffffff]", days only when there are any,
//                fractional seconds (seven digits, to 100 ns) only when not zero.
// Numbers are read with "." as the decimal point. Text that is not a number,
// or a result outside the years 1 to 9999, raises std::invalid_argument.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvid::ExcelLibrary {

class Utilities {
 public:
  // `excelDate` is a serial day number: for base year 1900, January 1st 1900
  // plus (serial - 2) days; for 1904, January 1st 1904 plus serial days.
  static std::string ConvertDate(std::string_view excelDate, int32_t baseYear);
  // `excelTime` is a fraction of a day.
  static std::string ConvertTime(std::string_view excelTime);
};

}  // namespace corvid::ExcelLibrary
