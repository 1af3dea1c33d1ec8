// The purchase order form as a buyer uses it, headless against a real
// ZorvantaServer: scans, the picker, typed cells, the save checks, the
// shortage imports, the printout with and without costs and the labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/dialogs/barcode_start_form.h"
#include "client/forms/list_form.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "client/stock/purchase_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"
#include "schema/stock.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

class PurchaseFormTest : public PurchasingShop {
 protected:
  void open(std::function<void(TPurchaseForm&)> driver) {
    responder().expectForm("採購單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TPurchaseForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
    TPurchaseForm form(nullptr, &products);
    form.connection = &link();
    result = form.ShowModal();
  }
  int result = 0;

  // 2 in stock against a minimum of 10, from 大華 at 6.5, minimum order 24:
  // the object id, 0 when refused.
  std::int32_t addShortProduct() {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    p.id = "C7";
    p.name = "綠茶";
    p.barcode = "4717";
    p.description1 = "瓶裝";
    p.purchaseCost = 6.5f;
    p.miniOrder = 24;
    p.supplier = dbReference<Supplier>(static_cast<oid_t>(acme));
    putString(link(), "Product");
    writeRecord(p, link());
    putValue<std::int32_t>(link(), 1);
    BranchInfo info;
    info.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
    info.quantity = 2;
    info.bound = 10;
    writeRecord(info, link());
    putString(link(), "");
    putValue<std::int32_t>(link(), 0);
    if (!sendCommand(link(), INSERT) || !receiveMessage(link())) return 0;
    return getValue<std::int32_t>(link());
  }
};

TEST_F(PurchaseFormTest, ScansMergeUntilThePriceChangesAndTheRateFreezesAtTheFirstLine) {
  open([&](TPurchaseForm& f) {
    EXPECT_EQ(f.grid.RowCount(), 16);
    EXPECT_TRUE(f.ratio.Enabled);
    f.ratio.setText("2");
    scan(f, "4711");
    scan(f, "4711");
    EXPECT_FALSE(f.ratio.Enabled);
    EXPECT_EQ(f.grid.rowTexts(1), (Texts{std::to_string(productOids[0]), "C1", "可樂", "罐裝", "2", "5.00", "10.00",
                                         "10.00", "20", "0", "0", "90天內沒有入貨."}));
    EXPECT_EQ(f.stockLeft.Caption, "貨品庫存量: 5 採購量: 0");
    // The price typed over: Enter goes to the number of the next row; the
    // next scan is a line of its own at the cost.
    ASSERT_TRUE(f.grid.clickCell(5, 1));
    f.grid.type("6");
    f.grid.pressKey(ui::vk::Return);
    EXPECT_EQ(f.grid.Row(), 2);
    EXPECT_EQ(f.grid.Col(), 1);
    EXPECT_EQ(f.grid.cell(6, 1), "12.00");
    scan(f, "4711");
    EXPECT_EQ(f.grid.cell(4, 2), "1");
    EXPECT_EQ(f.grid.cell(5, 2), "5.00");
    // A minimum order of 12 is the first quantity; the rate of the moment
    // makes the unit cost.
    scan(f, "4712");
    EXPECT_EQ(f.grid.cell(4, 3), "12");
    EXPECT_EQ(f.grid.cell(7, 3), "8.00");
    EXPECT_EQ(f.totalQuantity.Caption, "15");
    EXPECT_EQ(f.totalAmount.Caption, "65.00");
    EXPECT_EQ(f.totalCost.Caption, "130.00");
    // An unknown code says so and changes nothing.
    expectBox("找不到條碼.");
    scan(f, "9999");
    EXPECT_EQ(f.lineCount(), 3);
    EXPECT_EQ(f.barcode.Text(), "");

    // No supplier: the focus goes to "選擇".
    expectBox("未選擇供應商.");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, 0);
    EXPECT_TRUE(f.searchButton.Focused());
    EXPECT_FALSE(f.importButton.Visible);
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    EXPECT_EQ(f.supplier.Text(), "大華");
    EXPECT_TRUE(f.importButton.Visible);
    EXPECT_TRUE(f.monthLackButton.Visible);

    // A quantity of 0 stops the save at its row; lines below an empty row
    // are dropped.
    f.grid.Cells[0][6] = f.grid.cell(0, 1);
    f.grid.Cells[1][6] = "C1";
    f.grid.Cells[4][6] = "1";
    f.grid.Cells[5][6] = "5";
    f.grid.Cells[4][2] = "0";
    expectBox("第 2 行的數量不能少於0.");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, 0);
    f.grid.Cells[4][2] = "3";
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, ui::mrOk);
    EXPECT_EQ(f.grid.RowCount(), 4);
    EXPECT_EQ(f.totalQuantity.Caption, "17");

