// The roll receipt layout: the page a sales screen builds and prints from
// it, and its editor driven as the shop's staff would, against a local
// database of the test's own; printed jobs read back in millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "client/layouts/tests/layout_test_kit.h"
#include "client/setup/pos_receipt_form.h"
#include "schema/menu_option.h"
#include "ui/dialogs.h"

namespace {

using layout_test::find;
using layout_test::has;
using layout_test::placed;

// One order line of a sales screen's line grid.
std::array<std::string, 16> line(const std::string& item, const std::string& name, const std::string& quantity,
                                 const std::string& price, const std::string& amount, const std::string& list) {
  // The indexes are the grid's column numbers, and the slots not set here stay empty strings. The
  // price in slot 4 is what was charged and the one in slot 8 the list price. An English receipt
  // prints the latter: with quantity 2, price 40 and list 50 it shows 50 and 100, not 40 and 80.
  std::array<std::string, 16> l{};
  l[1] = item;
  l[2] = name;
  l[3] = quantity;
  l[4] = price;
  l[5] = amount;
  l[8] = list;
  return l;
}

// Fixture for the form and its stored rows. Tests of the built page read f.page.Page(1) directly
// or the recorded jobs(). Tests of the editor put a row in with storeRow where they need one,
// drive the boxes and buttons, and read the result back with rowsOf, so that what is checked is
// the database and not the form's own fields.
class RollLayout : public layout_test::LocalTill {
 protected:
  // A stored layout of a kind, as the editor would leave it.
  void storeRow(std::int8_t type, bool used, const char* title) {
    // The page width and the table's left and top are millimetres, while the column widths are
    // page pixels: 100 + 40 + 50 + 60 makes a table 250 pixels wide without an item number column.
    // That column's width is not set here.
    POSReceiptSetup r;
    r.type = type;
    r.used = used;
    r.title = title;
    r.titleTop = 13;
    r.pageWidth = 70;
    r.tableLeft = 2;
    r.tableTop = 33;
    r.tableHeight = 15;
    r.productWidth = 100;
    r.quantityWidth = 40;
    r.unitPriceWidth = 50;
    r.priceWidth = 60;
    r.charCount = 16;
    r.printCount = 1;
    insert(r);
    localDatabase().commit();
  }
  // What a stored row holds, as the tests read it.
  struct Stored {
    bool used = false;
    int charCount = 0, tableTop = 0;
    float pageWidth = 0;
    std::string title, titleFont;
    std::size_t imageBytes = 0;
  };
  // Returns every stored row of the kind, so a test can tell an updated row from a second one
  // inserted beside it. The values are copied out because the cursor moves on with next() and is
  // gone on return. An empty result means that nothing is stored.
  static std::vector<Stored> rowsOf(std::int8_t type) {
    std::vector<Stored> out;
    dbCursor<POSReceiptSetup> rows;
    dbQuery q;
    q = "type=", type;
    // A successful select already stands on the first row, hence do-while: calling next() first
    // would skip it. The font is taken with its length because its bytes are binary and may hold
    // zeros.
    if (rows.select(q) > 0) do {
        const POSReceiptSetup& r = *rows.current();
        out.push_back({r.used, r.charCount, r.tableTop, r.pageWidth, r.title,
                       std::string(reinterpret_cast<const char*>(r.titleFont.base()), r.titleFont.length()),
                       r.image.length()});
      } while (rows.next());
    return out;
  }
};

// ---- the page a sales screen builds -------------------------------------------------------------

TEST_F(RollLayout, NamesWrapAtTheLineLengthAtABlankAndNeverInsideACharacter) {
  // A Chinese character counts as two toward the limit, so eight of them fill 16 exactly, and a
  // leading A makes 17 and pushes the last one down. The blank where a line breaks is dropped:
  // "1234567890123456 ABC" leaves "ABC" without it. A leading blank counts as such a break too,
  // which gives an empty first line before the 20 digits split into 16 and 4.
  const struct {
    std::string name;
    int count;
    std::vector<std::string> lines;
  } cases[] = {
      {"123456789012345678901234567890", 16, {"1234567890123456", "78901234567890"}},
      {"1234567890123456", 16, {"1234567890123456"}},
      {"1234567890123456 ABC", 16, {"1234567890123456", "ABC"}},
      {"12345 7890123456789", 16, {"12345", "7890123456789"}},
      {" 12345678901234567890", 16, {"", "1234567890123456", "7890"}},
      // A cut between the two bytes of a character moves one byte earlier.
      {"A貨品名稱測試資料", 16, {"A貨品名稱測試資", "料"}},
      {"貨品名稱測試資料", 16, {"貨品名稱測試資料"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TPOSReceiptForm::wrapName(c.name, c.count), c.lines) << c.name;
}

TEST_F(RollLayout, AHeaderOnlyGridStillPrintsTheNumberAndTheDate) {
  TPOSReceiptForm f(nullptr);
  // No order lines at all: the headings, number and date must not depend on there being any.
  f.buildReceipt({}, "17/12/2026 10:00", "S0001", false);
  ASSERT_TRUE(f.printReceipt());
  ASSERT_EQ(jobs().size(), 1u);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  for (const char* head : {"貨品", "量", "單價", "總額"}) EXPECT_TRUE(has(page, head)) << head;
  EXPECT_FALSE(has(page, "貨號"));  // the item number's column is 0 wide
  // Both texts are placed upward from the table's top at 33 mm, the number 14 mm above it and the
  // date 4 mm, so moving the table moves them along.
  EXPECT_NEAR(find(page, "單號: S0001").y, 33 - 14, 0.2);
  EXPECT_NEAR(find(page, "日期: 17/12/2026 10:00").y, 33 - 4, 0.2);
  // The table is the header row: its bottom one row below its top.
  EXPECT_NEAR(f.tableBottomUnits, ui::pagePixelsToUnits(ui::mmToPagePixels(33) + 15), 1);
  // The printer of a form whose printer index was left alone. Index 0 names a different one, as
  // the test of the copies shows.
  EXPECT_EQ(jobs()[0].printer, "收據機");
}

TEST_F(RollLayout, ALineKeepsItsFiguresOnItsFirstRowAndItsNameRunsOn) {
  TPOSReceiptForm f(nullptr);
  // The 30-digit name exceeds the 16 characters of a line and splits into 16 and 14 digits, so
  // this one order line takes two table rows. The short second line shows where the next order
  // line starts.
  f.buildReceipt({line("0001", "123456789012345678901234567890", "2", "4000", "8000", "4000"),
                  line("0002", "紅茶", "1", "30", "30", "30")},
                 "17/12/2026 10:00", "S0002", false);
  const ui::PrintedPage& page = f.page.Page(1);
  const layout_test::Placed first = find(page, "1234567890123456");
  const layout_test::Placed second = find(page, "78901234567890");
  // One table row is 15 page pixels high, the same step the header-only table uses for its bottom.
  EXPECT_NEAR(second.y - first.y, ui::pagePixelsToMm(15), 0.05);
  EXPECT_NEAR(second.x, first.x, 0.01);
  // Quantity, price and amount right-aligned in their cells on the first row.
  const layout_test::Placed quantity = find(page, "2");
  // A tolerance of 1 mm still tells the rows apart, since 15 pixels are about 4 mm.
  EXPECT_NEAR(quantity.y + 0.5, first.y + 0.5, 1.0);
  // The quantity cell ends 100 + 40 = 140 pixels right of the table's left edge at 2 mm, and the
  // text stops 2 pixels short of that edge.
  EXPECT_NEAR(quantity.right, 2 + ui::pagePixelsToMm(140 - 2), 0.3);
  EXPECT_NEAR(find(page, "8000").right, f.tableRight() - ui::pagePixelsToMm(2), 0.3);
  // tableBottomUnits counts hundredths of a millimetre, so it is divided by 100 before it is
  // compared with a position on the page.
  EXPECT_LT(find(page, "紅茶").y, f.tableBottomUnits / 100.0);
  EXPECT_GT(find(page, "紅茶").y, second.y);
}

TEST_F(RollLayout, ANarrowItemColumnAndItsRulesAreLeftOut) {
  // The three widths lie on both sides of the limit: nothing at all, a column too narrow to print,
  // and one just wide enough.
  for (int width : {0, 20, 30}) {
    SCOPED_TRACE(width);
    TPOSReceiptForm f(nullptr);
    f.idWidth = width;
    f.buildReceipt({line("0001", "紅茶", "1", "30", "30", "30")}, "d", "n", false);
    const ui::PrintedPage& page = f.page.Page(1);
    const bool printed = width == 30;  // 7.9 mm; 20 pixels are 5.3 mm
    EXPECT_EQ(has(page, "0001"), printed);
    EXPECT_EQ(has(page, "貨號"), printed);
    const auto rules = layout_test::rules(page);
    ASSERT_FALSE(rules.empty());
    // The outermost edges of all rules together give the frame of the table, whichever rule
    // happens to be drawn first.
    int leftmost = rules.front().Left, rightmost = rules.front().Right;
    for (const ui::TRect& r : rules) {
      leftmost = std::min(leftmost, r.Left);
      rightmost = std::max(rightmost, r.Right);
    }
    const int tableLeft = ui::mmToPagePixels(2);
    // A column left out still takes its room: the frame starts to the right of it, by 20 pixels
    // for a width of 20, and the right edge stays at the same place. The other columns therefore
    // do not shift when the item number disappears.
    EXPECT_EQ(leftmost, printed ? tableLeft : tableLeft + width);
    EXPECT_EQ(rightmost, tableLeft + width + 250);
  }
  // Without printLine no rule at all.
  TPOSReceiptForm f(nullptr);
  f.printLine = false;
  f.buildReceipt({}, "d", "n", false);
  EXPECT_TRUE(layout_test::rules(f.page.Page(1)).empty());
}

TEST_F(RollLayout, EnglishReceiptsListRegularPricesAndTicketsKeepOnlyTheNumbersHead) {
  TPOSReceiptForm f(nullptr);
  f.isEnglish = true;
  // Charged price and list price differ on purpose, 40 against 50, so that the 50 and 100 expected
  // below can come from the list price alone.
  f.buildReceipt({line("0001", "Tea", "2", "40", "80", "50")}, "17/12/2026", "S9", false);
  const ui::PrintedPage& sale = f.page.Page(1);
  for (const char* head : {"ITEM(S)", "QTY", "PRICE", "AMOUNT", "50", "100", "DATE: 17/12/2026"})
    EXPECT_TRUE(has(sale, head)) << head;
  EXPECT_FALSE(has(sale, "單號: S9"));
  // The same form is built again for each ticket type. The headings of the sale must be gone from
  // Page(1), so this also shows that buildReceipt starts a fresh page and does not draw over the
  // last one.
  for (std::int8_t type : {1, 2}) {
    f.type = type;
    // Wide enough for the item number column to be printed; below the limit the "ID" heading would
    // be missing as well.
    f.idWidth = 30;
    f.buildReceipt({line("0001", "Tea", "2", "40", "80", "50")}, "17/12/2026", "S9", false);
    const ui::PrintedPage& ticket = f.page.Page(1);
    EXPECT_TRUE(has(ticket, "ID"));
    for (const char* gone : {"ITEM(S)", "QTY", "PRICE", "AMOUNT", "DATE: 17/12/2026"})
      EXPECT_FALSE(has(ticket, gone)) << gone;
  }
}

TEST_F(RollLayout, ASalesScreenPrintsOneBuiltPageOncePerCopy) {
  // A sales screen builds once, adds its own lines to the same canvas, sets the paper's length and
  // then prints as often as needed. The steps must come in this order, because the length depends
  // on where the last added line stands.
  TPOSReceiptForm f(nullptr);
  f.printer = 0;
  f.buildReceipt({line("0001", "紅茶", "3", "30", "90", "30")}, "17/12/2026 10:00", "S0003", false);
  // The screen's own totals line, 5 mm below the table, ending 10 mm
  // inside its right edge; the page cut 5 mm below it.
  ui::TCanvas& c = f.page.Canvas();
  c.Font = f.tableFont;
  // Integer division: the table's bottom is cut down to whole millimetres before the 5 mm are
  // added.
  const int y = f.tableBottomUnits / 100 + 5;
  layout_drawing::textAt(c, f.tableLeft, y, "總額:");
  layout_drawing::textEndingAt(c, f.tableRight() - 10, y, "90.00");
  f.page.setCustomPaperSize(f.pageWidth, y + 5);
  // No rebuild between the copies. Printing must leave the built page as it was, or the second and
  // third job would differ from the first in the comparison below.
  for (int copy = 0; copy < 3; ++copy) ASSERT_TRUE(f.printReceipt());
  ASSERT_EQ(jobs().size(), 3u);
  for (const ui::PrintJob& job : jobs()) {
    EXPECT_EQ(job.printer, "A4 印表機");
    EXPECT_DOUBLE_EQ(job.paperWidthMm, 70);
    EXPECT_DOUBLE_EQ(job.paperHeightMm, y + 5);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].lines(), jobs()[0].pages[0].lines());
  }
  const layout_test::Placed total = find(jobs()[0].pages[0], "90.00");
  // The two checks are uneven by intent: the amount may end up to 1 mm short of the edge, but may
  // pass it by no more than 0.2 mm.
  EXPECT_NEAR(total.right, f.tableRight() - 10, 1.0);
  EXPECT_LE(total.right, f.tableRight() - 10 + 0.2);
  // A printer the list no longer has: the system's default.
  f.printer = 7;
  ASSERT_TRUE(f.printReceipt());
  EXPECT_EQ(jobs().back().printer, "");
}

// ---- the editor ------------------------------------------------------------------------------

TEST_F(RollLayout, ThePreviewIsTheReferenceReceiptAndClosingStoresItUnchanged) {
  TPOSReceiptForm f(nullptr);
  f.Show();
  // Refresh draws the sample from the values in the boxes, so the page read below is the one the
  // staff would see.
  f.refresh.click();
  const ui::PrintedPage& page = f.page.Page(1);
  const double right = f.tableRight();
  const char* amounts[] = {"4000.00", "5000.00", "1000.00"};
  const char* captions[] = {"總額:", "收取:", "找贖:"};
  // The first amount fixes the top of the block; the other two must follow at 5 mm and 10 mm below
  // it, each level with its caption.
  const double top = find(page, amounts[0]).y;
  for (int k = 0; k < 3; ++k) {
    const layout_test::Placed amount = find(page, amounts[k]);
    EXPECT_NEAR(amount.right, right - 10, 1.0) << amounts[k];
    EXPECT_LE(amount.right, right - 10 + 0.2) << amounts[k];
    EXPECT_NEAR(amount.y, top + 5 * k, 0.2);
    EXPECT_NEAR(find(page, captions[k]).y, amount.y, 0.01);
    EXPECT_NEAR(find(page, captions[k]).x, find(page, captions[0]).x, 0.01);
  }
  EXPECT_NEAR(top, f.tableBottomUnits / 100 + 5, 0.2);
  // The longest amount must not run into its caption.
  EXPECT_LE(find(page, "總額:").right, find(page, "4000.00").x + 0.01);
  EXPECT_NEAR(find(page, "銷售編號: 123456").y, 33 - 14, 0.2);
  EXPECT_NEAR(find(page, "日期: 20/12/2002 13:59").y, 33 - 4, 0.2);
  // The footer 4 mm a line below the block; the page ends 5 mm after.
  const layout_test::Placed thanks = find(page, "** THANK YOU - COME AGAIN **");
  EXPECT_NEAR(thanks.y - find(page, "       歡迎再次光臨").y, 4, 0.2);
  EXPECT_NEAR(f.page.PageHeightMm(), thanks.y + 4 + 5, 0.2);

  // There was no row of this kind before. Closing stores one with the form's defaults, which is
  // why exactly one row is expected.
  f.cCancel.click();
  EXPECT_FALSE(f.Visible);
  ASSERT_EQ(rowsOf(0).size(), 1u);
  EXPECT_EQ(rowsOf(0)[0].title, "收據");
  EXPECT_EQ(rowsOf(0)[0].charCount, 16);
}

TEST_F(RollLayout, TheEditorStoresWhatWasTypedAndKeepsTheSettingsChoice) {
  storeRow(0, true, "收據");
  TPOSReceiptForm f(nullptr);
  f.Show();
  // Below the least line length: refresh raises 5 to 10 and writes it back into the box, and the
  // stored row gets the 10 as well.
  f.charCountBox.setText("5");
  f.pageWidthBox.setText("70.5");
  f.titleBlock.text.setText("發票");
  f.refresh.click();
  EXPECT_EQ(f.charCountBox.Text(), "10");
  EXPECT_TRUE(has(f.page.Page(1), "發票"));
  // The close box stores as "退出" does.
  f.closeByUser();
  const auto rows = rowsOf(0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].charCount, 10);
  EXPECT_FLOAT_EQ(rows[0].pageWidth, 70.5f);
  // The editor has no part in choosing which layout is in use, so the flag set by storeRow must
  // survive the save.
  EXPECT_TRUE(rows[0].used);
  EXPECT_EQ(rows[0].title, "發票");
  // Reopened, the box shows the width as stored.
  TPOSReceiptForm again(nullptr);
  EXPECT_EQ(again.pageWidthBox.Text(), "70.5");
}

