// Drink stickers and label sheets: the sticker editor on a local database
// of its own, the label designer's sheet read back from the recorded jobs
// (bars rendered to a picture and read with a scanner library), and the
// exchange of the shop's label layout with a real ZorvantaServer process.
#include <gtest/gtest.h>
#include <zint.h>

#include <memory>
#include <string>
#include <vector>

#include "client/layouts/label_barcode.h"
#include "client/layouts/layout_forms.h"
#include "client/layouts/tests/layout_test_kit.h"
#include "client/setup/bar_receipt_form.h"
#include "client/setup/barcode_net_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/kept_record.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"
#include "schema/terminal_setup.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "ui/testing/barcode_reader.h"

namespace {

using layout_test::find;
using layout_test::has;
using ModalKind = ui::headless::ModalKind;
using Lines = std::vector<std::string>;

// The bars drawn on a page (black filled rectangles) as a picture, three
// pixels a page pixel, with a white margin round them: what a scanner sees.
ui::TBitmap barsOf(const ui::PrintedPage& page, const ui::TRect& within) {
  // Only rectangles lying wholly inside `within` are taken; one that crosses its edge is dropped
  // rather than clipped.
  std::vector<ui::TRect> bars;
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack && op.rect.Left >= within.Left &&
        op.rect.Right <= within.Right && op.rect.Top >= within.Top && op.rect.Bottom <= within.Bottom)
      bars.push_back(op.rect);
  ui::TBitmap picture;
  // Without bars the picture is returned unsized, and the test of refused letters relies on that
  // through Empty().
  if (bars.empty()) return picture;
  // The bounding box starts from a real bar. Starting from zero would pull left and top to the
  // page's corner and stretch the picture.
  int left = bars[0].Left, top = bars[0].Top, right = bars[0].Right, bottom = bars[0].Bottom;
  for (const ui::TRect& r : bars) {
    left = std::min(left, r.Left);
    top = std::min(top, r.Top);
    right = std::max(right, r.Right);
    bottom = std::max(bottom, r.Bottom);
  }
  constexpr int scale = 3, margin = 20;
  // The margin is added in page pixels before scaling, so bars spanning 100 by 40 pixels give a
  // picture of (100 + 40) * 3 = 420 by (40 + 40) * 3 = 240.
  picture.setSize((right - left + 2 * margin) * scale, (bottom - top + 2 * margin) * scale);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.setPixel(x, y, 0xFFFFFFFFu);
  // Each bar is moved so that the leftmost one starts at margin * scale = 60 picture pixels. Right
  // and bottom are exclusive, which keeps the widths of bars and gaps in proportion for the
  // scanner.
  for (const ui::TRect& r : bars)
    for (int y = (r.Top - top + margin) * scale; y < (r.Bottom - top + margin) * scale; ++y)
      for (int x = (r.Left - left + margin) * scale; x < (r.Right - left + margin) * scale; ++x)
        picture.setPixel(x, y, 0xFF000000u);
  return picture;
}

// ---- the bars --------------------------------------------------------------------------------------

TEST(LabelBars, OurCode128MatchesTheLibrarysAndItsGs1FormScans) {
  for (const std::string text : {"OSTIX-", "A0012345", "hello world 123", "~!@#"}) {
    // Set B is forced on the library because its automatic mode may switch to set C for runs of
    // digits, such as those in "A0012345", and would then give other bars for the same text.
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128B;
    // Zint's warnings are numbered below ZINT_ERROR, so a warning passes and only a real error
    // ends the test.
    ASSERT_LT(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size())),
              ZINT_ERROR);
    std::vector<bool> theirs;
    // The library packs eight modules to a byte, lowest bit first: module 10 is bit 2 of byte 1. A
    // set bit is a black module.
    for (int m = 0; m < symbol->width; ++m) theirs.push_back(((symbol->encoded_data[0][m / 8] >> (m % 8)) & 1) != 0);
    ZBarcode_Delete(symbol);
    EXPECT_EQ(label_barcode::code128SetB(text, false), theirs) << text;
  }
  // Short data is filled with zeros on the left to twelve digits before the check digit is added:
  // 3*3 + 2*1 + 1*3 = 14, and 6 more makes 20, so the last digit is 6.
  EXPECT_EQ(label_barcode::eanText("123", 13), "0000000001236");
  // Of thirteen digits the first twelve are kept and the check digit is worked out anew. The
  // weighted sum of 471123456789 is 121, so the typed 0 becomes 9.
  EXPECT_EQ(label_barcode::eanText("4711234567890", 13), "4711234567899");
  EXPECT_EQ(label_barcode::eanText("1234567", 8), "12345670");
  // EAN-8 likewise keeps the first seven digits, so the 8 and 9 are dropped and the result equals
  // the line above.
  EXPECT_EQ(label_barcode::eanText("123456789", 8), "12345670");
}