    Purchase r;
    f.formToRecord(r);
    EXPECT_EQ(static_cast<std::int32_t>(r.supplier.getOid()), acme);
    EXPECT_DOUBLE_EQ(r.ratio, 2.0);
  });
  EXPECT_EQ(result, ui::mrOk);
}

TEST_F(PurchaseFormTest, ThreeProductsChosenInThePickerFillThreeLines) {
  ASSERT_EQ(products.search(0, ProductSearchBox::name, ""), 3);
  open([&](TPurchaseForm& f) {
    responder().expectForm("貨品列表").answer([](ui::TForm& form) {
      auto& l = dynamic_cast<TProductListForm&>(form);
      EXPECT_EQ(l.actionButton.Caption, "多項選擇");
      EXPECT_TRUE(l.actionButton.Visible);
      ASSERT_TRUE(l.grid.clickCell(3, 1));
      ASSERT_TRUE(l.grid.clickCell(3, 2, ui::ssCtrl));
      ASSERT_TRUE(l.grid.clickCell(3, 3, ui::ssCtrl));
      ASSERT_TRUE(l.actionButton.click());
    });
    ASSERT_TRUE(f.grid.clickCell(1, 1));
    f.grid.pressKey(ui::vk::Return);
    EXPECT_FALSE(products.actionButton.Visible);
    EXPECT_EQ(f.lineCount(), 3);
    Texts names = column(f.grid, 2);
    names.resize(3);
    std::ranges::sort(names);
    EXPECT_EQ(names, (Texts{"可樂", "芬達", "雪碧"}));
    EXPECT_EQ(column(f.grid, 3)[0], "罐裝");
    EXPECT_EQ(column(f.grid, 4)[0], "1");
    EXPECT_FALSE(f.ratio.Enabled);
    // The cursor stands on the remark of the last line taken.
    EXPECT_EQ(f.grid.Row(), 3);
    EXPECT_EQ(f.grid.Col(), 3);
    // A typed number found once is taken without the picker.
    ASSERT_TRUE(f.grid.clickCell(1, 4));
    f.grid.type("C3");
    f.grid.pressKey(ui::vk::Return);
    EXPECT_EQ(f.grid.cell(2, 4), "芬達");
    EXPECT_EQ(f.grid.cell(5, 4), "3.00");
    // Removing line 1 moves the others up.
    const std::string second = f.grid.cell(2, 2);
    f.currentRow = 1;
    expectBox("刪除貨品 '" + f.grid.cell(2, 1) + "' 嗎?");
    f.removeLine.Click();
    EXPECT_EQ(f.grid.cell(2, 1), second);
    EXPECT_EQ(f.lineCount(), 3);
    EXPECT_EQ(f.grid.RowCount(), 16);
    // Without the right to add products nothing reaches the server.
    products.insertAction.setEnabled(false);
    expectBox("員工沒有權限加入貨品.");
    ASSERT_TRUE(f.insertProductButton.click());
    EXPECT_EQ(f.lineCount(), 3);
  });
}

TEST_F(PurchaseFormTest, TheShortageImportTakesTheTickedRowsAndNothingWithoutShortage) {
  open([&](TPurchaseForm& f) {
    pickSupplier("小明");
    ASSERT_TRUE(f.searchButton.click());
    // 小明 supplies nothing that runs short: nothing shows, nothing is added.
    ASSERT_TRUE(f.importButton.click());
    ASSERT_TRUE(f.monthLackButton.click());
    EXPECT_EQ(f.lineCount(), 0);
    EXPECT_TRUE(f.searchButton.Visible);
  });
}

