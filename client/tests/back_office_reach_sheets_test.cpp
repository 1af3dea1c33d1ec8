// Workbooks as a shop meets them, through the running program's menus after
// a real login: sheets the office suite wrote as .xls, .xlsx and .ods, with
// bar codes typed as numbers (13 and 8 digits) and one with leading zeros
// kept as text, fed to the product, goods-received and sales imports. The
// stored bar codes are the ones the office suite shows; a sheet with a
// title row above its captions, or with a row the import cannot take,
// changes nothing on the server. An exported product list, printed by the
// office suite, keeps every bar code whole on one page's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/records/so_list_form.h"
#include "client/sheets/sale_import_form.h"
#include "client/stock/po_list_form.h"
#include "client/tests/product_shop.h"
#include "link/records/product_lookup.h"
#include "platform/big5.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "testing/back_office_till.h"
#include "testing/office.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::OfficeRows;
using testing_support::Staff;
using ui::headless::ModalKind;

const char* const kFormats[] = {"xls", "xlsx", "ods"};

// The codes of one format's sheet: 13 digits and 8 digits typed as numbers
// into General cells, and digits with leading zeros typed as text.
struct Codes {
  std::string ean13, ean8, zeros;
};
Codes codesFor(int n) {
  const std::string d = std::to_string(n);
  return {"471000100003" + d, "4710009" + d, "00012" + d};
}

class SheetsReach : public BackOfficeTill {
 protected:
  void SetUp() override {
    BackOfficeTill::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(stockTheShop());
    snacks = product_shop::addCategory(admin, "茶點");
    ASSERT_GT(snacks, 0);
  }
  std::int32_t snacks = 0;

  // The open dialog answered with `path`; it must offer every workbook kind.
  void answerOpen(const std::string& path) { responder().expect(ModalKind::OpenFile).answerText(path); }
  void expectEveryKindOffered() {
    const auto& t = responder().transcript();
    const auto dialog = std::find_if(t.rbegin(), t.rend(), [](const auto& r) { return r.kind == ModalKind::OpenFile; });
    ASSERT_NE(dialog, t.rend());
    for (const char* kind : {"*.xls", "*.xlsx", "*.ods"})
      EXPECT_NE(dialog->filter.find(kind), std::string::npos) << dialog->filter << " lacks " << kind;
  }

  // The product of that bar code as the server stored it (0: none).
  std::int32_t productWithBarcode(const std::string& code, std::string* name = nullptr) {
    WWWconnection& c = admin.connection();
    if (admin.request(SELECT,
                      [&](WWWconnection& x) {
                        putString(x, "BP");
                        putValue<std::int32_t>(x, 0);
                        putString(x, code.c_str());
                      }) != STATUS_DONE)
      return 0;
    ProductLookup found;
    readProductLookupRecord(found, c);
    const std::int32_t oid = found.oid;
    EXPECT_EQ(admin.request(SELECT,
                            [&](WWWconnection& x) {
                              putString(x, "Product");
                              putValue(x, oid);
                            }),
              STATUS_DONE);
    Product p;
    readRecord(p, c);
    if (std::string(p.barcode) != code) return 0;  // found by its number, not its bar code
    if (name) *name = p.name;
    return oid;
  }

  // What the shop's catalogue holds, to tell that a refused sheet changed
  // nothing: the names of its categories and set-meal types, 紅茶's stock
  // in each branch, and which product (if any) has each of these bar codes.
  std::vector<std::string> catalogue(const std::vector<std::string>& codes) {
    std::vector<std::string> out;
    for (const char* table : {"ProductCategory", "ProductBrand"}) {
      const std::int32_t n = admin.request(LISTRECORD, [&](WWWconnection& c) { putString(c, table); });
      for (std::int32_t i = 0; i < n; ++i) {
        getValue<std::int32_t>(admin.connection());
        getString(admin.connection());
        out.push_back(std::string(table) + ":" + getString(admin.connection()));
      }
    }
    for (std::int32_t b : branches) out.push_back("紅茶:" + std::to_string(stockIn(b)));
    for (const std::string& code : codes) out.push_back(code + ":" + std::to_string(productWithBarcode(code)));
    return out;
  }