// ---- the label sheet ----------------------------------------------------------------------------

class LabelSheetTest : public layout_test::LocalTill {
 protected:
  // A designer with one label of `code` and `data` in cell (0, 0).
  std::unique_ptr<TBarcodeNetForm> oneLabel(int code, const std::string& data) {
    // The type constants serve directly as positions in the type box, so the two orders have to
    // agree. EXPECT is used below because ASSERT cannot stand in a function that returns a value.
    auto f = std::make_unique<TBarcodeNetForm>(nullptr);
    f->code.setItemIndex(code);
    f->barcode.setText(data);
    f->col.setText("1");
    f->row.setText("1");
    EXPECT_TRUE(f->refreshClick(nullptr));
    return f;
  }
  // What the scanner reads of the label in cell (0, 0).
  static Lines scanned(TBarcodeNetForm& f) {
    // With the default layout cell (0, 0) runs from (10, 15.15) to (73.33, 41.85) mm, so 80 by 45
    // mm from the page's corner holds it whole.
    const ui::TRect cell{0, 0, ui::mmToPagePixels(80), ui::mmToPagePixels(45)};
    return ui::testing::readBarcodes(barsOf(f.Preview1.Document.Page(1), cell));
  }
};

TEST_F(LabelSheetTest, EachTypeDrawsBarsThatScanAndTheDigitTypesRefuseLetters) {
  // `data` is what is typed, `read` what the scanner must return and `shown` the text printed with
  // the bars. They differ from the input where a check digit is added or replaced.
  const struct {
    int code;
    std::string data, read, shown;
  } cases[] = {
      {label_barcode::ean13, "123", "0000000001236", "0000000001236"},
      {label_barcode::ean13, "4711234567890", "4711234567899", "4711234567899"},
      {label_barcode::ean8, "1234567", "12345670", "12345670"},
      {label_barcode::code128B, "OSTIX-77", "OSTIX-77", "OSTIX-77"},
      {label_barcode::code39, "ABC-123", "ABC-123", "ABC-123"},
      {label_barcode::code93, "ABC123", "ABC123", "ABC123"},
      {label_barcode::code25, "12345678", "12345678", "12345678"},
      {label_barcode::code128C, "12345678", "12345678", "12345678"},
      {label_barcode::ean128B, "AB12", "AB12", "AB12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    auto f = oneLabel(c.code, c.data);
    const Lines read = scanned(*f);
    ASSERT_EQ(read.size(), 1u);
    // A scanner may mark the GS1 form's start; the data follows it.
    // (and an EAN-13 that starts with 0 reads as its 12-digit UPC form).
    const std::string want = c.read.size() == 13 && c.read[0] == '0' && read[0].size() == 12 ? c.read.substr(1) : c.read;
    // The length is checked first because the subtraction below is unsigned: a shorter reading
    // would wrap round and make substr throw.
    ASSERT_GE(read[0].size(), want.size()) << read[0];
    EXPECT_EQ(read[0].substr(read[0].size() - want.size()), want);
    EXPECT_TRUE(has(f->Preview1.Document.Page(1), c.shown));
  }
  for (auto [code, message] : {std::pair{label_barcode::ean13, "EAN13 條碼的首字串必須是數字."},
                               {label_barcode::ean8, "EAN8 條碼的首字串必須是數字."},
                               {label_barcode::code25, "Code 25 條碼的首字串必須是數字."}}) {
    // Two columns and one row give a second label after the refused one, which shows how drawing
    // goes on from there.
    TBarcodeNetForm f(nullptr);
    f.barcode.setText("12A");
    f.col.setText("2");
    f.row.setText("1");
    // Choosing the type refuses the letters at once.
    responder().expectMessage("條碼的首字串必須是數字.");
    // The message is expected before the handler runs, since the box opens inside that call.
    f.code.setItemIndex(code);
    f.codeChange(nullptr);
    EXPECT_EQ(f.barcode.Text(), "");
    // Typed again, the label refuses them: no bars, no texts; the next
    // label has an empty text and draws no bars either.
    f.barcode.setText("12A");
    responder().expectMessage(message);
    // A refused barcode text does not fail the refresh. It still returns true, unlike the copy
    // count without a number in the test of the default sheet.
    ASSERT_TRUE(f.refreshClick(nullptr));
    EXPECT_EQ(f.barcode.Text(), "");
    const ui::PrintedPage& page = f.Preview1.Document.Page(1);
    EXPECT_TRUE(barsOf(page, {0, 0, 10000, 10000}).Empty());
    // Empty data run through the zero filling would print as nothing but zeros. has() compares
    // whole texts, so the twelve and the thirteen digit form each need their own check.
    EXPECT_FALSE(has(page, "000000000000"));
    EXPECT_FALSE(has(page, "0000000000000"));
    // The refused label ends before its texts; the next one has them.
    int names = 0;
    for (const layout_test::Placed& p : layout_test::placed(page))
      if (p.text == "貨品:") ++names;
    EXPECT_EQ(names, 1);
  }
}

TEST_F(LabelSheetTest, MemoLinesPiecesCentringAndFreeTexts) {
  auto f = oneLabel(label_barcode::code128B, "X1");
  f->string3.setText("第一行\r\n第二行\r\n第三行");
  f->string3Text.v.setText("8");
  f->space3.setText("4");
  f->string4.h.setText("0");
  f->string5.h.setText("-3");
  f->string6.box().setText("自由字");
  f->string6.h.setText("7");
  f->string6.v.setText("20");
  ASSERT_TRUE(f->refreshClick(nullptr));
  // A pointer, not a reference, so that it can be set to the redrawn page after each refresh
  // below.
  const ui::PrintedPage* page = &f->Preview1.Document.Page(1);
  const double top = 15.15;
  // The vertical place counts from the cell's top and each further line adds the line space:
  // 23.15, 27.15 and 31.15 mm.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(find(*page, std::vector<std::string>{"第一行", "第二行", "第三行"}[k]).y, top + 8 + 4 * k, 0.2);
  // One free text has the horizontal place 0 and the other -3; neither may be printed.
  EXPECT_FALSE(has(*page, "字一"));
  EXPECT_FALSE(has(*page, "字二"));
  // The free text's places are offsets from the cell's corner at (10, 15.15), so 7 and 20 put it
  // at (17, 35.15) mm.
  EXPECT_NEAR(find(*page, "自由字").x, 10 + 7, 0.2);
  EXPECT_NEAR(find(*page, "自由字").y, top + 20, 0.2);

  f->string3.setText("貨品名稱");
  f->len.setText("4");
  ASSERT_TRUE(f->refreshClick(nullptr));
  page = &f->Preview1.Document.Page(1);
  // Each of these characters counts as two bytes, so a length of 4 gives the pieces 貨品 and 名稱, one
  // line space of 4 mm apart.
  EXPECT_NEAR(find(*page, "名稱").y - find(*page, "貨品").y, 4, 0.3);
  // Three bytes a piece never split a character: one character a piece.
  f->len.setText("3");
  ASSERT_TRUE(f->refreshClick(nullptr));
  page = &f->Preview1.Document.Page(1);
  for (const char* piece : {"貨", "品", "名", "稱"}) EXPECT_TRUE(has(*page, piece)) << piece;

  // A name at offset 0 is centred in the cell, even past its left edge.
  f->string1Text.h.setText("0");
  f->string1.setText(std::string(40, 'W'));
  ASSERT_TRUE(f->refreshClick(nullptr));
  page = &f->Preview1.Document.Page(1);
  const layout_test::Placed name = find(*page, std::string(40, 'W'));
  // The middle of the text must fall on the middle of the cell, 10 + 31.665 = 41.665 mm.
  EXPECT_NEAR((name.x + name.right) / 2, 10 + 63.33 / 2, 0.5);
  // Forty wide letters do not fit in 63.33 mm, so a centred text has to start left of the cell. A
  // start held at the cell's edge would fail here.
  EXPECT_LT(name.x, 10);
}

TEST_F(LabelSheetTest, TheDefaultSheetPapersAndCopies) {
  TBarcodeNetForm f(nullptr);
  ASSERT_TRUE(f.refreshClick(nullptr));
  EXPECT_DOUBLE_EQ(f.Preview1.Document.PageWidthMm(), 210);
  EXPECT_DOUBLE_EQ(f.Preview1.Document.PageHeightMm(), 297);
  // Columns and rows count from 0, so this is the last of 3 by 10 cells. Its origin is 10 + 2 *
  // 63.33 = 136.66 and 15.15 + 9 * 26.7 = 255.45 mm; adding one cell gives the far corner. The
  // tolerance takes up the rounding to page pixels.
  const ui::TPoint last = f.cellOrigin(2, 9);
  EXPECT_NEAR(ui::pagePixelsToMm(last.X) + 63.33, 199.99, 0.2);
  EXPECT_NEAR(ui::pagePixelsToMm(last.Y) + 26.7, 282.15, 0.2);
  int labels = 0;
  for (const layout_test::Placed& p : layout_test::placed(f.Preview1.Document.Page(1)))
    if (p.text == "OSTIX-") ++labels;
  EXPECT_EQ(labels, 30);
  // US Letter, US Legal and A3 have fixed sizes, so the width box is locked while one of them is
  // chosen.
  for (auto [index, w, h] : {std::tuple{6, 215.9, 279.4}, {7, 215.9, 355.6}, {0, 297.0, 420.0}}) {
    f.pageSize.setItemIndex(index);
    f.pageSizeChange(nullptr);
    EXPECT_DOUBLE_EQ(f.Preview1.Document.PageWidthMm(), w);
    EXPECT_DOUBLE_EQ(f.Preview1.Document.PageHeightMm(), h);
    EXPECT_TRUE(f.pageWidth.ReadOnly);
  }
  // The last choice takes its size from the two boxes, which is why they are filled before the
  // handler runs and why the width box is open again.
  f.pageSize.setItemIndex(8);
  f.pageWidth.setText("100");
  f.pageHeight.setText("60");
  f.pageSizeChange(nullptr);
  EXPECT_FALSE(f.pageWidth.ReadOnly);
  EXPECT_DOUBLE_EQ(f.Preview1.Document.PageWidthMm(), 100);

  // The box holds the number of copies, and each copy is a print job of its own.
  f.pageNo.setText("2");
  ASSERT_TRUE(f.refreshClick(nullptr));
  f.printActionExecute(nullptr);
  EXPECT_EQ(jobs().size(), 2u);
  // Cleared so that the check below sees only what the run with 0 copies sends. Zero is a valid
  // number and prints nothing.
  jobs().clear();
  f.pageNo.setText("0");
  ASSERT_TRUE(f.refreshClick(nullptr));
  f.printActionExecute(nullptr);
  EXPECT_TRUE(jobs().empty());
  f.pageNo.setText("x");
  responder().expectMessage("列印張數: 必須是數字.");
  EXPECT_FALSE(f.refreshClick(nullptr));
}

TEST_F(LabelSheetTest, TheSettingsMenuEditsTheTerminalsSheetInPlace) {
  registerLayoutForms();
  BarcodeSetup sheet;
  fillInitialBarcodeSetup(sheet);
  BackOfficeOpening o = openingOf(BackOfficeForm::barcodeDesigner, nullptr, nullptr);
  o.barcodeSetup = &sheet;
  // The answer runs while the form is modal, after the opener has loaded the sheet and drawn the
  // sample and before it stores the boxes back into the record.
  responder().expectForm("TBarcodeNetForm").answer([](ui::TForm& form) {
    auto& d = dynamic_cast<TBarcodeNetForm&>(form);
    // The sample sheet was drawn from the terminal's layout.
    EXPECT_EQ(d.Preview1.Document.PageCount(), 1);
    EXPECT_TRUE(has(d.Preview1.Document.Page(1), "OSTIX-"));
    d.row.setText("5");
    d.string1.setText("品名:");
    form.ModalResult = ui::mrOk;
  });
  openBackOfficeForm(o);
  EXPECT_EQ(sheet.row, 5);
  // The form is already destroyed here. The text can still be read because the opener had it kept
  // in o.texts, so `o` must live as long as the sheet is read.
  EXPECT_STREQ(sheet.string1, "品名:");
  EXPECT_EQ(sheet.type, 0);
  // The registration is not tied to the fixture and would stay for later tests, so an empty opener
  // takes its place.
  registerBackOfficeForm(BackOfficeForm::barcodeDesigner, {});
}

// ---- the shop's layout on the server -------------------------------------------------------------

class LabelExchange : public LabelSheetTest {
 protected:
  void SetUp() override {
    LabelSheetTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin->employee(), 0);
  }
  // Declared before `admin` because members are destroyed in reverse order: the till's link goes
  // first, while the server object still exists.
  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  std::unique_ptr<testing_support::ShopTill> admin;
};

