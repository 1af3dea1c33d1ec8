// The product list's workbook exchange against real ZorvantaServer
// processes: a shop of three branches exported through the list (the file
// read back cell by cell), that file imported into a second, empty shop
// and the products read back from its server; sheets written with the
// spreadsheet wrapper for the import's stops, the change import and the
// option prices. The forms run headless; dialogs are answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/code_tables.h"
#include "client/catalogue/product_sheets.h"
#include "client/tests/product_shop.h"
#include "common/grid_import.h"
#include "common/jov_excel.h"
#include "platform/big5.h"
#include "schema/search_word.h"
#include "testing/office.h"

namespace {

using ui::headless::ModalKind;

// A product as its server gives it back (SELECT "Product").
struct Stored {
  std::string category, brand, id, barcode, name, rName, printer;
  std::u16string uniName;
  float packagePrice = 0, purchaseCost = 0, commission = 0;
  bool noStock = false;
  std::int32_t quantity = 0;
  std::vector<std::string> kitchens;
  std::vector<std::int32_t> stock;
  std::vector<float> price;
};

class ProductSheets : public product_shop::ProductShopTest {
 protected:
  std::vector<const char*> addedBranches() const override { return {"北店", "中店"}; }
  void SetUp() override {
    ProductShopTest::SetUp();
    if (HasFatalFailure()) return;
    registerProductSheets();
    rice = product_shop::addCategory(admin, "飯類");
    plain = product_shop::addBrand(admin, "標準");
    ASSERT_GT(rice, 0);
    ASSERT_GT(plain, 0);
  }
  void TearDown() override {
    productListScreens().spreadsheet = nullptr;
    ProductShopTest::TearDown();
  }
  // The list in list mode over a shop's link, with its categories and
  // set-meal types as start-up reads them.
  static void prepare(TProductListForm& list, testing_support::ShopTill& till) {
    list.connection = &till.connection();
    list.category.Items.assign(1, "所有");
    list.brand.Items.assign(1, "所有");
    list.categoryOids.clear();
    list.brandOids.clear();
    for (const char* table : {"ProductCategory", "ProductBrand"}) {
      const bool categories = std::string(table) == "ProductCategory";
      const std::int32_t n = till.request(LISTRECORD, [&](WWWconnection& c) { putString(c, table); });
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t oid = getValue<std::int32_t>(till.connection());
        getString(till.connection());
        std::string name = getString(till.connection());
        (categories ? list.categoryOids : list.brandOids).push_back(oid);
        (categories ? list.category : list.brand).Items.push_back(name);
      }
    }
    list.category.setItemIndex(0);
    list.brand.setItemIndex(0);
    list.Show();
  }
  static Stored fetch(testing_support::ShopTill& till, std::int32_t oid) {
    Stored s;
    WWWconnection& c = till.connection();
    EXPECT_EQ(till.request(SELECT,
                           [&](WWWconnection& x) {
                             putString(x, "Product");
                             putValue(x, oid);
                           }),
              STATUS_DONE);
    Product p;
    readRecord(p, c);
    s.id = p.id;
    s.barcode = p.barcode;
    s.name = p.name;
    s.rName = p.rName;
    // "不列印" is the form's name for no sticker printer.
    s.printer = std::string(p.printer) == "不列印" ? std::string() : std::string(p.printer);
    s.uniName = unitsOf(p.uniName);
    s.packagePrice = p.packagePrice;
    s.purchaseCost = p.purchaseCost;
    s.commission = p.commission;
    s.noStock = p.noStock;
    s.quantity = p.quantity;
    for (std::string k = getString(c); !k.empty(); k = getString(c)) s.kitchens.push_back(k);
    const std::int32_t n = getValue<std::int32_t>(c);
    for (std::int32_t i = 0; i < n; ++i) {
      getString(c);
      BranchInfo line;
      readRecord(line, c);
      s.stock.push_back(line.quantity);
      s.price.push_back(line.price);
    }
    return s;
  }
  // Every product a list shows, by barcode.
  static std::map<std::string, Stored> products(TProductListForm& list, testing_support::ShopTill& till) {
    list.pageOffset = 0;
    list.loadPage();
    std::map<std::string, Stored> out;
    for (int r = 1; r < list.grid.RowCount(); ++r) {
      Stored s = fetch(till, std::atoi(list.grid.cell(0, r).c_str()));
      s.category = list.grid.cell(14, r);
      s.brand = list.grid.cell(15, r);
      out[s.barcode] = s;
    }
    return out;
  }
  // A workbook of the product layout: row 1 captions, then these rows
  // (columns A on).
  std::string workbook(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    const std::string path = dir.path() + "/" + name;
    TJovExcel x(path);
    x.startApplication();
    x.openWorkbook();
    x.setCellValue(1, 1, "類別");
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        if (!rows[r][c].empty()) x.setCellValue(static_cast<int>(c) + 1, static_cast<int>(r) + 2, rows[r][c]);
      }
    }
    x.save(path);
    x.quit();
    return path;
  }
  std::int32_t addProduct(const char* id, const char* barcode, const char* name, const std::vector<std::int32_t>& stock,
                          float price, const std::function<void(Product&)>& more = {},
                          const std::vector<const char*>& kitchens = {}) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(rice));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(plain));
    p.id = id;
    p.barcode = barcode;
    p.name = name;
    if (more) more(p);
    std::vector<product_shop::Line> lines;
    for (std::size_t i = 0; i < stock.size(); ++i) lines.push_back({branchOids[i], stock[i], price});
    return product_shop::addProduct(link(), p, lines, kitchens);
  }

  std::int32_t rice = 0, plain = 0;
};