  // The number the branch's next sale would take: it moves with every
  // stored sale.
  std::int32_t nextSaleNumber(std::int32_t branch) {
    return admin.request(SELECT, [&](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branch);
    });
  }

  // The product list from the menu's 貨品管理, driven by `driver`.
  void inProductList(const std::function<void(TProductListForm&)>& driver) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        driver(list);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
  }
  // The goods received list from the advanced page's 入貨管理.
  void inGoodsReceived(const std::function<void(TPOListForm&)>& driver) {
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TPOListForm>("入貨列表", [&](TPOListForm& list) {
        driver(list);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.poButton.click());
    });
  }
  void pickSupplier() {
    onForm<ui::TForm>("供應商列表", [](ui::TForm& f) {
      auto& l = dynamic_cast<TPagedListForm&>(f);
      const int row = rowOf(l.grid, 2, "大華");
      ASSERT_GT(row, 0);
      ASSERT_TRUE(l.grid.dblClickCell(2, row));
    });
  }
  // The sales import from the menu's 銷售管理 and its 匯入銷售.
  void inSaleImport(const std::function<void(TSaleImportForm&)>& driver) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<TSOListForm>("銷售列表", [&](TSOListForm& list) {
        onForm<TSaleImportForm>("銷售匯入表格", [&](TSaleImportForm& f) {
          driver(f);
          f.pressKey(ui::vk::Escape);
        });
        ASSERT_TRUE(list.ImportButton.click());
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.soButton.click());
    });
  }
};

// 匯入 of the product list, a manager for one format and a clerk for the
// others: each file's three products keep the bar codes the office suite
// shows; a title row above the captions, or a stock that is no whole
// number further down, stops the import with the sheet's row named and
// nothing stored, not even the new category of the rows before it.
TEST_F(SheetsReach, TheProductImportKeepsTheBarCodesTheOfficeSuiteShows) {
  const OfficeRows captions = {{"類別", "套餐選項", "編號", "條碼", "名稱", "廚房單名", "附加費用", "銷售價格",
                                "入貨成本", "銷售佣金", "非庫存", "貼紙列印機", "廚房列印機", "本店", "北店", "單據名"}};
  int n = 0;
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    ++n;
    ASSERT_TRUE(login(n == 1 ? Staff::everyBranch : Staff::ownBranch));
    const Codes codes = codesFor(n);
    const std::string k = std::to_string(n);
    auto row = [&](const std::string& category, const std::string& id, const std::string& code,
                   const std::string& stock) -> std::vector<std::string> {
      return {category, "單點", "'P" + id, code, "品" + id, "", "=0", "=20", "=8", "=0", "N", "", "", stock, "=1"};
    };
    OfficeRows good = captions;
    good.push_back(row("飲品", k + "1", "=" + codes.ean13, "=5"));
    good.push_back(row("飲品", k + "2", "=" + codes.ean8, "=6"));
    good.push_back(row("飲品", k + "3", "'" + codes.zeros, "=7"));
    const std::string path = testing_support::officeWorkbook(good, dir.path(), std::string("products-") + format, format);
    const OfficeRows shown = testing_support::officeShownRows(path);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1][3], codes.ean13) << "the office suite shows every digit";
    EXPECT_EQ(shown[2][3], codes.ean8);
    EXPECT_EQ(shown[3][3], codes.zeros);

    OfficeRows titled = {{"^產品匯入^5"}};
    titled.insert(titled.end(), good.begin(), good.end());
    OfficeRows refused = captions;
    refused.push_back(row("新類" + k, k + "7", "=4710005" + k, "=1"));
    refused.push_back(row("飲品", k + "8", "=4710008" + k, "=1.5"));
    const std::string titledPath =
        testing_support::officeWorkbook(titled, dir.path(), std::string("titled-") + format, format);
    const std::string refusedPath =
        testing_support::officeWorkbook(refused, dir.path(), std::string("refused-") + format, format);

    const std::vector<std::string> looked = {codes.ean13, codes.ean8, codes.zeros, "4710005" + k, "4710008" + k};
    const std::vector<std::string> before = catalogue(looked);
    inProductList([&](TProductListForm& list) {
      answerOpen(titledPath);
      expectMessage("第2行找不到分店庫存量, 匯入到這行停止了.");
      ASSERT_TRUE(list.ImportButton.click());
      expectEveryKindOffered();
      answerOpen(refusedPath);
      expectMessage("第3行找不到分店庫存量, 匯入到這行停止了.");
      ASSERT_TRUE(list.ImportButton.click());
    });
    EXPECT_EQ(catalogue(looked), before) << "a refused sheet changes nothing";

    inProductList([&](TProductListForm& list) {
      answerOpen(path);
      expectMessage("3資料已成功由" + path + "輸入.");
      ASSERT_TRUE(list.ImportButton.click());
    });
    for (int r = 1; r <= 3; ++r) {
      std::string name;
      const std::int32_t oid = productWithBarcode(shown[r][3], &name);
      ASSERT_GT(oid, 0) << shown[r][3] << " is not stored as shown";
      EXPECT_EQ(name, "品" + k + std::to_string(r));
      EXPECT_EQ(testing_support::branchStock(admin.connection(), oid, firstBranch), 4 + r);
    }
    EXPECT_EQ(productWithBarcode("4.71E+12"), 0);
  }
}

