// The goods received list's "匯入" against a real ZorvantaServer: sheets
// written with the spreadsheet writer into a temp folder, one note stored
// per branch column with a quantity, products (with their categories and
// set-meal types) created on the way, and the unique-barcode option.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "client/session/session.h"
#include "client/stock/po_list_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "common/amount_format.h"
#include "common/grid_export.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "testing/office.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

// A sheet row by its columns from A: category, set-meal type, number,
// barcode, name, description 1 and 2, sales price, purchase price,
// commission, then the branches' quantities.
using SheetRow = std::vector<std::string>;

class POImportTest : public PurchasingShop {
 protected:
  void SetUp() override {
    PurchasingShop::SetUp();
    openList(list, 0);
  }
  void TearDown() override {
    list.Hide();
    PurchasingShop::TearDown();
  }
  std::string writeSheet(const std::vector<SheetRow>& rows) {
    ui::TStringGrid g(nullptr, "sheet");
    g.setColCount(14);
    g.setRowCount(static_cast<int>(rows.size()) + 1);
    const Texts captions = {"類別", "套餐選項", "編號", "條碼", "名稱", "描述一", "描述二",
                            "售價", "入貨價", "佣金", "本店", "北店", "中店", "南店"};
    for (int c = 0; c < 14; ++c) g.Cells[c][0] = captions[static_cast<std::size_t>(c)];
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) g.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
    const std::string path = dir.path() + "/delivery" + std::to_string(++sheets) + ".xls";
    writeGridXls(g, path, -1);
    return path;
  }
  // The import of that sheet from supplier 大華, its closing message.
  void import(const std::string& path, const std::string& message) {
    pickSupplier("大華");
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(path);
    expectBox(message);
    list.ImportButtonClick(nullptr);
    EXPECT_TRUE(responder().pending().empty());
  }
  struct Note {
    std::int32_t branch = 0;
    std::vector<Texts> lines;  // number, quantity, price
  };
  // The stored notes by object id, oldest first.
  std::vector<Note> notes() {
    list.loadPage();
    std::vector<std::int32_t> oids;
    for (int r = 1; r <= list.dataRowCount(); ++r) oids.push_back(std::atoi(list.grid.cell(0, r).c_str()));
    std::sort(oids.begin(), oids.end());
    std::vector<Note> out;
    for (std::int32_t oid : oids) {
      Note n;
      PO po;
      readNote(oid, po);
      n.branch = static_cast<std::int32_t>(po.branch.getOid());
      EXPECT_EQ(static_cast<std::int32_t>(po.supplier.getOid()), acme);
      putString(link(), "PItem");
      putValue(link(), oid);
      EXPECT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
      for (const Texts& l : receiveTextRows(link(), 6)) {
        n.lines.push_back({l[1], l[4], formatDecimals(parseAmount(l[5]), 2)});
        lineOids.push_back(std::atoi(l[0].c_str()));
      }
      out.push_back(n);
    }
    return out;
  }
  std::string branchPrice(std::int32_t product, std::int32_t branch) {
    putString(link(), "ProductPrice");
    putValue(link(), product);
    putValue(link(), branch);
    EXPECT_TRUE(sendCommand(link(), SELECT) && receiveMessage(link()));
    return getString(link());
  }

  TPOListForm list{nullptr};
  int sheets = 0;
  std::vector<std::int32_t> lineOids;
};

// A delivery sheet an office program wrote: a merged title over the caption
// row, prices with thousands separators, a purchase price that is a sum. The
// notes hold what the cells show.
TEST_F(POImportTest, ASheetAnOfficeProgramWroteImportsAsItsCellsShow) {
  const std::string path = testing_support::officeWorkbook(
      {{"^大華 入貨單^10"},
       {"飲品", "", "C9", "'4719", "可可", "", "", "#1200", "#.1234.5", "=0", "=12"},
       {"飲品", "", "C8", "'4718", "奶茶", "", "", "=30", "+SUM(P3:Q3)", "=0", "", "=5", "", "", "", "=1", "=1.5"}},
      dir.path(), "office", "xls");
  import(path, "2資料已成功由" + path + "輸入.");
  const std::vector<Note> stored = notes();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].branch, branchOids[0]);
  EXPECT_EQ(stored[0].lines, (std::vector<Texts>{{"C9", "12", "1234.50"}}));
  EXPECT_EQ(stored[1].branch, branchOids[1]);
  EXPECT_EQ(stored[1].lines, (std::vector<Texts>{{"C8", "5", "2.50"}}));
}

