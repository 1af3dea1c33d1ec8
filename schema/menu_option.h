#pragma once
// The switches of the client's back-office menu buttons (MenuOption) and
// the layout of the receipt printed on a roll printer (POSReceiptSetup,
// kept in each client's own database; the server registers it but never
// opens it).
#include <cstdint>

#include "schema/fields.h"

// One record; each switch enables the menu button of its name. The stored
// table has 35 columns over these 34 switches: `aExpenseCat` is stored
// twice, both columns from the one member.
struct MenuOption {
  bool productCategory = true;
  bool productBrand = true;
  bool expenseCategory = true;
  bool soCategory = true;
  bool product = true;
  bool package = true;
  bool expense = true;
  bool so = true;
  bool floor = true;
  bool payment = true;
  bool employee = true;
  bool branch = true;
  bool branchReport = true;
  bool cash = true;
  bool empMsg = true;
  bool receipt = true;
  bool advance = true;
  bool po = true;
  bool purchase = true;
  bool barcode = true;
  bool markUse = true;
  bool shift = true;
  bool customer = true;
  bool customerCategory = true;
  bool supplier = true;
  bool outMsg = true;
  bool stock = true;
  bool discount = true;
  bool couponBuy = true;
  bool aExpenseCat = true;
  bool aExpense = true;
  bool address = true;
  bool surname = true;
  bool report = true;

  static dbTableDescriptor dbDescriptor;
};

// Positions and widths in the print layout's units; colours are colour
// values; every ...Font holds a 60-byte font record; pictures are the bytes
// of a picture file.
struct POSReceiptSetup {
  const char* chinese = "";
  const char* english = "";
  const char* title = "";
  const char* foot = "";
  float pageWidth = 0.0f;
  std::int16_t chineseLeft = 0;
  std::int16_t chineseTop = 0;
  std::int32_t chineseColor = 0;
  dbArray<signed char> chineseFont;
  std::int16_t englishLeft = 0;
  std::int16_t englishTop = 0;
  std::int32_t englishColor = 0;
  dbArray<signed char> englishFont;
  std::int16_t titleLeft = 0;
  std::int16_t titleTop = 0;
  std::int32_t titleColor = 0;
  dbArray<signed char> titleFont;
  std::int32_t footColor = 0;
  dbArray<signed char> footFont;
  std::int16_t footLeft = 0;
  std::int32_t tableColor = 0;
  dbArray<signed char> tableFont;
  std::int16_t tableTop = 0;
  std::int32_t tableLeft = 0;
  std::int16_t tableHeight = 0;
  std::int16_t idWidth = 0;
  std::int16_t productWidth = 0;
  std::int16_t unitPriceWidth = 0;
  std::int16_t quantityWidth = 0;
  std::int16_t priceWidth = 0;
  std::int8_t charCount = 0;
  std::int32_t printer = 0;
  bool printLine = false;
  std::int16_t imageTop = 0;
  std::int16_t imageLeft = 0;
  dbArray<signed char> image;
  bool printRemark = false;
  std::int8_t printCount = 0;
  bool used = false;
  dbArray<signed char> image2;
  std::int16_t image2Top = 0;
  std::int16_t image2Left = 0;
  bool isEnglish = false;
  std::int8_t type = 0;

  static dbTableDescriptor dbDescriptor;
};
