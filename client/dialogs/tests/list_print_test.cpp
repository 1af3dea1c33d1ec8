// The invoice summary and the picture lists, headless: the forms filled as
// the report screens fill them, printed, and the jobs read back; the photos
// come from a real ZorvantaServer whose products were sent with a JPEG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/list_fr_forms.h"
#include "client/dialogs/tests/program_folder_test.h"
#include "platform/clock.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"
#include "ui/graphics.h"
#include "ui/headless.h"
#include "ui/raw_printer.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Returned by reference, so that a test can also empty the list between prints.
std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }

// The top edge of the first text on the page that reads `text` (-1: none).
int topOf(const ui::PrintedPage& page, const std::string& text) {
  // The whole text must match, so a cell is found only by its complete value. Operations keep one
  // text per printed object, while lines() joins the texts standing side by side with spaces.
  for (const ui::CanvasOp& op : page.ops)
    if ((op.kind == ui::CanvasOpKind::TextRect || op.kind == ui::CanvasOpKind::TextOut) && op.text == text)
      return op.y;
  return -1;
}

// Grows the grid when the row is missing but never shrinks it, and leaves columns beyond the given
// cells as they are. After setRowCount(1), filling row 1 gives two rows: the titles and one
// record.
void setRow(TTemplatePrintForm& f, int row, const Lines& cells) {
  if (f.grid.RowCount() <= row) f.grid.setRowCount(row + 1);
  for (std::size_t c = 0; c < cells.size(); ++c) f.grid.Cells[static_cast<int>(c)][row] = cells[c];
}

// Two known printers, with the first as the default, set before a test builds its form, since the
// forms offer the system's printers for choice. Index 1 in the combo is therefore "Office".
class ListPrintTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ui::headless::current().printers = {"A4", "Office"};
    ui::headless::current().defaultPrinterIndex = 0;
  }
};

TEST_F(ListPrintTest, TheInvoiceSummaryPrintsTheMonthOnItsBuiltInTemplate) {
  TInvoiceFRForm form(nullptr);
  // Nobody has saved this file: building the form wrote its built-in template there.
  ASSERT_TRUE(fs::exists(dir.file("invoice_tw.fr3")));
  // Cuts the grid back to the title row, so that only the records set below are printed.
  form.grid.setRowCount(1);
  setRow(form, 1, {"01", "AB10000001-AB10000050", "12,500", ""});
  setRow(form, 2, {"02", "AB10000051-AB10000080", "8,200", "AB10000060"});
  // Values printed once per document are not grid cells; the template reads them from the labels
  // by name.
  form.label("year").Caption = "115";
  form.label("month").Caption = "12";
  form.label("day").Caption = "31";
  form.label("nextStart").Caption = "AB10000081";
  form.label("voidCount").Caption = "1";
  form.printButtonClick(nullptr);
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0].printer, "") << "the template's printer: the system's default";
  Lines lines = jobs()[0].pages.at(0).lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "營業人使用二聯式收銀機統一發票明細表");
  EXPECT_EQ(lines[1], "中華民國 115 年 12 月 31 日");
  // The first record's empty fourth cell adds nothing to its line, while the second record's line
  // ends with its voided number.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "01 AB10000001-AB10000050 12,500"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "02 AB10000051-AB10000080 8,200 AB10000060"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "作廢張數: 1"), lines.end());
  EXPECT_FALSE(form.printing);

  // A copy count of 0 prints nothing, and waits no more than 5 s for a
  // print still on its way.
  form.frxReport1.Copies = 0;
  // Nothing will clear the flag here, so the form waits its full limit: five waits of one second,
  // 5000 ms on the clock. It then returns normally, since a copy count of 0 is not a failure.
  form.printing = true;
  const std::uint64_t start = platform::clock::tickCount();
  form.printButtonClick(nullptr);
  EXPECT_EQ(platform::clock::tickCount() - start, 5000u);
  EXPECT_EQ(jobs().size(), 1u);

  // A printer that refuses the job: the caller hears of it.
  form.frxReport1.Copies = 1;
  form.frxReport1.PrinterName = "稅務";
  // The printer's path lies in a folder that does not exist, so the job cannot be written.
  ui::setRawPrinters({{"稅務", ui::RawPrinter{dir.file("no-such-folder/printer"), {}, 0}}});
  EXPECT_THROW(form.printButtonClick(nullptr), EPrintFailed);
  // The raw printer table outlives the test and has to be emptied. EXPECT_THROW lets the test run
  // on to this line even when the check fails.
  ui::setRawPrinters({});
  // A failed print must clear the flag too, or the next one would wait for a job that is no longer
  // on its way.
  EXPECT_FALSE(form.printing);
}