// 匯入 of the goods received list: the products the sheet names by bar
// codes typed as numbers are made with those bar codes and received into
// each branch; a title row, or a quantity that is no number, stores no
// note and makes no product.
TEST_F(SheetsReach, TheGoodsReceivedImportKeepsTheBarCodesTheOfficeSuiteShows) {
  ASSERT_TRUE(login(Staff::everyBranch));
  const OfficeRows captions = {
      {"類別", "套餐選項", "編號", "條碼", "名稱", "描述一", "描述二", "售價", "入貨價", "佣金", "本店", "北店"}};
  int n = 3;
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    ++n;
    const Codes codes = codesFor(n);
    const std::string k = std::to_string(n);
    auto row = [&](const std::string& id, const std::string& code, const std::string& here,
                   const std::string& north) -> std::vector<std::string> {
      return {"零食", "", "'G" + id, code, "貨" + id, "", "", "=12", "=6", "=0", here, north};
    };
    OfficeRows good = captions;
    good.push_back(row(k + "1", "=" + codes.ean13, "=2", "=3"));
    good.push_back(row(k + "2", "=" + codes.ean8, "=4", ""));
    good.push_back(row(k + "3", "'" + codes.zeros, "", "=5"));
    const std::string path = testing_support::officeWorkbook(good, dir.path(), std::string("delivery-") + format, format);
    const OfficeRows shown = testing_support::officeShownRows(path);
    ASSERT_EQ(shown.size(), 4u);

    OfficeRows titled = {{"^大華 入貨單^5"}};
    titled.insert(titled.end(), good.begin(), good.end());
    OfficeRows refused = good;
    refused.push_back(row(k + "4", "=4710007" + k, "兩箱", ""));
    const std::string titledPath =
        testing_support::officeWorkbook(titled, dir.path(), std::string("delivery-titled-") + format, format);
    const std::string refusedPath =
        testing_support::officeWorkbook(refused, dir.path(), std::string("delivery-refused-") + format, format);

    const std::vector<std::string> looked = {codes.ean13, codes.ean8, codes.zeros, "4710007" + k};
    const std::vector<std::string> before = catalogue(looked);
    inGoodsReceived([&](TPOListForm& list) {
      const int notes = list.dataRowCount();
      pickSupplier();
      answerOpen(titledPath);
      expectMessage("第2行'本店' 不是有效的浮點數值., 匯入到這行停止了.");
      ASSERT_TRUE(list.ImportButton.click());
      expectEveryKindOffered();
      pickSupplier();
      answerOpen(refusedPath);
      expectMessage("第5行'兩箱' 不是有效的浮點數值., 匯入到這行停止了.");
      ASSERT_TRUE(list.ImportButton.click());
      list.loadPage();
      EXPECT_EQ(list.dataRowCount(), notes) << "no note";
    });
    EXPECT_EQ(catalogue(looked), before) << "a refused sheet changes nothing";

    inGoodsReceived([&](TPOListForm& list) {
      pickSupplier();
      answerOpen(path);
      expectMessage("2資料已成功由" + path + "輸入.");
      ASSERT_TRUE(list.ImportButton.click());
    });
    const std::int32_t received[3][2] = {{2, 3}, {4, 0}, {0, 5}};
    for (int r = 1; r <= 3; ++r) {
      const std::int32_t oid = productWithBarcode(shown[r][3]);
      ASSERT_GT(oid, 0) << shown[r][3] << " is not stored as shown";
      EXPECT_EQ(testing_support::branchStock(admin.connection(), oid, firstBranch), received[r - 1][0]);
      EXPECT_EQ(testing_support::branchStock(admin.connection(), oid, secondBranch), received[r - 1][1]);
    }
  }
}