TEST_F(ProductSheets, AnExportedShopImportsIntoAnEmptyShopWithItsStockPerBranch) {
  const std::u16string wide = u"雞饭";  // 饭 has no Big5 form
  ASSERT_GT(addProduct("R1", "111", "雞飯", {5, 6, 7}, 30,
                       [&](Product& p) {
                         p.packagePrice = 2;
                         p.purchaseCost = 10.5f;
                         p.commission = 1;
                         p.printer = "K2";
                         p.rName = "雞飯收據";
                         storeUnits(p.uniName, wide);
                       },
                       {"K1"}),
            0);
  ASSERT_GT(addProduct("R2", "222", "白飯", {0, 0, 0}, 12, [](Product& p) { p.noStock = true; }), 0);

  TProductListForm list(nullptr);
  prepare(list, admin);
  const std::string file = dir.path() + "/products.xls";
  responder().expect(ModalKind::SaveFile).answerText(file);
  expectBox("2資料已成功輸出到" + file + ", 開啟嗎?", ui::mrNo);
  ASSERT_TRUE(list.exportButton.click());

  // The office program opens it with the same cells.
  const testing_support::OfficeRows office = testing_support::officeShownRows(file);
  ASSERT_EQ(office.size(), 3u);
  ui::TAdvStringGrid back(nullptr, "back");
  readGridXls(file, back, true);
  ASSERT_EQ(back.ColCount(), 17) << "13 product columns, three branches, the receipt name";
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> ours = back.rowTexts(r);
    while (!ours.empty() && ours.back().empty()) ours.pop_back();
    EXPECT_EQ(office[static_cast<std::size_t>(r)], ours) << "row " << r;
  }
  ASSERT_EQ(back.RowCount(), 3);
  const std::vector<std::string> captions = back.rowTexts(0);
  EXPECT_EQ(captions[0], "類別");
  EXPECT_EQ(captions[12], "廚房列印機");
  EXPECT_EQ(captions[14], "北店");
  EXPECT_EQ(captions[15], "中店");
  EXPECT_EQ(captions[16], "單據名");
  int r1 = back.cell(3, 1) == "111" ? 1 : 2;
  EXPECT_EQ(back.rowTexts(r1), (std::vector<std::string>{"飯類", "標準", "R1", "111", "雞飯", platform::utf16ToBig5(wide),
                                                           "2.00", "30.00", "10.50", "1.00", "N", "K2", "K1", "5", "6", "7",
                                                           "雞飯收據"}));
  EXPECT_EQ(back.WideCell(5, r1), wide);
  const int r2 = 3 - r1;
  EXPECT_EQ(back.cell(10, r2), "Y");
  EXPECT_EQ(back.cell(11, r2), "不列印");
  EXPECT_EQ(back.cell(12, r2), "") << "no kitchen printer";

  // Without the cost right cost and commission are "0".
  currentEmployee.record.productCost = false;
  const std::string noCost = dir.path() + "/nocost.xls";
  responder().expect(ModalKind::SaveFile).answerText(noCost);
  expectBox("2資料已成功輸出到", ui::mrNo);
  ASSERT_TRUE(list.exportButton.click());
  ui::TAdvStringGrid hidden(nullptr, "hidden");
  readGridXls(noCost, hidden, false);
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(hidden.cell(8, r), "0");
    EXPECT_EQ(hidden.cell(9, r), "0");
  }
  currentEmployee.record.productCost = true;

  // A second shop with the same branches and no categories, types or products.
  testing_support::ShopServer empty{ZORVANTA_SERVER_604};
  ASSERT_TRUE(empty.ready()) << empty.output();
  testing_support::ShopTill other{empty.port(), "ADMIN", "OPEN"};
  for (const char* b : {"北店", "中店"}) ASSERT_GT(other.addBranch(b, b), 0);
  TProductListForm target(nullptr);
  prepare(target, other);
  ASSERT_EQ(target.category.Items.size(), 1u);
  responder().expect(ModalKind::OpenFile).answerText(file);
  expectBox("2資料已成功由" + file + "輸入.");
  ASSERT_TRUE(target.ImportButton.click());
  EXPECT_EQ(target.totalRecord.Caption, "總數: 2") << "the list reloaded";
  EXPECT_EQ(target.category.Items, (std::vector<std::string>{"所有", "飯類"})) << "created once";
  EXPECT_EQ(target.brand.Items, (std::vector<std::string>{"所有", "標準"}));

  const std::map<std::string, Stored> before = products(list, admin);
  const std::map<std::string, Stored> after = products(target, other);
  ASSERT_EQ(after.size(), 2u);
  for (const auto& [code, a] : before) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(after.count(code));
    const Stored& b = after.at(code);
    EXPECT_EQ(b.category, a.category);
    EXPECT_EQ(b.brand, a.brand);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.uniName, a.uniName);
    EXPECT_EQ(b.rName, a.rName);
    EXPECT_EQ(b.printer, a.printer);
    EXPECT_EQ(b.kitchens, a.kitchens);
    EXPECT_FLOAT_EQ(b.packagePrice, a.packagePrice);
    EXPECT_FLOAT_EQ(b.purchaseCost, a.purchaseCost);
    EXPECT_FLOAT_EQ(b.commission, a.commission);
    EXPECT_EQ(b.noStock, a.noStock);
    EXPECT_EQ(b.stock, a.stock);
    EXPECT_EQ(b.price, a.price);
    EXPECT_EQ(b.quantity, a.quantity);
  }
}

