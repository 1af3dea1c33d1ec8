#pragma once
// Settings of one terminal rather than of the shop, kept in the terminal's
// own database: receipt printer and devices (ReceiptSetting), the drinks-bar
// ticket layout (BarReceiptSetup), the fields of the receipt designer
// (FieldRecord) and the picture scanner (ScannerSetup). The server
// registers them so that both programs describe one catalogue of tables,
// but never opens them.
#include <cstdint>

#include "schema/fields.h"

struct ReceiptSetting {
  std::int8_t cashier_port = 0;  // serial port of the cash drawer
  std::int8_t display_port = 0;  // serial port of the pole display
  std::int8_t receiptType = 0;   // 0 A4, 1 POS 7 cm, 2 advanced, 3 none
  std::int32_t cashPrinter = 0;  // index in the printer list
  std::int32_t pageHeight = 80;
  bool fixedFooter = false;
  std::int8_t printCount = 1;  // copies of each receipt
  float saleRate = 0.0f;
  bool printPreOrder = false;
  bool printPickOrder = false;
  bool useSOS = false;
  bool useNewSetting = false;
  bool onePrint = false;
  const char* printerName = "";
  bool enterPOAmount = false;
  std::int8_t sleepCount = 0;  // drinks-bar tickets between two pauses
  float sleepSecond = 0.0f;
  bool noReceiptPrint = false;
  std::int8_t barType = 0;  // drinks-bar ticket print method
  bool useDualMon = false;  // customer window on a second monitor
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int8_t decLen = 0;  // decimals of the payment pad
  const char* octopusId = "";
  bool packagePrint = true;
  bool printOne = true;
  bool completeOrder = false;
  bool accuPrint = false;
  bool savePassword = false;
  std::int8_t deletePrint = 0;
  bool useHypen = false;
  bool createMobileOrder = false;
  bool useSOL = false;
  bool oneNoPrint = false;
  bool invoiceComplete = false;

  static dbTableDescriptor dbDescriptor;
};

// Positions in millimetres from the ticket's left and top edge; each
// printed element has a position, a colour and a font.
struct BarReceiptSetup {
  const char* title = "";
  float pageWidth = 0.0f;
  float pageHeight = 0.0f;
  std::int16_t titleLeft = 0;
  std::int16_t titleTop = 0;
  std::int32_t titleColor = 0;
  dbArray<signed char> titleFont;
  std::int16_t idLeft = 0;
  std::int16_t idTop = 0;
  std::int32_t idColor = 0;
  dbArray<signed char> idFont;
  std::int16_t seatLeft = 0;
  std::int16_t seatTop = 0;
  std::int32_t seatColor = 0;
  dbArray<signed char> seatFont;
  std::int16_t itemLeft = 0;
  std::int16_t itemTop = 0;
  std::int32_t itemColor = 0;
  dbArray<signed char> itemFont;
  std::int16_t itemTotalLeft = 0;
  std::int16_t itemTotalTop = 0;
  std::int32_t itemTotalColor = 0;
  dbArray<signed char> itemTotalFont;
  std::int16_t productLeft = 0;
  std::int16_t productTop = 0;
  std::int32_t productColor = 0;
  dbArray<signed char> productFont;
  std::int16_t productCategoryLeft = 0;
  std::int16_t productCategoryTop = 0;
  std::int32_t productCategoryColor = 0;
  dbArray<signed char> productCategoryFont;
  std::int16_t optionLeft = 0;
  std::int16_t optionTop = 0;
  std::int32_t optionColor = 0;
  dbArray<signed char> optionFont;
  std::int16_t priceLeft = 0;
  std::int16_t priceTop = 0;
  std::int32_t priceColor = 0;
  dbArray<signed char> priceFont;
  std::int16_t amountLeft = 0;
  std::int16_t amountTop = 0;
  std::int32_t amountColor = 0;
  dbArray<signed char> amountFont;
  std::int16_t remarkLeft = 0;
  std::int16_t remarkTop = 0;
  std::int32_t remarkColor = 0;
  dbArray<signed char> remarkFont;
  std::int16_t soCategoryLeft = 0;
  std::int16_t soCategoryTop = 0;
  std::int32_t soCategoryColor = 0;
  dbArray<signed char> soCategoryFont;
  std::int32_t printer = 0;  // index in the printer list
  std::int16_t imageTop = 0;
  std::int16_t imageLeft = 0;
  dbArray<signed char> image;
  std::int8_t printCount = 0;
  const char* foot = "";
  std::int16_t footLeft = 0;
  std::int16_t footTop = 0;
  std::int32_t footColor = 0;
  dbArray<signed char> footFont;

  static dbTableDescriptor dbDescriptor;
};

// One field placed on a designed receipt form.
struct FieldRecord {
  const char* formName = "";
  const char* fieldName = "";
  std::int32_t Top = 0;
  std::int32_t Left = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  dbArray<signed char> Font;
  std::int32_t FontColor = 0;
  std::int32_t Color = 0;
  const char* value = "";
  bool Visible = false;

  static dbTableDescriptor dbDescriptor;
};

struct ScannerSetup {
  const char* scanner = "";  // the chosen image source
  std::int32_t size = 0;     // width pictures are resized to; 0 keeps it
  bool used = false;         // a scanner has been chosen

  static dbTableDescriptor dbDescriptor;
};