// 匯入銷售 of the sales records: a sheet's bar codes typed as numbers find
// their products, and the uploaded sale holds them; a title row, or a bar
// code no product has, is marked by the check and nothing is uploaded.
TEST_F(SheetsReach, TheSalesImportFindsProductsByTheBarCodesTheOfficeSuiteShows) {
  int n = 6;
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    ++n;
    const Codes codes = codesFor(n);
    std::vector<std::int32_t> products;
    for (const std::string& code : {codes.ean13, codes.ean8, codes.zeros}) {
      Product p;
      const std::string id = "S" + code;  // the record keeps the texts' pointers
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(snacks));
      p.id = id.c_str();
      p.name = "賣品";
      p.barcode = code.c_str();
      products.push_back(product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branches, 50, 10)));
      ASSERT_GT(products.back(), 0);
    }
    const OfficeRows header = {{"貨品條碼", "日期", "數量", "單價"}};
    OfficeRows good = header;
    good.push_back({"=" + codes.ean13, "@2026-12-05", "=2", "=-1"});
    good.push_back({"=" + codes.ean8, "", "=1", "=15"});
    good.push_back({"'" + codes.zeros, "", "=3", "=-1"});
    const std::string path = testing_support::officeWorkbook(good, dir.path(), std::string("sales-") + format, format);
    OfficeRows titled = {{"^門市銷售^4"}};
    titled.insert(titled.end(), good.begin(), good.end());
    OfficeRows refused = good;
    refused.push_back({"=4710006" + std::to_string(n), "", "=1", "=-1"});
    const std::string titledPath =
        testing_support::officeWorkbook(titled, dir.path(), std::string("sales-titled-") + format, format);
    const std::string refusedPath =
        testing_support::officeWorkbook(refused, dir.path(), std::string("sales-refused-") + format, format);

    ASSERT_TRUE(login(n % 2 ? Staff::ownBranch : Staff::everyBranch));
    const std::int32_t next = nextSaleNumber(firstBranch);
    const std::vector<std::string> before = catalogue({});
    // Each has four lines, one of them wrong: the caption row's date, a
    // bar code no product has.
    for (const std::string& file : {titledPath, refusedPath}) {
      inSaleImport([&](TSaleImportForm& f) {
        answerOpen(file);
        expectMessage("4資料已成功由" + file + "輸入, 請按[核對]核對條碼和數量.");
        ASSERT_TRUE(f.importButton.click());
        expectEveryKindOffered();
        expectMessage("1個資料核對失敗, 可以匯出修改後再匯入.");
        ASSERT_TRUE(f.checkButton.click());
        EXPECT_FALSE(f.uploadButton.Enabled);
      });
    }
    EXPECT_EQ(nextSaleNumber(firstBranch), next) << "nothing uploaded";
    EXPECT_EQ(catalogue({}), before);
    for (std::int32_t product : products)
      EXPECT_EQ(testing_support::branchStock(admin.connection(), product, firstBranch), 50) << "no stock moved";

    std::string number;
    inSaleImport([&](TSaleImportForm& f) {
      answerOpen(path);
      expectMessage("3資料已成功由" + path + "輸入, 請按[核對]核對條碼和數量.");
      ASSERT_TRUE(f.importButton.click());
      EXPECT_EQ(f.grid.cell(0, 1), codes.ean13);
      EXPECT_EQ(f.grid.cell(0, 2), codes.ean8);
      EXPECT_EQ(f.grid.cell(0, 3), codes.zeros);
      expectMessage("可以按[上傳]鈕上傳.");
      ASSERT_TRUE(f.checkButton.click());
      for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(f.grid.cell(TSaleImportForm::cProduct, r), std::to_string(products[static_cast<std::size_t>(r - 1)]));
      expectMessage("3個資料成功上傳.");
      ASSERT_TRUE(f.uploadButton.click());
      number = f.grid.cell(TSaleImportForm::cStatus, 1);
    });
    EXPECT_EQ(nextSaleNumber(firstBranch), next + 1) << "one sale of three lines: " << number;
    const std::int32_t sold[] = {2, 1, 3};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(testing_support::branchStock(admin.connection(), products[static_cast<std::size_t>(i)], firstBranch),
                50 - sold[i]);
  }
}