TEST_F(ListPrintTest, WithoutAConnectionNamesAndNumbersPrintAndNoPicture) {
  struct Case {
    const char* file;
    std::function<std::unique_ptr<TPhotoListFRForm>()> make;
    Lines row;
    std::string line;  // the first data line printed
  };
  // Each row is laid out as its form's columns, and the expected line shows which of them the
  // template prints. The stock row puts out columns 1, 5, 2 and 8, giving "4710001 紅茶 12 480"; its
  // category in column 4 stays off the line. Column 0 holds the product's number, which serves
  // only to fetch a photo.
  const Case cases[] = {
      {"sale.fr3", [] { return std::make_unique<TFRSaleForm>(nullptr); },
       {"7", "4710001", "紅茶", "2", "40", "80"}, "4710001 紅茶 2 40 80"},
      {"stock.fr3",
       [] {
         // This form and the consignment one are told their template's name, while the sales form
         // has its file as soon as it is built.
         auto f = std::make_unique<TFRStockForm>(nullptr);
         f->setTemplate("stock.fr3");
         return f;
       },
       {"7", "4710001", "12", "", "飲品", "紅茶", "", "", "480"}, "4710001 紅茶 12 480"},
      {"csreport.fr3",
       [] {
         auto f = std::make_unique<TFRCSReportForm>(nullptr);
         f->loadTemplate("csreport.fr3");
         return f;
       },
       {"7", "2026/12/01", "王先生", "紅茶", "3", "120", "90"}, "2026/12/01 王先生 紅茶 3 120 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The job list is shared by all cases; without this the count of one job would hold only for
    // the first.
    jobs().clear();
    {
      std::unique_ptr<TPhotoListFRForm> form = c.make();
      EXPECT_TRUE(fs::exists(dir.file(c.file)));
      form->grid.setRowCount(1);
      setRow(*form, 1, c.row);
      setRow(*form, 2, c.row);
      form->printButtonClick(nullptr);
      ASSERT_EQ(jobs().size(), 1u);
      const ui::PrintedPage& page = jobs()[0].pages.at(0);
      // Product number 7 is given, but with no link there is nobody to ask for its photo. The list
      // prints all the same.
      EXPECT_TRUE(page.pictures.empty());
      Lines lines = page.lines();
      // The same record was set twice, so its line has to appear twice.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 2);
      // Removed while the form is still alive. Otherwise the check after the block would find the
      // file written when the form was made and prove nothing about its destruction.
      fs::remove(dir.file(c.file));
    }
    // Destroyed: the template is written back.
    EXPECT_TRUE(fs::exists(dir.file(c.file)));
  }
}

// A shop whose products carry photos.
class PhotoListTest : public ListPrintTest {
 protected:
  // Stores three products before each test: two with photos of different shapes and one with none.
  // Their numbers, assigned by the server, go into column 0 of the lists.
  void SetUp() override {
    ListPrintTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(till.employee(), 0);
    category = addProductCategory(till, "飲品");
    ASSERT_GT(category, 0);
    tea = addProduct("紅茶", "4710001", photo(300, 200, 0xFFC04020u));
    coffee = addProduct("咖啡", "4710002", photo(200, 300, 0xFF203080u));
    water = addProduct("水", "4710003", "");
  }
  static std::string photo(int w, int h, std::uint32_t colour) {
    ui::TBitmap bmp;
    bmp.setSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bmp.setPixel(x, y, colour);
    return ui::encodeJpeg(bmp, 90);
  }
  // The fields must be written in the order the server reads them: class name, record, stock
  // lines, printers, then the photo's length and its bytes. An empty photo is sent as length 0
  // with no bytes after it. The check is an EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  std::int32_t addProduct(const char* name, const char* barcode, const std::string& jpeg) {
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(category);
    const std::int32_t oid = till.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Product");
      writeRecord(p, con);
      putValue<std::int32_t>(con, 0);  // no stock lines
      putString(con, "");              // no printers
      putValue<std::int32_t>(con, static_cast<std::int32_t>(jpeg.size()));
      putBytes(con, jpeg.data(), jpeg.size());
    });
    EXPECT_GT(oid, 0) << name;
    return oid;
  }
  // Declared before the till, which needs its port; members are destroyed in reverse, so the till
  // is gone before the server stops.
  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  testing_support::ShopTill till{server.port(), "ADMIN", "OPEN"};
  std::int32_t category = 0, tea = 0, coffee = 0, water = 0;
};

