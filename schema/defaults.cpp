/*
 * Builds starting records in memory and leaves storing them to the caller. The two "new" functions
 * return a fresh record by value, while the four fill functions overwrite fields of a record the
 * caller already holds, so fields they do not assign keep their earlier content. Texts are set as
 * pointers to string literals, apart from the administrator's password, which points at the
 * caller's buffer. The receipt and label layouts also pass their fonts through setFont, which
 * turns a face, height, weight and character set into the stored byte form.
 */
#include "schema/defaults.h"

#include <array>
#include <cstring>

// Fields not assigned here, such as the branch, keep the defaults of Employee. The password must
// arrive already hashed: nothing here hashes it, and Employee::onInsert keeps a hash unchanged.
Employee newAdministrator(const char* passwordHash) {
  Employee e;
  e.id = "ADMIN";
  e.name = "Adminstrator";
  e.password = passwordHash;
  e.permission = administratorRights;
  e.insertPermission = administratorRights;
  e.updatePermission = administratorRights;
  e.deletePermission = administratorRights;
  e.eoPermission = 0;
  e.hdsn = 0;
  e.productCost = true;
  e.messageDate = dbDateTime::current();
  e.version = 0;
  return e;
}

// All texts are literals, so the returned copy depends on no buffer of the caller, unlike
// newAdministrator.
PaymentMethod newCashPayment() {
  PaymentMethod p;
  p.name = "現金";
  p.id = "101";
  p.cash = true;
  p.fee = 0.0f;
  p.rate = 1.0f;
  p.octopus = false;
  p.octopusMax = 0.0f;
  p.version = 0;
  return p;
}

namespace {

// Windows character-set numbers, stored in byte 23 of the font record.
constexpr std::uint8_t big5CharSet = 136;
constexpr std::uint8_t ansiCharSet = 0;

// The stored font record: five little-endian int32 (height, width,
// escapement, orientation, weight), eight bytes (italic, underline,
// strike-out, character set, output precision, clip precision, quality,
// pitch and family) and a 32-byte NUL-terminated face name. A character
// height of h pixels is stored as -h.
void setFont(dbArray<signed char>& font, const char* face, int pixelHeight, bool bold, std::uint8_t charSet) {
  // Zero-filling matters: width, escapement, orientation, the style flags and the end of the face
  // name are not written below and must read as 0.
  std::array<unsigned char, 60> bytes{};
  auto putInt = [&](std::size_t at, std::int32_t v) {
    // The unsigned copy makes the shifts well defined for negative values and fixes the byte order
    // whatever the machine: a height of 27 is passed as -27, 0xFFFFFFE5, and stored as E5 FF FF
    // FF.
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(u >> (8 * i));
  };
  putInt(0, -pixelHeight);
  putInt(16, bold ? 700 : 400);
  // The eight single bytes start at 20, after five integers of four bytes; the character set is
  // the fourth of them, hence 23.
  bytes[23] = charSet;
  std::size_t n = std::strlen(face);
  // The name field covers bytes 28 to 59. Copying at most 31 bytes leaves byte 59 zero, so the
  // name stays terminated; the limit counts bytes, not characters.
  if (n > 31) n = 31;
  std::memcpy(bytes.data() + 28, face, n);
  font.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
}

}  // namespace

void fillInitialReceiptSetup(ReceiptSetup& r) {
  r.id = "";
  r.version = 0;
  r.pageWidth = 210;
  r.pageHeight = 145;

  r.chinese = "示範有限公司";
  r.chineseLeft = 20;
  r.chineseTop = 10;
  r.english = "Demo Company Limited";
  r.englishLeft = 20;
  r.englishTop = 20;
  // One text holds all three lines, parted by CR LF, with no break after the last.
  r.address =
      "TST 分店:  地址:                    Tel: \r\n"
      "CWB 分店:  地址:                    Tel: \r\n"
      "MK 分店:   地址:                    Tel: ";
  r.addressLeft = 90;
  r.addressTop = 10;
  r.foot =
      "顧客注意事項:\r\n"
      "(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n"
      "(2) 所有貨品概不退回現金, 只能換同等價值貨品\r\n"
      "(3) 本公司保留拒絕退換個別貨品之權利";
  r.footLeft = 10;
  r.footTop = 120;
  r.title = "發票";
  r.titleLeft = 90;
  r.titleTop = 35;
  r.remarkLeft = 10;
  r.remarkTop = 115;

  r.tableLeft = 10;
  r.tableTop = 50;
  r.tableHeight = 20;
  r.row = 10;
  r.col0 = 80;
  r.col1 = 320;
  r.col2 = 50;
  r.col3 = 80;
  r.col4 = 80;

  // Drops a picture the caller's record may already hold; the position below is set all the same.
  r.image.clear();
  r.imageLeft = 10;
  r.imageTop = 5;

  // Plain paper: labels, table header and rules are printed, and so are the
  // payment method and the employee.
  r.printMethod = true;
  r.printEmployee = true;
  r.background = true;
  r.printCount = 1;

  setFont(r.chineseFont, "細明體", 27, true, big5CharSet);
  setFont(r.englishFont, "Times New Roman", 24, true, ansiCharSet);
  setFont(r.addressFont, "細明體", 11, false, big5CharSet);
  setFont(r.footFont, "細明體", 11, false, big5CharSet);
  setFont(r.titleFont, "細明體", 32, true, big5CharSet);
  setFont(r.tableFont, "Arial", 13, false, ansiCharSet);
  setFont(r.remarkFont, "細明體", 16, false, big5CharSet);
  r.chineseColor = windowTextColor;
  r.englishColor = windowTextColor;
  r.addressColor = windowTextColor;
  r.footColor = windowTextColor;
  r.titleColor = windowTextColor;
  r.tableColor = windowTextColor;
  r.remarkColor = windowTextColor;
}