// 匯出 of the product list, opened and printed by the office suite: every
// column as wide as its texts, so the 13-digit bar codes and the long
// names print whole, and the sixteen columns fit one page's width.
TEST_F(SheetsReach, AnExportedProductListPrintsItsBarCodesWholeOnOnePageWidth) {
  std::vector<std::string> codes = {"4710001"};
  codes.reserve(4);  // the records keep the texts' pointers
  const std::int32_t boxed = product_shop::addBrand(admin, "禮盒");
  for (int i = 0; i < 3; ++i) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(snacks));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(boxed));
    const std::string id = "E" + std::to_string(i);
    p.id = id.c_str();
    codes.push_back("471234567890" + std::to_string(i));
    p.barcode = codes.back().c_str();
    p.name = "特選高山烏龍茶禮盒裝";
    p.rName = "烏龍茶禮盒";
    p.purchaseCost = 123.5f;
    ASSERT_GT(product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branches, 1200, 1280)), 0);
  }
  // A manager who sees costs: the export is hers.
  ASSERT_GT(addCostManager("OWNER", "3"), 0);
  logout();
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    d.id.type("OWNER");
    d.password.type("3");
    ASSERT_TRUE(d.login.click());
  });
  main = std::make_unique<TMainForm>(nullptr);
  main->Show();
  ASSERT_FALSE(main->startupAborted);
  const std::string path = dir.file("products.xls");
  inProductList([&](TProductListForm& list) {
    responder().expect(ModalKind::SaveFile).answerText(path);
    responder().expectForm("TYesNoForm").answer([](ui::TForm& f) { f.ModalResult = ui::mrNo; });
    ASSERT_TRUE(list.exportButton.click());
  });
  const OfficeRows shown = testing_support::officeShownRows(path);
  ASSERT_EQ(shown.size(), 5u);
  const std::string pdf = testing_support::officePdf(path, dir.file("pdf"));
  const std::string text = dir.file("pdf/products.txt");
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
  std::ifstream in(text);
  const std::string printed{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 1) << "one page:\n" << printed;
  for (const std::string& code : codes) EXPECT_NE(printed.find(code), std::string::npos) << code << " cut:\n" << printed;
  EXPECT_NE(printed.find(platform::big5ToUtf8("特選高山烏龍茶禮盒裝")), std::string::npos) << printed;
  EXPECT_NE(printed.find(platform::big5ToUtf8("單據名")), std::string::npos) << "the last column is on the page";
  if (const char* keep = std::getenv("ZORVANTA_KEEP_PDF")) std::system(("cp '" + pdf + "' '" + keep + "'").c_str());
}

}  // namespace