// A product sheet an office program wrote, in each format it saves: a
// merged title over the caption row, prices and stock with thousands
// separators, a barcode typed as a number and a cost that is a sum. The
// products store what the cells show.
TEST_F(ProductSheets, ASheetAnOfficeProgramWroteImportsAsItsCellsShow) {
  TProductListForm list(nullptr);
  prepare(list, admin);
  int n = 0;
  for (const char* format : {"xls", "xlsx", "ods"}) {
    SCOPED_TRACE(format);
    const std::string barcode = "47100" + std::to_string(++n);
    const testing_support::OfficeRows rows = {
        {"^產品匯入^5"},
        {"麵類", "標準", "'N0" + std::to_string(n), "=" + barcode, "湯麵", "", "=2", "#.1234.5", "+SUM(R2:S2)", "=1",
         "N", "", "", "#1200", "=0", "=3", "湯麵收據", "=6", "=4.5"},
    };
    const std::string path = testing_support::officeWorkbook(rows, dir.path(), std::string("office-") + format, format);
    responder().expect(ModalKind::OpenFile).answerText(path);
    expectBox("1資料已成功由" + path + "輸入.");
    ASSERT_TRUE(list.ImportButton.click());
    const std::map<std::string, Stored> stored = products(list, admin);
    ASSERT_TRUE(stored.count(barcode));
    const Stored& p = stored.at(barcode);
    EXPECT_EQ(p.id, "N0" + std::to_string(n));
    EXPECT_EQ(p.category, "麵類");
    EXPECT_EQ(p.rName, "湯麵收據");
    EXPECT_FLOAT_EQ(p.packagePrice, 2);
    EXPECT_FLOAT_EQ(p.purchaseCost, 10.5f) << "the sum's result";
    EXPECT_FLOAT_EQ(p.commission, 1);
    EXPECT_EQ(p.price, (std::vector<float>{1234.5f, 1234.5f, 1234.5f}));
    EXPECT_EQ(p.stock, (std::vector<std::int32_t>{1200, 0, 3}));
  }
}