TEST_F(POImportTest, OneNotePerBranchColumnWithOnlyItsRowsAtTheSheetsPrices) {
  const std::string path = writeSheet({
      {"飲品", "", "C1", "4711", "可樂", "", "", "8", "4.5", "0", "10", "", "0", ""},
      {"飲品", "", "C2", "4712", "雪碧", "", "", "8", "3.5", "0", "", "6", "0", ""},
      {"飲品", "", "C3", "4713", "芬達", "", "", "8", "2.5", "0", "3", "4", "", ""},
  });
  import(path, "2資料已成功由" + path + "輸入.");
  const std::vector<Note> stored = notes();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].branch, branchOids[0]);
  EXPECT_EQ(stored[0].lines, (std::vector<Texts>{{"C1", "10", "4.50"}, {"C3", "3", "2.50"}}));
  EXPECT_EQ(stored[1].branch, branchOids[1]);
  EXPECT_EQ(stored[1].lines, (std::vector<Texts>{{"C2", "6", "3.50"}, {"C3", "4", "2.50"}}));
  EXPECT_EQ(stockOf(0, 0), 15);
  EXPECT_EQ(stockOf(2, 1), 9);
  EXPECT_EQ(stockOf(1, 2), 5) << "a branch of empty and \"0\" cells gets nothing";
}

TEST_F(POImportTest, UnknownProductsAreCreatedWithTheirCategoryAndTypeAndTheSameCodeAddsUp) {
  const std::string path = writeSheet({
      {"零食", "大包", "N1", "5001", "薯片", "鹽味", "100g", "12", "6", "1", "", "2", "", ""},
      {"零食", "大包", "N2", "", "餅乾", "", "", "9", "4", "0", "", "3", "", ""},
      {"飲品", "", "C1", "4711", "可樂", "", "", "8", "4.5", "0", "", "5", "", ""},
      {"飲品", "", "C1", "4711", "可樂", "", "", "8", "4.5", "0", "", "7", "", ""},
  });
  import(path, "1資料已成功由" + path + "輸入.");
  const std::vector<Note> stored = notes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].branch, branchOids[1]);
  EXPECT_EQ(stored[0].lines,
            (std::vector<Texts>{{"N1", "2", "6.00"}, {"N2", "3", "4.00"}, {"C1", "12", "4.50"}}));
  ASSERT_EQ(lineOids.size(), 3u);
  EXPECT_EQ(products.category.Items.back(), "零食");
  EXPECT_EQ(products.brand.Items.back(), "大包");
  std::int32_t snacks = 0;
  withProduct(lineOids[0], [&](const Product& p) {
    EXPECT_EQ(std::string(p.barcode), "5001");
    EXPECT_EQ(std::string(p.description1), "鹽味");
    EXPECT_DOUBLE_EQ(p.averageCost, 6.0);
    EXPECT_FLOAT_EQ(p.purchaseCost, 6.0f);
    EXPECT_FLOAT_EQ(p.commission, 1.0f);
    snacks = static_cast<std::int32_t>(p.category.getOid());
  });
  EXPECT_EQ(snacks, products.categoryOids.back());
  for (std::int32_t b : branchOids) EXPECT_EQ(branchPrice(lineOids[0], b), "12") << b;
  withProduct(lineOids[1], [&](const Product& p) { EXPECT_FALSE(std::string(p.barcode).empty()); });
  // A new product without a set-meal type has none.
  const std::string plain = writeSheet({{"零食", "", "N3", "5003", "糖果", "", "", "5", "2", "0", "", "", "4", ""}});
  import(plain, "1資料已成功由" + plain + "輸入.");
  ASSERT_EQ(notes().size(), 2u);
  withProduct(lineOids.back(), [&](const Product& p) {
    EXPECT_EQ(std::string(p.name), "糖果");
    EXPECT_EQ(p.brand.getOid(), 0u);
  });
}