TEST_F(LabelExchange, AnUploadComesBackWholeAndTheTerminalKeepsItsPrinterAndPicture) {
  TBarcodeNetForm f(nullptr);
  f.connection = &admin->connection();
  f.Show();
  // The question comes before the check of the counts, so a row count of 0 brings up both boxes,
  // in this order.
  f.row.setText("0");
  responder().expectMessage("把以上的設定上載到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("行列數量錯誤, 不能更改.");
  f.uploadButton.click();

  // A layout unlike the default in every field the wire carries.
  f.row.setText("4");
  f.col.setText("2");
  f.code.setItemIndex(label_barcode::ean13);
  f.barcode.setText("471");
  f.string1.setText("名稱");
  f.string3.setText("一\r\n二");
  f.string7.box().setText("第七");
  f.priceText.h.setText("12.5");
  f.cellWidth.setText("90.5");
  f.len.setText("6");
  f.barcodeAlign.setItemIndex(2);
  f.pageSize.setItemIndex(6);
  f.pageSizeChange(nullptr);
  f.printString.setChecked(false);
  ui::TFont font;
  font.Name = "標楷體";
  font.Height = -21;
  responder().expect(ModalKind::Font).answerFont(font);
  f.idText.font.click();
  // The two designers are given different printers, 0 here and 1 in the second one, so a printer
  // carried along by the layout would show up after the download.
  f.printer.setItemIndex(0);
  responder().expectMessage("把以上的設定上載到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("已成功把以上的設定上載到伺服器.");
  f.uploadButton.click();

  // Takes the uploaded values from the boxes as a record, to be compared with what the second
  // designer holds after its download.
  BarcodeSetup sent;
  std::string error;
  ASSERT_TRUE(f.storeSettings(sent, error));
  TBarcodeNetForm other(nullptr);
  other.connection = &admin->connection();
  other.Show();
  other.printer.setItemIndex(1);
  // The picture is set before the download, since only then does finding it afterwards prove that
  // the download left it alone.
  ui::TBitmap logo;
  logo.setSize(8, 8);
  other.image.Picture.Bitmap = logo;
  responder().expectMessage("由伺服器下載以上設定嗎?").answer(ui::mrYes);
  responder().expectMessage("己成功由伺服器下載以上設定.");
  other.downloadButton.click();
  BarcodeSetup back;
  ASSERT_TRUE(other.storeSettings(back, error));
  // Every field the wire carries, compared as the wire writes them.
  WWWconnection a, b;
  // The two connections serve only as buffers here: the record is written into them and nothing is
  // sent.
  writeRecord(sent, a);
  writeRecord(back, b);
  // Built with explicit lengths, the strings compare every byte, including zero bytes that would
  // end a C string.
  EXPECT_EQ(std::string(a.sendBuffer.get(), a.sendLength), std::string(b.sendBuffer.get(), b.sendLength));
  EXPECT_EQ(other.printer.ItemIndex(), 1);
  EXPECT_EQ(other.image.Picture.Bitmap.Width(), 8);
  EXPECT_EQ(other.idText.box().Font.Name, "標楷體");
  EXPECT_EQ(other.string3.Text(), "一\r\n二");
  f.Hide();
  other.Hide();
}

TEST_F(LabelExchange, AClerkWithoutTheRightCannotUpload) {
  // ~(1 << 10) sets every bit but bit 10 and the other masks are full, so the refusal below can
  // come from that one right alone.
  ASSERT_GT(admin->addEmployee("C1", "PW", -1, -1, ~(1 << 10), -1), 0);
  testing_support::ShopTill clerk(server.port(), "C1", "PW", 3);
  ASSERT_GT(clerk.employee(), 0);
  TBarcodeNetForm f(nullptr);
  f.connection = &clerk.connection();
  f.Show();
  responder().expectMessage("把以上的設定上載到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("不能更改.");
  f.uploadButton.click();
  // No answer: nothing sent.
  responder().expectMessage("由伺服器下載以上設定嗎?").answer(ui::mrNo);
  f.downloadButton.click();
  f.Hide();
}

// ---- the drink sticker -----------------------------------------------------------------------------

class Sticker : public layout_test::LocalTill {};

TEST_F(Sticker, PlacesAtZeroAreLeftOutAndTheSeatFontIsTheSeatsAlone) {
  TBarReceiptForm f(nullptr);
  f.Show();
  f.seat.topBox.setText("0");
  f.footTopBox.setText("0");
  f.refresh.click();
  const ui::PrintedPage& page = f.page.Page(1);
  EXPECT_FALSE(has(page, "13"));
  EXPECT_FALSE(has(page, "單號:"));
  EXPECT_FALSE(has(page, "金額:"));
  EXPECT_TRUE(has(page, "Soft Drink"));
  // The seat gets a place again, as a text left out could not show its font.
  f.seat.topBox.setText("18");
  ui::TFont big;
  big.Name = "標楷體";
  big.Height = -30;
  responder().expect(ModalKind::Font).answerFont(big);
  f.seat.fontButton.click();
  for (const ui::CanvasOp& op : f.page.Page(1).ops) {
    if (op.kind != ui::CanvasOpKind::TextOut) continue;
    // The two sides must agree for each text: the seat number has the new face and no other text
    // has it.
    EXPECT_EQ(op.font.Name == "標楷體", op.text == "13") << op.text;
  }
  // The close box stores as "退出" does.
  f.closeByUser();
  dbCursor<BarReceiptSetup> rows;
  ASSERT_EQ(rows.selectAll(), 1u);
  EXPECT_EQ(rows.current()->seatTop, 18);
  EXPECT_EQ(rows.current()->footTop, 0);
  // The font is stored as bytes and may fail to read back, so the result is tested before it is
  // used.
  const auto font = ui::LogFont::fromBytes(rows.current()->seatFont.base(), rows.current()->seatFont.length());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->faceName, "標楷體");
}

TEST_F(Sticker, ABoxWithoutANumberKeepsTheStoredLayout) {
  {
    // The first form lives in a block of its own, so the second one is made after the first has
    // stored its width and is gone.
    TBarReceiptForm f(nullptr);
    f.Show();
    f.pageWidthBox.setText("60");
    f.exitAction.Execute();
  }
  TBarReceiptForm f(nullptr);
  // Checked before Show(): the constructor already reads the stored layout.
  EXPECT_DOUBLE_EQ(f.pageWidth, 60);
  f.Show();
  f.price.leftBox.setText("左");
  responder().expectMessage("price 橫: 必須是數字.");
  f.exitAction.Execute();
  EXPECT_TRUE(f.Visible);
  dbCursor<BarReceiptSetup> rows;
  ASSERT_EQ(rows.selectAll(), 1u);
  // The refusal keeps the whole stored row as it was, and the form stays open so that the box can
  // be corrected.
  EXPECT_EQ(rows.current()->priceLeft, 40);
  EXPECT_FLOAT_EQ(rows.current()->pageWidth, 60);
  f.Hide();
}

}  // namespace