TEST_F(PurchaseFormTest, ShortLinesOfTheSupplierAreTakenAndTheSupplierStaysChosen) {
  ASSERT_GT(addShortProduct(), 0);

  open([&](TPurchaseForm& f) {
    f.ratio.setText("2");
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    responder().expectForm("缺貨總表").answer([](ui::TForm& form) {
      auto& chooser = dynamic_cast<TListForm&>(form);
      EXPECT_EQ(chooser.title.Caption, "供應商: 大華");
      EXPECT_EQ(chooser.grid.cell(11, 0), "總存量");
      EXPECT_EQ(chooser.grid.cell(12, 0), "缺貨數量");
      ASSERT_EQ(chooser.grid.RowCount(), 2);
      EXPECT_EQ(chooser.grid.cell(4, 1), "綠茶");
      EXPECT_EQ(chooser.grid.cell(12, 1), "8");
      ASSERT_TRUE(chooser.grid.clickCell(4, 1));
      ASSERT_TRUE(chooser.selectButton.click());
    });
    ASSERT_TRUE(f.importButton.click());
    ASSERT_EQ(f.lineCount(), 1);
    EXPECT_EQ(f.grid.cell(2, 1), "綠茶");
    EXPECT_EQ(f.grid.cell(3, 1), "瓶裝");
    EXPECT_EQ(f.grid.cell(4, 1), "24");
    EXPECT_EQ(f.grid.cell(5, 1), "6.50");
    EXPECT_EQ(f.grid.cell(7, 1), "13.00");
    EXPECT_FALSE(f.searchButton.Visible);
    // Shown again (after a refusal), the supplier still cannot change.
    f.FormShow(nullptr);
    EXPECT_FALSE(f.searchButton.Visible);
  });
}