// A sheet is taken whole or not at all: a row that does not read, a
// barcode twice in the sheet or one the server refuses leaves the shop as
// it was (no product, no category), and the message names the sheet's row.
TEST_F(ProductSheets, ARefusedSheetStoresNothingAndNamesTheSheetsRow) {
  ASSERT_GT(addProduct("X1", "999", "舊貨", {1, 1, 1}, 5), 0);
  TProductListForm list(nullptr);
  prepare(list, admin);
  const std::vector<std::string> categoriesBefore = list.category.Items, brandsBefore = list.brand.Items;
  auto nothingChanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(list.category.Items, categoriesBefore);
    EXPECT_EQ(list.brand.Items, brandsBefore);
    std::vector<std::string> names;
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "ProductCategory"); });
    for (std::int32_t i = 0; i < n; ++i) {
      getValue<std::int32_t>(admin.connection());
      getString(admin.connection());
      names.push_back(getString(admin.connection()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"飯類"}) << "no category left behind";
    const std::map<std::string, Stored> stored = products(list, admin);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count("999"));
  };
  using Row = std::vector<std::string>;
  const Row first{"麵類", "標準", "N1", "501", "湯麵", "", "", "20", "8", "0", "N", "K2", "", "1", "2", "3"};
  const Row second{"麵類", "新套", "N2", "502", "炒麵", "", "1", "22", "8", "0", "N", "XX", "K", "0", "0", "4"};
  struct Case {
    const char* file;
    std::vector<Row> rows;
    const char* message;
  } cases[] = {
      // The third product's stock is text: sheet row 4.
      {"stop.xls",
       {first, second, Row{"麵類", "標準", "N3", "503", "拌麵", "", "", "22", "8", "0", "N", "", "", "1", "多", "1"}},
       "第4行找不到分店庫存量, 匯入到這行停止了."},
      // An empty stock cell.
      {"gap.xls", {Row{"麵類", "標準", "N6", "506", "河粉", "", "", "22", "8", "0", "N", "", "", "0", "", "0"}},
       "第2行找不到分店庫存量, 匯入到這行停止了."},
      // A price that is no number.
      {"price.xls", {first, Row{"麵類", "標準", "N6", "506", "河粉", "", "", "二十", "8", "0", "N", "", "", "0", "0", "0"}},
       "第3行'二十' 不是有效的浮點數值., 匯入到這行停止了."},
      // One barcode twice in the sheet.
      {"twice.xls", {first, second, Row{"麵類", "標準", "N7", "501", "再來", "", "", "22", "8", "0", "N", "", "", "0", "0", "0"}},
       "第4行條碼己存在, 匯入到這行停止了."},
      // A barcode the shop has: the server refuses row 3 after rows 2's
      // product and its new category and set-meal type were stored, and
      // they are taken back.
      {"known.xls", {second, Row{"麵類", "標準", "N5", "999", "重複", "", "", "22", "8", "0", "N", "", "", "0", "0", "0"}},
       "第3行條碼己存在, 匯入到這行停止了."},
  };
  for (const Case& c : cases) {
    const std::string sheet = workbook(c.file, c.rows);
    responder().expect(ModalKind::OpenFile).answerText(sheet);
    expectBox(c.message);
    ASSERT_TRUE(list.ImportButton.click());
    nothingChanged(c.file);
  }

  // The first two rows alone are stored, each with its own printers.
  const std::string good = workbook("good.xls", {first, second});
  responder().expect(ModalKind::OpenFile).answerText(good);
  expectBox("2資料已成功由" + good + "輸入.");
  ASSERT_TRUE(list.ImportButton.click());
  EXPECT_EQ(std::count(list.category.Items.begin(), list.category.Items.end(), "麵類"), 1) << "created once";
  std::map<std::string, Stored> stored = products(list, admin);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored["501"].category, "麵類");
  EXPECT_EQ(stored["502"].brand, "新套");
  EXPECT_EQ(stored["501"].printer, "K2");
  EXPECT_EQ(stored["501"].kitchens, std::vector<std::string>{}) << "an empty cell ticks no kitchen printer";
  EXPECT_EQ(stored["501"].stock, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(stored["501"].quantity, 6);
  EXPECT_FLOAT_EQ(stored["501"].packagePrice, 0) << "an empty surcharge is 0";
  EXPECT_EQ(stored["502"].printer, "") << "an unknown printer is no printer on its own row";
  EXPECT_EQ(stored["502"].kitchens, (std::vector<std::string>{"K1", "K2"})) << "every name holding the text";
  EXPECT_EQ(stored["502"].price, (std::vector<float>{22, 22, 22}));

  // A second row with an empty category imports nothing.
  const std::string none = workbook("none.xls", {Row{"", "標準", "N7", "507", "米粉"}});
  responder().expect(ModalKind::OpenFile).answerText(none);
  expectBox("0資料已成功由" + none + "輸入.");
  ASSERT_TRUE(list.ImportButton.click());
}