TEST_F(PhotoListTest, TheSalesListSizesEachLineAndFetchesItsPhoto) {
  TFRSaleForm form(nullptr);
  form.connection = &till.connection();
  form.grid.setRowCount(1);
  // A "-" in column 0 marks a line that belongs to no product, such as a service charge or a
  // discount.
  setRow(form, 1, {"-", "", "服務費", "1", "50", "50"});
  setRow(form, 2, {std::to_string(tea), "4710001", "紅茶", "2", "40", "80"});
  setRow(form, 3, {std::to_string(water), "4710003", "水", "1", "10", "10"});
  setRow(form, 4, {std::to_string(coffee), "4710002", "咖啡", "1", "60", "60"});
  setRow(form, 5, {"-", "", "折扣", "1", "-10", "-10"});

  // What the link last received before the print: a line without a
  // product sends nothing, so a list of such lines leaves it as it was.
  {
    TFRSaleForm dashes(nullptr);
    dashes.connection = &till.connection();
    dashes.grid.setRowCount(1);
    setRow(dashes, 1, {"-", "", "服務費", "1", "50", "50"});
    // Fetching one photo first leaves a known length on the link. Printing a list without products
    // must leave that length untouched.
    ASSERT_TRUE(dashes.fetchPhoto(std::to_string(tea)));
    const std::uint32_t received = till.connection().receiveLength;
    ASSERT_GT(received, 8u);
    dashes.printButtonClick(nullptr);
    EXPECT_EQ(till.connection().receiveLength, received) << "no ProductPhoto asked";
    EXPECT_TRUE(jobs().back().pages.at(0).pictures.empty());
    // Drops the trial print, so that the count below sees only the real one.
    jobs().clear();
  }

  form.printButtonClick(nullptr);
  ASSERT_EQ(jobs().size(), 1u);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  // The small copies of the two photos, in line order; water has none.
  ASSERT_EQ(page.pictures.size(), 2u);
  // The page carries reduced copies 144 wide: 300 x 200 becomes 144 x 96, and 200 x 300 becomes
  // 144 x 216.
  EXPECT_EQ(page.pictures[0]->Width(), 144);
  EXPECT_EQ(page.pictures[0]->Height(), 96);
  EXPECT_EQ(page.pictures[1]->Height(), 216);
  const int service = topOf(page, "服務費"), teaTop = topOf(page, "紅茶"), waterTop = topOf(page, "水"),
            coffeeTop = topOf(page, "咖啡"), discount = topOf(page, "折扣");
  ASSERT_GT(service, 0);
  // Lines with and without a photo alternate, so each height is also checked right after the other
  // kind: a short line must not leave the next photo line short, nor the reverse.
  EXPECT_EQ(teaTop - service, TFRSaleForm::kTextLineHeight) << "a line without a product takes one text line";
  EXPECT_EQ(waterTop - teaTop, 98) << "a photo line keeps the template's height";
  EXPECT_EQ(coffeeTop - waterTop, TFRSaleForm::kTextLineHeight) << "no photo: one text line";
  EXPECT_EQ(discount - coffeeTop, 98);
  // Every photo stands inside its line.
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::StretchDraw) {
      // A photo may start up to 2 units above its line's text, but must end before the text of the
      // next line.
      const bool inTea = op.rect.Top >= teaTop - 2 && op.rect.Bottom <= waterTop;
      const bool inCoffee = op.rect.Top >= coffeeTop - 2 && op.rect.Bottom <= discount;
      EXPECT_TRUE(inTea || inCoffee) << op.rect.Top << "-" << op.rect.Bottom;
    }
}

TEST_F(PhotoListTest, ADamagedStoredPhotoLeavesItsPictureEmptyAndTheListPrints) {
  // The server sends the small copy when there is one: it is damaged.
  const fs::path small = fs::path(server.folder()) / "photo" / (std::to_string(tea) + "S.jpg");
  // Makes sure that the file damaged next is the one the server wrote, and not a new file that
  // nobody reads.
  ASSERT_TRUE(fs::exists(small));
  std::ofstream(small, std::ios::binary | std::ios::trunc) << "\xFF\xD8\xFF\xE0 not a picture";
  TFRStockForm stock(nullptr);
  stock.setTemplate("stock.fr3");
  stock.connection = &till.connection();
  stock.grid.setRowCount(1);
  setRow(stock, 1, {std::to_string(tea), "4710001", "12", "", "飲品", "紅茶", "", "", "480"});
  setRow(stock, 2, {std::to_string(coffee), "4710002", "5", "", "飲品", "咖啡", "", "", "300"});
  stock.label("totalQuantity").Caption = "17";
  stock.label("totalAmount").Caption = "780";
  // Picks "Office" in the combo. This form prints to the chosen printer, whereas the invoice
  // summary keeps to its template's own.
  stock.printer.setItemIndex(1);
  stock.printButtonClick(nullptr);
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0].printer, "Office");
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  // The damaged photo only costs its own picture. The height of 216 tells that the one left is the
  // coffee's, and the tea's text line is still printed.
  ASSERT_EQ(page.pictures.size(), 1u) << "the coffee's photo only";
  EXPECT_EQ(page.pictures[0]->Height(), 216);
  Lines lines = page.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "4710001 紅茶 12 480"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "總數: 17 總額: 780"), lines.end());

  // The consignment list fetches by its column 0 too.
  TFRCSReportForm cs(nullptr);
  cs.loadTemplate("csreport.fr3");
  cs.connection = &till.connection();
  cs.grid.setRowCount(1);
  setRow(cs, 1, {std::to_string(coffee), "2026/12/01", "王先生", "咖啡", "3", "180", "120"});
  cs.printButtonClick(nullptr);
  // The stock list's job is still in the list, so the last job is the one to look at.
  EXPECT_EQ(jobs().back().pages.at(0).pictures.size(), 1u);
}

}  // namespace