TEST_F(RollLayout, ABoxWithoutANumberKeepsTheWindowAndTheStoredRow) {
  storeRow(2, true, "執貨單");
  TPOSReceiptForm f(nullptr);
  {
    // The form starts with the layout of type 0, so the row of type 2 is loaded by hand. The block
    // ends the cursor before the form saves to the same table.
    dbCursor<POSReceiptSetup> rows;
    dbQuery q;
    q = "type=2";
    ASSERT_EQ(rows.select(q), 1);
    f.loadLayout(*rows.current());
  }
  f.type = 2;
  f.Show();
  f.tableTopBox.setText("3x");
  // Announced before the action, because the message comes up while Execute is still running.
  responder().expectMessage("表格 直(mm): 必須是數字.");
  f.exitAction.Execute();
  EXPECT_TRUE(f.Visible);
  ASSERT_EQ(rowsOf(2).size(), 1u);
  EXPECT_EQ(rowsOf(2)[0].tableTop, 33);
  f.tableTopBox.setText("40");
  f.exitAction.Execute();
  EXPECT_FALSE(f.Visible);
  // The second attempt updates the loaded row: still one of this type, with its flag and title
  // kept.
  ASSERT_EQ(rowsOf(2).size(), 1u);
  EXPECT_EQ(rowsOf(2)[0].tableTop, 40);
  EXPECT_TRUE(rowsOf(2)[0].used);
  EXPECT_EQ(rowsOf(2)[0].title, "執貨單");
}