void fillInitialBranch(Branch& b) {
  b.id = "";
  b.name = "";
  b.po = "";
  b.so = "";
  b.shift = "";
  b.sr = "";
  b.poId = 10000;
  b.soId = 10000;
  b.shiftId = 10000;
  b.srId = 10000;
  b.cash = 0.0;
  b.version = 0;
  b.warehouse = false;
  // A default reference is null, so a layout the record named before is cleared too.
  b.soSetup = dbReference<ReceiptSetup>();
  b.srSetup = dbReference<ReceiptSetup>();
  b.wBranch = 0;
  b.srBranch = 0;
}

void fillInitialBarcodeSetup(BarcodeSetup& b) {
  b.barcode = "OSTIX-";
  b.height = 10;
  b.code = 0;  // Code 128B
  b.display = true;
  b.horizontal = 5;
  b.vertical = 12;

  b.string1 = "貨品:";
  b.string1H = 5;
  b.string1V = 0;
  b.string2 = "條碼:";
  b.string2H = 0;
  b.string2V = 0;
  b.string3 = "售價: $";
  b.string3H = 5;
  b.string3V = 8;
  b.space3 = 1;
  b.len = 0;
  // The four lists run in parallel: entry i belongs to caption 4 + i, so i = 2 puts "字三" into
  // string6 with string6H = 5 and string6V = 0. A caption added or moved in one list must be
  // changed in all of them, and in the loop's count.
  const char* freeTexts[] = {"字一", "字二", "字三", "字四", "字五"};
  const char** texts[] = {&b.string4, &b.string5, &b.string6, &b.string7, &b.string8};
  double* across[] = {&b.string4H, &b.string5H, &b.string6H, &b.string7H, &b.string8H};
  double* down[] = {&b.string4V, &b.string5V, &b.string6V, &b.string7V, &b.string8V};
  for (int i = 0; i < 5; ++i) {
    *texts[i] = freeTexts[i];
    *across[i] = 5;
    *down[i] = 0;
  }
  b.id = "編號:";
  b.price = "價錢:";
  b.cost = "價錢代碼:";
  b.idH = b.idV = b.priceH = b.priceV = b.costH = b.costV = 0;

  b.pageSize = 1;  // A4
  b.pageHeight = 297;
  b.pageWidth = 210;
  b.pageNo = 1;
  b.top = 15.15;
  b.left = 10;
  b.right = 10;
  b.bottom = 15.15;
  b.cellHeight = 26.7;
  // Three labels across take 3 x 63.33 = 189.99 mm; with the 10 mm margins on both sides that is
  // 209.99 mm of the 210 mm page.
  b.cellWidth = 63.33;
  b.col = 3;
  b.row = 10;
  b.printBarcode = true;
  b.printString = true;
  b.printBarcodeValue = true;
  b.barcodeAlign = 0;  // centred
  b.printer = -1;      // none chosen: the list is filled when the designer is shown
  b.imageTop = 5;
  b.imageLeft = 10;
  b.image.clear();

  // Works through pointers to the fields, so a colour missing from this list would keep the
  // caller's value.
  for (std::int32_t* colour : {&b.barcodeColor, &b.string1Color, &b.string2Color, &b.string3Color, &b.string4Color,
                               &b.string5Color, &b.string6Color, &b.string7Color, &b.string8Color, &b.idColor,
                               &b.priceColor, &b.costColor})
    *colour = windowTextColor;
  setFont(b.barcodeFont, "Arial", 11, false, ansiCharSet);
  for (dbArray<signed char>* font :
       {&b.string1Font, &b.string4Font, &b.string5Font, &b.string6Font, &b.string7Font, &b.string8Font})
    setFont(*font, "細明體", 17, true, big5CharSet);
  for (dbArray<signed char>* font : {&b.string2Font, &b.idFont, &b.priceFont, &b.costFont})
    setFont(*font, "細明體", 13, false, big5CharSet);
  setFont(b.string3Font, "細明體", 13, false, ansiCharSet);
}

void fillInitialPriceCode(PriceCode& p) {
  const char** letters[] = {&p.c0, &p.c1, &p.c2, &p.c3, &p.c4, &p.c5, &p.c6, &p.c7, &p.c8, &p.c9};
  static const char* const initial[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  // The position in both lists is the digit itself: 3 gives "D", 0 gives "A" and 5 gives "F", so
  // the digits 305 read "DAF". Reordering either list changes the code.
  for (int d = 0; d < 10; ++d) *letters[d] = initial[d];
  p.print = true;
  p.ranNum = 0;
}