TEST_F(ProductSheets, ChangesAndOptionPricesCountWhatTheServerTook) {
  ProductCategoryOption o;
  for (const char* name : {"少冰", "走甜"}) {
    o.name = name;
    ASSERT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "ProductCategoryOption");
                    putValue(c, rice);
                    writeRecord(o, c);
                  }),
              0);
  }
  const std::int32_t tea = addProduct("T1", "301", "紅茶", {1, 1, 1}, 10);
  ASSERT_GT(tea, 0);
  TProductListForm list(nullptr);
  prepare(list, admin);

  using Row = std::vector<std::string>;
  const std::string options = dir.path() + "/options.xls";
  {
    TJovExcel x(options);
    x.startApplication();
    x.openWorkbook();
    const std::vector<Row> rows = {Row{"貨品", "少冰", "走甜", "加奶"}, Row{"紅茶", "0", "", "2"},
                                   Row{"咖啡", "1", "0", "0"}};
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty()) x.setCellValue(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
    x.save(options);
    x.quit();
  }
  // 紅茶: "0" sends nothing, the empty 走甜 cell sends 0, 加奶 is no option
  // of the category; 咖啡 is no product.
  responder().expect(ModalKind::OpenFile).answerText(options);
  expectBox("1資料已成功由" + options + "匯入.");
  expectBox("2資料失敗由" + options + "匯入.");
  ASSERT_TRUE(list.importOptionPriceButton.click());
  putString(link(), "ProductCategoryOptionPrice");
  putValue(link(), tea);
  ASSERT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
  std::vector<std::pair<std::string, std::string>> prices;
  for (std::string first = getString(link()); !first.empty(); first = getString(link())) {
    std::string name = getString(link());
    prices.emplace_back(name, getString(link()));
  }
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices[0].first, "走甜");

  // Changes by barcode: a known barcode changes, an unknown one fails.
  const std::string changes = workbook(
      "changes.xls", {Row{"飯類", "標準", "T1B", "301", "檸檬茶", "冷", "少甜", "15", "6", "1"},
                      Row{"飯類", "標準", "Z9", "000", "無此貨"}});
  responder().expect(ModalKind::OpenFile).answerText(changes);
  expectBox("1資料已成功由" + changes + "匯入.");
  expectBox("1資料失敗由" + changes + "匯入.");
  // The button is hidden: its handler is reached only by the program.
  list.importNameButton.OnClick(&list);
  const Stored s = fetch(admin, tea);
  EXPECT_EQ(s.name, "檸檬茶");
  EXPECT_EQ(s.id, "T1B");
  EXPECT_EQ(s.price, (std::vector<float>{15, 15, 15}));
  EXPECT_FLOAT_EQ(s.purchaseCost, 6);
}

TEST_F(ProductSheets, AnExportThatCannotBeWrittenSaysSoAndAsksNothing) {
  ASSERT_GT(addProduct("R1", "111", "雞飯", {1, 1, 1}, 30), 0);
  TProductListForm list(nullptr);
  prepare(list, admin);
  const std::string file = dir.path() + "/no-such-folder/products.xls";
  responder().expect(ModalKind::SaveFile).answerText(file);
  responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
    EXPECT_EQ(f.transcriptText().find("成功"), std::string::npos) << f.transcriptText();
    f.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(list.exportButton.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
