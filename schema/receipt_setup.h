#pragma once
// Named page layouts of printed sales documents: texts, a line table and a
// picture placed on a page. Positions are millimetres from the page's top
// left; colours are colour values of the window system; a font is the
// 60-byte font record of the window system's graphics interface.
#include <cstdint>

#include "schema/fields.h"

struct ReceiptSetup {
  const char* name = "";  // unique
  const char* id = "";
  const char* chinese = "";  // company name, first language
  const char* english = "";  // company name, second language
  const char* address = "";  // several lines
  const char* foot = "";     // footer, several lines
  const char* title = "";    // document title
  float pageWidth = 0.0f;
  float pageHeight = 0.0f;
  std::int16_t chineseLeft = 0;
  std::int16_t chineseTop = 0;
  std::int32_t chineseColor = 0;
  dbArray<signed char> chineseFont;
  std::int16_t englishLeft = 0;
  std::int16_t englishTop = 0;
  std::int32_t englishColor = 0;
  dbArray<signed char> englishFont;
  std::int16_t addressLeft = 0;
  std::int16_t addressTop = 0;
  std::int32_t addressColor = 0;
  dbArray<signed char> addressFont;
  std::int16_t footLeft = 0;
  std::int16_t footTop = 0;
  std::int32_t footColor = 0;
  dbArray<signed char> footFont;
  std::int16_t titleLeft = 0;
  std::int16_t titleTop = 0;
  std::int32_t titleColor = 0;
  dbArray<signed char> titleFont;
  std::int16_t tableLeft = 0;
  std::int16_t tableTop = 0;
  std::int32_t tableColor = 0;
  dbArray<signed char> tableFont;
  std::int8_t row = 0;  // table lines per page
  std::int16_t tableHeight = 0;
  dbArray<signed char> image;  // a JPEG stream, empty for none
  std::int16_t imageLeft = 0;
  std::int16_t imageTop = 0;
  bool printMethod = false;
  bool printEmployee = false;
  std::int16_t col0 = 0;  // widths of the table's columns
  std::int16_t col1 = 0;
  std::int16_t col2 = 0;
  std::int16_t col3 = 0;
  std::int16_t col4 = 0;
  std::int32_t oid = 0;
  std::int8_t version = 0;
  bool background = false;  // underlay switch
  std::int16_t remarkLeft = 0;
  std::int16_t remarkTop = 0;
  std::int32_t remarkColor = 0;
  dbArray<signed char> remarkFont;
  std::int8_t printCount = 0;  // copies

  static dbTableDescriptor dbDescriptor;

  // Names are unique. An empty `id` is numbered: the largest numeric id of
  // the layouts + 1, "101" for the first ("" when no id is a number).
  static bool onInsert(ReceiptSetup& rec);
  // The new name must not be another layout's.
  static bool onUpdate(ReceiptSetup& rec);
  // Refused for the last layout, and while anything refers to the layout (a
  // branch printing its sales or its returns with it).
  static bool onRemove(ReceiptSetup& rec);
};
