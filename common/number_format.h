#pragma once
// A number cell's text as a spreadsheet program shows it: the value put
// through the cell's number format code ("#,##0.00", "0%", "yyyymmdd",
// "[$-404]e/m/d" ...). Texts are UTF-8. Codes are those of the workbook
// formats; the document format's own number styles are turned into such
// codes by its reader.
#include <string>
#include <string_view>

// The code of a built-in format number of the binary and zipped XML
// workbooks (0 General, 3 "#,##0", 14 a short date ...); "General" for one
// that has no fixed code.
std::string builtinNumberFormat(int id);

// value through code; a date code reads value as days since 1899-12-30
// (since 1904-01-01 when date1904). A code it cannot follow gives the
// general form, never an empty text for a number.
std::string cellDisplayText(double value, std::string_view code, bool date1904 = false);

// The general form as a spreadsheet's "General" shows a number: whole
// numbers in full up to 15 digits, others in up to 11 characters, rounded,
// with an exponent for very large or small values.
std::string generalNumberText(double value);
