#pragma once
// A terminal's roll-paper layout as the tests of the receipts use it: 70 mm
// wide, a title, a two-line footer, the item table's columns as the editor
// starts them.
#include <cstdint>

#include "schema/menu_option.h"

namespace receipt_test {

inline void fillSampleRollLayout(POSReceiptSetup& r, std::int8_t type, std::int8_t copies) {
  r.type = type;
  r.printCount = copies;
  r.title = "收據";
  r.titleLeft = 27;
  r.titleTop = 13;
  r.foot = "歡迎再次光臨\r\nTHANK YOU";
  r.footLeft = 13;
  r.pageWidth = 70;
  r.tableLeft = 2;
  r.tableTop = 33;
  r.tableHeight = 15;
  r.productWidth = 100;
  r.quantityWidth = 40;
  r.unitPriceWidth = 50;
  r.priceWidth = 60;
  r.charCount = 16;
  r.printer = 1;
}

}  // namespace receipt_test