TEST_F(PurchaseFormTest, ADoubleClickOnTheShortProductsNumberOpensItForChangeAndTheChooserStays) {
  const std::int32_t oid = addShortProduct();
  ASSERT_GT(oid, 0);
  open([&](TPurchaseForm& f) {
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    responder().expectForm("缺貨總表").answer([&](ui::TForm& form) {
      auto& chooser = dynamic_cast<TListForm&>(form);
      EXPECT_EQ(chooser.listMode, 1);
      ASSERT_EQ(chooser.grid.RowCount(), 2);
      ASSERT_EQ(chooser.grid.cell(0, 1), std::to_string(oid));
      // Column 2 (the product number): the product as stored opens.
      int opened = 0;
      responder().expectForm("貨品表格").answer([&](ui::TForm& pf) {
        auto& product = dynamic_cast<TProductForm&>(pf);
        ++opened;
        EXPECT_EQ(product.recordOid, oid);
        EXPECT_EQ(product.name_.Text(), "綠茶");
        EXPECT_EQ(product.id.Text(), "C7");
        pf.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(chooser.grid.dblClickCell(2, 1));
      EXPECT_EQ(opened, 1);
      EXPECT_EQ(chooser.ModalResult, 0);
      // Elsewhere on the row and on the caption row nothing opens (an
      // unexpected form fails the test).
      ASSERT_TRUE(chooser.grid.dblClickCell(4, 1));
      ASSERT_TRUE(chooser.grid.dblClickCell(2, 0));
      EXPECT_EQ(opened, 1);
      EXPECT_EQ(chooser.ModalResult, 0);
      chooser.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(f.importButton.click());
    EXPECT_EQ(f.lineCount(), 0);
  });
}

TEST_F(PurchaseFormTest, WithoutCostsThePrintoutShowsNoPriceAmountCostOrSupplier) {
  currentSystemOption.record.poPrintCost = false;
  shopName = "測試店";
  open([&](TPurchaseForm& f) {
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    scan(f, "4711");
    scan(f, "4711");
    const std::vector<int> widths = f.grid.ColWidths;
    onPreview([](const Texts& lines) {
      std::string all;
      for (const std::string& l : lines) all += l + "\n";
      EXPECT_NE(all.find("測試店"), std::string::npos) << all;
      EXPECT_NE(all.find("採購單"), std::string::npos) << all;
      EXPECT_NE(all.find("可樂"), std::string::npos) << all;
      for (const char* hidden : {"大華", "5.00", "10.00", "採購價", "金額", "總額:", "總成本:", "現存量"}) {
        EXPECT_EQ(all.find(hidden), std::string::npos) << hidden << "\n" << all;
      }
    });
    ASSERT_TRUE(f.printButton.click());
    EXPECT_EQ(f.grid.ColWidths, widths);
    EXPECT_TRUE(f.supplier.Visible);
    EXPECT_TRUE(f.totalAmount.Visible);
    EXPECT_TRUE(f.costLabel.Visible);

    currentSystemOption.record.poPrintCost = true;
    onPreview([](const Texts& lines) {
      std::string all;
      for (const std::string& l : lines) all += l + "\n";
      for (const char* shown : {"大華", "5.00", "10.00", "採購價"}) {
        EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
      }
    });
    ASSERT_TRUE(f.printButton.click());
  });
  shopName.clear();
}

TEST_F(PurchaseFormTest, LabelsAreOnePerUnitAndAllSkipsProductsWithoutLabels) {
  // The terminal's label sheet with the number and the price placed (texts
  // at 0 across are not printed).
  {
    BarcodeSetup sheet;
    fillInitialBarcodeSetup(sheet);
    sheet.idH = sheet.priceH = 1;
    sheet.priceV = 8;
    insert(sheet);
    localDatabase().commit();
  }
  open([&](TPurchaseForm& f) {
    for (int i = 0; i < 5; ++i) scan(f, "4711");  // 可樂: 5 units
    scan(f, "4712");                              // 雪碧: no labels, minimum order 12
    ASSERT_EQ(f.lineCount(), 2);

    // "全部": 雪碧 is skipped.
    responder().expectForm("TYesNoForm").answer([](ui::TForm& form) {
      auto& box = dynamic_cast<TYesNoForm&>(form);
      EXPECT_EQ(box.YesButton.Caption, "全部");
      EXPECT_EQ(box.NoButton.Caption, "選擇");
      form.ModalResult = ui::mrOk;
    });
    responder().expectForm("TBarcodeStartForm").answer([](ui::TForm& form) {
      ASSERT_TRUE(dynamic_cast<TBarcodeStartForm&>(form).grid.clickCell(0, 0));
    });
    ASSERT_TRUE(f.barcodeButton.click());
    Texts printed = printedTexts();
    EXPECT_EQ(count(printed, "編號:C1"), 5);
    EXPECT_EQ(count(printed, "編號:C2"), 0);
    EXPECT_EQ(count(printed, "價錢:10"), 5) << ::testing::PrintToString(printed);
    ui::headless::current().printJobs.clear();

    // "選擇": the ticked line prints whatever printBarcode says.
    responder().expectForm("TYesNoForm").answer(ui::mrNo);
    responder().expectForm("TBarcodeStartForm").answer([](ui::TForm& form) {
      ASSERT_TRUE(dynamic_cast<TBarcodeStartForm&>(form).grid.clickCell(1, 0));
    });
    responder().expectForm("TListForm").answer([](ui::TForm& form) {
      auto& chooser = dynamic_cast<TListForm&>(form);
      EXPECT_EQ(chooser.grid.cell(chooser.grid.ColCount() - 1, 0), "選擇");
      EXPECT_EQ(chooser.grid.cell(1, 2), "雪碧");
      ASSERT_TRUE(chooser.grid.clickCell(1, 2));
      ASSERT_TRUE(chooser.selectButton.click());
    });
    ASSERT_TRUE(f.barcodeButton.click());
    printed = printedTexts();
    EXPECT_EQ(count(printed, "編號:C2"), 12);
    EXPECT_EQ(count(printed, "編號:C1"), 0);
  });
}

}  // namespace