TEST_F(RollLayout, FontAndPictureButtonsChangeTheSampleAndAreStored) {
  TPOSReceiptForm f(nullptr);
  f.Show();
  ui::TFont chosen;
  chosen.Name = "標楷體";
  chosen.Height = -30;
  chosen.Style = ui::fsBold;
  chosen.Color = ui::clRed;
  // The answer has to be waiting before the click, which opens the font dialog and returns only
  // after it is closed.
  responder().expect(ui::headless::ModalKind::Font).answerFont(chosen);
  f.titleBlock.font.click();
  EXPECT_EQ(f.titleFont.Name, "標楷體");
  bool drawnInIt = false;
  for (const ui::CanvasOp& op : f.page.Page(1).ops)
    if (op.text == "收據" && op.font.Name == "標楷體" && op.font.Color == ui::clRed) drawnInIt = true;
  EXPECT_TRUE(drawnInIt);
  // Cancel keeps the font; the sample is drawn again all the same.
  responder().expect(ui::headless::ModalKind::Font).answer(ui::mrCancel);
  f.titleBlock.font.click();
  EXPECT_EQ(f.titleFont.Name, "標楷體");

  ui::TBitmap logo;
  logo.setSize(40, 20);
  // Both files get the same BMP bytes, so only the name can make the first one be turned down and
  // leave the picture empty.
  const std::string bmp = dir.file("logo.bmp"), gif = dir.file("logo.gif");
  std::ofstream(bmp, std::ios::binary) << ui::encodeBmp(logo);
  std::ofstream(gif, std::ios::binary) << ui::encodeBmp(logo);
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(gif);
  f.imageButton.click();
  EXPECT_TRUE(f.image.Empty());
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(bmp);
  f.imageButton.click();
  ASSERT_FALSE(f.image.Empty());
  bool pictured = false;
  for (const ui::CanvasOp& op : f.page.Page(1).ops)
    if (op.kind == ui::CanvasOpKind::StretchDraw) {
      pictured = true;
      // The bitmap is 40 pixels wide and is drawn 20 wide.
      EXPECT_EQ(op.rect.Width(), 20);  // half its size
      EXPECT_EQ(op.rect.Left, ui::mmToPagePixels(10));
    }
  EXPECT_TRUE(pictured);
  f.Close();
  const auto rows = rowsOf(0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GT(rows[0].imageBytes, 0u);
  // The font is stored as the bytes of a LogFont, so it is decoded to check it; bold comes back as
  // weight 700.
  const auto stored = ui::LogFont::fromBytes(rows[0].titleFont.data(), rows[0].titleFont.size());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->faceName, "標楷體");
  EXPECT_EQ(stored->height, -30);
  EXPECT_EQ(stored->weight, 700);
}

TEST_F(RollLayout, TheEnglishOptionIsOfferedOnlyWhenTheShopHasIt) {
  {
    TPOSReceiptForm f(nullptr);
    f.Show();
    EXPECT_FALSE(f.isEnglishBox.Visible);
    f.Hide();
  }
  // Set before the second form is built, so it holds for both its constructor and its Show.
  clientSettings().englishReceiptOption = true;
  TPOSReceiptForm f(nullptr);
  f.Show();
  EXPECT_TRUE(f.isEnglishBox.Visible);
  f.Hide();
}

}  // namespace