TEST_F(POImportTest, WithUniqueBarcodesAnExistingOneStoresNothing) {
  currentSystemOption.record.importUniqueBarcode = true;
  const std::string path = writeSheet({
      {"零食", "", "N1", "5001", "薯片", "", "", "12", "6", "1", "", "2", "", ""},
      {"飲品", "", "C2", "4712", "雪碧", "", "", "8", "3.5", "0", "", "6", "", ""},
  });
  pickSupplier("大華");
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(path);
  expectBox("第3行條碼 4712 己存在, 不能匯入.");
  list.ImportButtonClick(nullptr);
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(products.category.Items.back(), "飲品") << "no category was made";
}

// A sheet is taken whole or not at all: a row it cannot take, wherever it
// is, leaves no note, no product and no category behind, and the message
// names the sheet's row.
TEST_F(POImportTest, ARefusedSheetStoresNothingAndNamesTheSheetsRow) {
  ASSERT_GT(addDeliveryCharge(), 0);
  const std::vector<std::string> categories = products.category.Items;
  // Rows 2 and 3 would make a product, a category and a note each.
  const SheetRow fresh{"零食", "大包", "N1", "5001", "薯片", "", "", "12", "6", "1", "2", "", "", ""};
  const SheetRow known{"飲品", "", "C1", "4711", "可樂", "", "", "8", "4.5", "0", "", "3", "", ""};
  struct Case {
    SheetRow refused;
    std::string said;
  } cases[] = {
      {{"飲品", "", "C2", "4712", "雪碧", "", "", "8", "3.5", "0", "", "", "兩", ""},
       "第4行'兩' 不是有效的浮點數值., 匯入到這行停止了."},
      {{"飲品", "", "C2", "4712", "雪碧", "", "", "8", "三", "0", "", "1", "", ""},
       "第4行'三' 不是有效的浮點數值., 匯入到這行停止了."},
      // A product to be made whose sales price is no number.
      {{"零食", "", "N9", "5009", "新貨", "", "", "十", "3", "0", "1", "", "", ""},
       "第4行'十' 不是有效的浮點數值., 匯入到這行停止了."},
      {{"其他", "", "D1", "4799", "送貨費", "", "", "0", "50", "0", "", "1", "", ""},
       "第4行貨品 '送貨費' 不是存貨類, 不能入貨."},
  };
  for (const Case& c : cases) {
    const std::string path = writeSheet({fresh, known, c.refused});
    import(path, c.said);
    EXPECT_TRUE(notes().empty()) << c.said;
    EXPECT_EQ(products.category.Items, categories) << c.said;
    putString(link(), "BP");
    putValue<std::int32_t>(link(), 0);
    putString(link(), "5001");
    EXPECT_EQ(requestStatus(link(), SELECT), STATUS_REFUSED) << "no product was made: " << c.said;
  }
  EXPECT_EQ(stockOf(0, 1), 5) << "the stock is as it was";
}

TEST_F(POImportTest, ProductsCategoriesAndTypesNeedTheSessionsRights) {
  // Every use right but settings: no category; every insert right but
  // products: no product. Nothing of the row is stored.
  struct Case {
    const char* id;
    std::int32_t use, insert;
    const char* said;
  };
  const std::int32_t all = -1;
  for (const Case& c : {Case{"NOSET", all & ~rightMask(18), all, "第2行不能加入類別零食, 匯入到這行停止了."},
                        Case{"NOADD", all, all & ~rightMask(4), "第2行條碼己存在, 匯入到這行停止了."}}) {
    ASSERT_GT(admin.addEmployee(c.id, "PW", c.use, c.insert, all, all), 0);
    testing_support::ShopTill clerk{server.port(), c.id, "PW"};
    list.connection = &clerk.connection();
    products.connection = &clerk.connection();
    const std::string path = writeSheet({{"零食", "大包", "N1", "5001", "薯片", "", "", "12", "6", "0", "", "2", "", ""}});
    pickSupplier("大華");
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(path);
    expectBox(c.said);
    list.ImportButtonClick(nullptr);
    EXPECT_TRUE(responder().pending().empty()) << c.id;
    list.connection = &link();
    products.connection = &link();
  }
  EXPECT_TRUE(notes().empty());
  putString(link(), "BP");
  putValue<std::int32_t>(link(), 0);
  putString(link(), "5001");
  EXPECT_EQ(requestStatus(link(), SELECT), STATUS_REFUSED) << "no product was made";
}

}  // namespace
