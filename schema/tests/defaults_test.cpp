// The records a new shop starts with, stored in a real file and read back:
// what the setup forms start from and what the server puts in a new
// database.
#include "schema/defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/cursor.h"
#include "schema/password.h"
#include "schema/tests/schema_test_support.h"

namespace {

using DefaultsTest = schema_test::SchemaDatabaseTest;

// Stores the records that the default builders make, commits, and reads them back through cursors,
// so the checks apply to the stored form and not to the objects in memory. The fixture supplies
// the database and insert(). Fonts are stored as raw bytes, which expectFontRecord takes apart
// with int32At. That function joins four bytes, lowest first, into a signed number, casting each
// to unsigned char so that a negative byte cannot spread its sign: F5 FF FF FF gives -11.
std::int32_t int32At(const dbArray<signed char>& a, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(a[at + i]);
  return static_cast<std::int32_t>(v);
}

// A 60-byte font record: height -pixels, weight, character set, face.
void expectFontRecord(const std::string& what, const dbArray<signed char>& font, int height, int weight, int charSet,
                      const char* face) {
  // Guards the fixed offsets read below, the last of which lie inside these 60 bytes.
  ASSERT_EQ(font.length(), 60u) << what;
  EXPECT_EQ(int32At(font, 0), height) << what;
  // The three numbers between height and weight must stay zero.
  for (std::size_t at : {4u, 8u, 12u}) EXPECT_EQ(int32At(font, at), 0) << what;
  EXPECT_EQ(int32At(font, 16), weight) << what;
  // Character set 136 does not fit a signed char and would read as -120 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(font[23]), charSet) << what;
  // The face name starts at byte 28, which leaves 32 bytes for it including its terminating zero.
  EXPECT_STREQ(reinterpret_cast<const char*>(font.base() + 28), face) << what;
}

// Covers the whole receipt form: texts, block positions, column widths, switches and fonts.
TEST_F(DefaultsTest, ReceiptLayoutStartsAsTheFormShowsIt) {
  {
    ReceiptSetup r;
    // The caller chooses the name and the fill supplies the rest; the check on r.name below shows
    // that the fill leaves this name in place.
    r.name = newReceiptSetupName;
    fillInitialReceiptSetup(r);
    insert(r);
    db.commit();
  }
  dbCursor<ReceiptSetup> layouts;
  // Exactly one record must be found before current() is dereferenced on the next line.
  ASSERT_EQ(layouts.selectAll(), 1u);
  // Refers to the record held by the cursor, so layouts must stay in scope and on this record for
  // all the checks below, including the font pointers.
  const ReceiptSetup& r = *layouts.current();
  EXPECT_STREQ(r.name, "收據");
  EXPECT_STREQ(r.id, "");
  EXPECT_EQ(r.pageWidth, 210);
  EXPECT_EQ(r.pageHeight, 145);
  EXPECT_STREQ(r.english, "Demo Company Limited");
  EXPECT_STREQ(r.title, "發票");
  // Multi-line blocks keep their lines apart with CR LF.
  EXPECT_STREQ(r.address,
               "TST 分店:  地址:                    Tel: \r\nCWB 分店:  地址:                    Tel: \r\n"
               "MK 分店:   地址:                    Tel: ");
  // rfind with position 0 can only match at the very start, so this is a "begins with" test; the
  // rest of the notice is not compared.
  EXPECT_EQ(std::string(r.foot).rfind("顧客注意事項:\r\n(1) ", 0), 0u);
  // One row per printed block, pairing the stored position with the expected one; the block name
  // labels a failure.
  struct Position {
    const char* block;
    int left, top, wantLeft, wantTop;
  };
  for (const Position& p : {Position{"chinese", r.chineseLeft, r.chineseTop, 20, 10},
                            Position{"english", r.englishLeft, r.englishTop, 20, 20},
                            Position{"address", r.addressLeft, r.addressTop, 90, 10},
                            Position{"foot", r.footLeft, r.footTop, 10, 120},
                            Position{"title", r.titleLeft, r.titleTop, 90, 35},
                            Position{"remark", r.remarkLeft, r.remarkTop, 10, 115},
                            Position{"table", r.tableLeft, r.tableTop, 10, 50},
                            Position{"image", r.imageLeft, r.imageTop, 10, 5}}) {
    EXPECT_EQ(p.left, p.wantLeft) << p.block;
    EXPECT_EQ(p.top, p.wantTop) << p.block;
  }
  EXPECT_EQ(r.tableHeight, 20);
  EXPECT_EQ(r.row, 10);
  // Compared as whole vectors so that a failure prints all five column widths together.
  EXPECT_EQ((std::vector<int>{r.col0, r.col1, r.col2, r.col3, r.col4}), (std::vector<int>{80, 320, 50, 80, 80}));
  EXPECT_EQ(r.image.length(), 0u);
  EXPECT_TRUE(r.printMethod);
  EXPECT_TRUE(r.printEmployee);
  EXPECT_TRUE(r.background);
  EXPECT_EQ(r.printCount, 1);

  // Each block's font as the 60-byte record: height -pixels, weight,
  // character set, face; every colour the window-text colour.
  struct Font {
    const char* block;
    const dbArray<signed char>* font;
    std::int32_t color;
    int height, weight, charSet;
    const char* face;
  };
  for (const Font& f : {Font{"chinese", &r.chineseFont, r.chineseColor, -27, 700, 136, "細明體"},
                        Font{"english", &r.englishFont, r.englishColor, -24, 700, 0, "Times New Roman"},
                        Font{"address", &r.addressFont, r.addressColor, -11, 400, 136, "細明體"},
                        Font{"foot", &r.footFont, r.footColor, -11, 400, 136, "細明體"},
                        Font{"title", &r.titleFont, r.titleColor, -32, 700, 136, "細明體"},
                        Font{"table", &r.tableFont, r.tableColor, -13, 400, 0, "Arial"},
                        Font{"remark", &r.remarkFont, r.remarkColor, -16, 400, 136, "細明體"}}) {
    expectFontRecord(f.block, *f.font, f.height, f.weight, f.charSet, f.face);
    // 0x80000008 is above the largest int32, so the stored signed value is -2147483640; the cast
    // brings the expected value to the same form.
    EXPECT_EQ(f.color, static_cast<std::int32_t>(0x80000008u)) << f.block;
  }
  db.commit();
}

TEST_F(DefaultsTest, AdministratorPaymentAndBranch) {
  // Kept in a named string so that the text lives through the insert, as only a pointer to it is
  // passed on.
  std::string hash = hashPassword("SECRET");
  // Three unrelated tables get one record each and share a single commit, so each selectAll()
  // below must find exactly one.
  insert(newAdministrator(hash.c_str()));
  insert(newCashPayment());
  {
    Branch b;
    fillInitialBranch(b);
    insert(b);
  }
  db.commit();

  dbCursor<Employee> employees;
  ASSERT_EQ(employees.selectAll(), 1u);
  const Employee& e = *employees.current();
  EXPECT_STREQ(e.id, "ADMIN");
  EXPECT_STREQ(e.name, "Adminstrator");
  // The stored text must be recognised as a hash and must also verify against the plain password,
  // which shows that it came through the file whole.
  EXPECT_TRUE(isPasswordHash(e.password));
  EXPECT_TRUE(verifyPassword("SECRET", e.password));
  // 0x1FFFF has the lowest 17 bits set, 131071 in decimal. All four masks start with every one of
  // those bits on, while eoPermission starts with none.
  for (std::int32_t mask : {e.permission, e.insertPermission, e.updatePermission, e.deletePermission})
    EXPECT_EQ(mask, 0x1FFFF);
  EXPECT_EQ(e.eoPermission, 0);
  EXPECT_TRUE(e.productCost);
  EXPECT_EQ(e.hdsn, 0);
  EXPECT_TRUE(e.branch.isNull());
  // The date comes from the fixture's fixed clock, so it can be compared exactly.
  EXPECT_EQ(e.messageDate.stamp, schema_test::fixedNow);

  dbCursor<PaymentMethod> payments;
  ASSERT_EQ(payments.selectAll(), 1u);
  EXPECT_STREQ(payments.current()->name, "現金");
  EXPECT_STREQ(payments.current()->id, "101");
  EXPECT_TRUE(payments.current()->cash);
  // 1.0 has an exact binary form, so no tolerance is needed for the float.
  EXPECT_EQ(payments.current()->rate, 1.0f);

  dbCursor<Branch> branches;
  ASSERT_EQ(branches.selectAll(), 1u);
  const Branch& b = *branches.current();
  // The four number counters start at the same value, and the four prefixes that go with them
  // start empty.
  for (std::int32_t next : {b.poId, b.soId, b.shiftId, b.srId}) EXPECT_EQ(next, 10000);
  for (const char* prefix : {b.po, b.so, b.shift, b.sr}) EXPECT_STREQ(prefix, "");
  EXPECT_EQ(b.cash, 0.0);
  EXPECT_FALSE(b.warehouse);
  EXPECT_TRUE(b.soSetup.isNull());
  EXPECT_EQ(b.wBranch, 0);
  EXPECT_EQ(b.srBranch, 0);
  db.commit();
}

// Checks the label sheet and the price code together. They are separate tables, so each has its
// own cursor and its own count of one.
TEST_F(DefaultsTest, LabelLayoutAndPriceCodeStartAsTheFormsShowThem) {
  {
    BarcodeSetup b;
    b.type = 1;  // the caller's fields stay as it set them
    b.printPrice = true;
    // Called after the two assignments above, so the checks on type and printPrice show that the
    // fill does not reset them.
    fillInitialBarcodeSetup(b);
    insert(b);
    PriceCode p;
    fillInitialPriceCode(p);
    insert(p);
    db.commit();
  }
  dbCursor<BarcodeSetup> labels;
  ASSERT_EQ(labels.selectAll(), 1u);
  const BarcodeSetup& b = *labels.current();
  EXPECT_EQ(b.type, 1);
  EXPECT_TRUE(b.printPrice);
  EXPECT_STREQ(b.barcode, "OSTIX-");
  EXPECT_EQ(b.height, 10);
  EXPECT_EQ(b.code, 0);
  EXPECT_TRUE(b.display);
  EXPECT_STREQ(b.string3, "售價: $");
  EXPECT_STREQ(b.string8, "字五");
  EXPECT_STREQ(b.cost, "價錢代碼:");
  EXPECT_EQ(b.pageSize, 1);
  EXPECT_EQ(b.printer, -1);
  EXPECT_EQ(b.image.length(), 0u);
  // The sheet: 3 x 10 cells ending 199.99 mm from the left and 282.15 mm
  // from the top of an A4 page.
  EXPECT_EQ(b.col, 3);
  EXPECT_EQ(b.row, 10);
  // Left margin plus three cell widths gives the right edge, which leaves 10.01 mm of the 210 mm
  // page. The sum of doubles may be off in its last digits, hence the tolerance.
  EXPECT_NEAR(b.left + b.col * b.cellWidth, 199.99, 1e-9);
  // Top margin plus ten cell heights gives the bottom edge, 14.85 mm above the end of the 297 mm
  // page.
  EXPECT_NEAR(b.top + b.row * b.cellHeight, 282.15, 1e-9);
  EXPECT_EQ(b.pageWidth, 210);
  EXPECT_EQ(b.pageHeight, 297);
  // Offsets of each printed text, across and down. The expected values are small whole numbers,
  // which doubles hold exactly, so they are compared without a tolerance.
  struct Text {
    const char* name;
    double across, down;
    double wantAcross, wantDown;
  };
  for (const Text& t : {Text{"barcode", b.horizontal, b.vertical, 5, 12}, Text{"string1", b.string1H, b.string1V, 5, 0},
                        Text{"string2", b.string2H, b.string2V, 0, 0}, Text{"string3", b.string3H, b.string3V, 5, 8},
                        Text{"string4", b.string4H, b.string4V, 5, 0}, Text{"string7", b.string7H, b.string7V, 5, 0},
                        Text{"id", b.idH, b.idV, 0, 0}, Text{"price", b.priceH, b.priceV, 0, 0}}) {
    EXPECT_EQ(t.across, t.wantAcross) << t.name;
    EXPECT_EQ(t.down, t.wantDown) << t.name;
  }
  struct Font {
    const char* name;
    const dbArray<signed char>* font;
    std::int32_t color;
    int height, weight, charSet;
    const char* face;
  };
  // Character set and face are checked separately because one does not follow from the other:
  // string3 has the same face as string2 but character set 0 instead of 136.
  for (const Font& f : {Font{"barcode", &b.barcodeFont, b.barcodeColor, -11, 400, 0, "Arial"},
                        Font{"string1", &b.string1Font, b.string1Color, -17, 700, 136, "細明體"},
                        Font{"string8", &b.string8Font, b.string8Color, -17, 700, 136, "細明體"},
                        Font{"string2", &b.string2Font, b.string2Color, -13, 400, 136, "細明體"},
                        Font{"cost", &b.costFont, b.costColor, -13, 400, 136, "細明體"},
                        Font{"string3", &b.string3Font, b.string3Color, -13, 400, 0, "細明體"}}) {
    expectFontRecord(f.name, *f.font, f.height, f.weight, f.charSet, f.face);
    EXPECT_EQ(f.color, static_cast<std::int32_t>(0x80000008u)) << f.name;
  }

  dbCursor<PriceCode> codes;
  ASSERT_EQ(codes.selectAll(), 1u);
  const PriceCode& p = *codes.current();
  std::string letters;
  // Joins the ten code texts in digit order, so that one comparison covers them all: digit 0 gives
  // A, digit 4 gives E and digit 9 gives J.
  for (const char* c : {p.c0, p.c1, p.c2, p.c3, p.c4, p.c5, p.c6, p.c7, p.c8, p.c9}) letters += c;
  EXPECT_EQ(letters, "ABCDEFGHIJ");
  EXPECT_TRUE(p.print);
  EXPECT_EQ(p.ranNum, 0);
  db.commit();
}

}  // namespace
