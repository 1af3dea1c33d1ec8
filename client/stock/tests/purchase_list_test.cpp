// The purchase order list as a buyer uses it, headless against a real
// ZorvantaServer: an order added and changed through the order form (the
// on-order quantities read back), the barcode search's totals, voiding,
// and an order turned into goods received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/stock/po_form.h"
#include "client/stock/purchase_form.h"
#include "client/stock/purchase_list_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "ui/date_time.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

class PurchaseListTest : public PurchasingShop {
 protected:
  void SetUp() override {
    PurchasingShop::SetUp();
    openList(list, 0);
  }
  void TearDown() override {
    list.Hide();
    PurchasingShop::TearDown();
  }
  void onOrder(std::function<void(TPurchaseForm&)> driver) {
    responder().expectForm("採購單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TPurchaseForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  // Adds an order of these scans from 大華 through the list.
  void addOrder(const Texts& scans) {
    onOrder([&](TPurchaseForm& f) {
      pickSupplier("大華");
      ASSERT_TRUE(f.searchButton.click());
      for (const std::string& code : scans) scan(f, code);
      onOrder([](TPurchaseForm& shown) {
        EXPECT_FALSE(shown.saveButton.Visible);
        EXPECT_FALSE(shown.id.Text().empty());
      });
      ASSERT_TRUE(f.saveButton.click());
    });
    ASSERT_TRUE(list.insertAction.Execute());
  }
  TPurchaseListForm list{nullptr};
};

TEST_F(PurchaseListTest, AnOrderAddedAndChangedKeepsItsNumberAndMovesTheOnOrderQuantities) {
  addOrder({"4711", "4711"});
  ASSERT_EQ(list.dataRowCount(), 1);
  const Texts row = list.grid.rowTexts(1);
  EXPECT_EQ(row[3], "大華");
  EXPECT_EQ(row[4], "否");
  EXPECT_EQ(row[9], "2");
  EXPECT_EQ(row[10], "10.00");
  EXPECT_EQ(row[2], "10000");
  EXPECT_EQ(onOrderQuantity(productOids[0]), 2);

  ASSERT_TRUE(list.grid.clickCell(2, 1));
  onOrder([&](TPurchaseForm& f) {
    EXPECT_TRUE(f.saveButton.Visible);
    EXPECT_EQ(f.id.Text(), "10000");
    EXPECT_EQ(f.supplier.Text(), "大華");
    ASSERT_EQ(f.lineCount(), 1);
    f.grid.Cells[4][1] = "5";
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.updateAction.Execute());
  EXPECT_EQ(list.grid.cell(9, 1), "5");
  EXPECT_EQ(list.grid.cell(10, 1), "25.00");
  EXPECT_EQ(onOrderQuantity(productOids[0]), 5);
  list.loadPage();
  EXPECT_EQ(list.grid.cell(2, 1), "10000");
  EXPECT_EQ(list.grid.cell(9, 1), "5");
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-1");

  // Without the change right F3 does nothing; a double click shows it.
  list.updateAction.setEnabled(false);
  list.updateAction.Execute();
  onOrder([](TPurchaseForm& f) { EXPECT_FALSE(f.saveButton.Visible); });
  ASSERT_TRUE(list.grid.dblClickCell(2, 1));

  // Voided: the row says so and the quantity is off order again.
  expectBox("注消採購編號'10000'?");
  ASSERT_TRUE(list.deleteAction.Execute());
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  EXPECT_EQ(onOrderQuantity(productOids[0]), 0);
  // A voided order is not turned into goods received.
  ASSERT_TRUE(list.poAction.Execute());
}

TEST_F(PurchaseListTest, ABarcodeSearchSumsOnlyThatProductsLines) {
  addOrder({"4711", "4713", "4713", "4713"});
  list.barcode.setText("4713");
  list.barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(list.barcode.Text(), "");
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(9, 1), "3");
  EXPECT_EQ(list.grid.cell(10, 1), "9.00");
  list.name.setText("雪碧");
  list.name.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
}

TEST_F(PurchaseListTest, F6TurnsTheOrderIntoANoteAtTheOrdersPrices) {
  addOrder({"4713", "4713"});
  ASSERT_TRUE(list.grid.clickCell(2, 1));
  responder().expectForm("入貨單").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOForm&>(form);
    EXPECT_EQ(f.supplier.Text(), "大華");
    ASSERT_EQ(f.lineCount(), 1);
    EXPECT_EQ(f.grid.cell(4, 1), "2");
    EXPECT_EQ(f.grid.cell(5, 1), "3.00");
    responder().expectForm("入貨單").answer(ui::mrOk);
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.poAction.Execute());
  // The note went to the first branch (no branch is the employee's).
  EXPECT_EQ(testing_support::branchStock(link(), productOids[2], branchOids[0]), 7);
  EXPECT_EQ(onOrderQuantity(productOids[2]), 0);
}

}  // namespace
