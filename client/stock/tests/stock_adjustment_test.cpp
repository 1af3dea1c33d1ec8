// Stock adjustments as staff make them, headless against a real
// ZorvantaServer: a product's stock brought to zero through the form, the
// quantities refused, the shop's negative-stock option, voiding, and
// zeroing every branch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/stock/stock_list_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "schema/stock.h"
#include "schema/system_option.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

// Branches 本店, 北店, 中店, 南店 with 5 of each of three drinks.
class StockAdjustmentTest : public PurchasingShop {
 protected:
  // The base SetUp runs first because branchOids is read right after it. The employee gets 北店
  // before the list opens, which is why the forms below show that branch and do not let it be
  // changed.
  void SetUp() override {
    PurchasingShop::SetUp();
    currentEmployee.record.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
    openList(list, 0);
  }
  // Undone in reverse order: the list is hidden while the shop still stands, and the employee's
  // branch is emptied because currentEmployee is shared and would carry 北店 into the next test.
  void TearDown() override {
    list.Hide();
    currentEmployee.record.branch = dbReference<Branch>();
    PurchasingShop::TearDown();
  }
  void onForm(std::function<void(TStockForm&)> driver) { onModal<TStockForm>("庫存調整", std::move(driver)); }
  // Both arguments are positions, not oids: stock(0, 1) is 可樂 in 北店.
  std::int32_t stock(int drink, int branch) { return stockOf(drink, branch); }
  TStockListForm list{nullptr};
};

TEST_F(StockAdjustmentTest, AChosenProductIsBroughtToZeroAndBadQuantitiesAreRefused) {
  // The driver is only queued here. It runs inside insertAction.Execute() further down, while the
  // form is shown modally.
  onForm([&](TStockForm& f) {
    EXPECT_EQ(f.branch.Text(), "北店");
    EXPECT_FALSE(f.branch.Enabled);
    EXPECT_EQ(f.quantity.Text(), "-1");
    // An expected box is queued before the click that raises it, since the click does not return
    // until the box is answered.
    expectBox("未選擇貨品.");
    ASSERT_TRUE(f.saveButton.click());
    product_shop::answerPicker(responder(), "可樂");
    ASSERT_TRUE(f.selectProductButton.click());
    EXPECT_EQ(f.productName.Text(), "可樂");
    // Choosing a product proposes the stock with its sign turned: 5 held gives -5, so saving it
    // unchanged leaves 0.
    EXPECT_EQ(f.quantity.Text(), "-5");
    for (const char* bad : {"0", "", "1.5"}) {
      f.quantity.setText(bad);
      expectBox("數量錯誤.");
      ASSERT_TRUE(f.saveButton.click());
      // A ModalResult of 0 means the refused save left the form open for another try.
      EXPECT_EQ(f.ModalResult, 0) << bad;
    }
    f.quantity.setText("-5");
    f.remark.setText("盤點");
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(list.dataRowCount(), 1);
  const Texts row = list.grid.rowTexts(1);
  // The comparison skips the first two columns. Counted from 0, column 5 is the void mark and
  // column 6 the quantity, as the tests below read them.
  EXPECT_EQ(Texts(row.begin() + 2, row.end()), (Texts{"北店", "C1", "可樂", "否", "-5", "", "盤點"}));
  EXPECT_EQ(stock(0, 1), 0);
  // Below zero is refused while the shop does not allow it; the form comes
  // back with the entries.
  onForm([&](TStockForm& f) {
    product_shop::answerPicker(responder(), "可樂");
    ASSERT_TRUE(f.selectProductButton.click());
    f.quantity.setText("-1");
    expectBox("無法加入.");
    // Queued before the save, because the refused form is shown again within the same Execute().
    onForm([](TStockForm& again) { EXPECT_EQ(again.quantity.Text(), "-1"); });
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  EXPECT_EQ(stock(0, 1), 0);
  // The same -1 that was refused above now passes, taking the stock from 0 to -1.
  changeServerOptions([](SystemOption& o) { o.allowNegative = true; });
  onForm([&](TStockForm& f) {
    product_shop::answerPicker(responder(), "可樂");
    ASSERT_TRUE(f.selectProductButton.click());
    f.quantity.setText("-1");
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  EXPECT_EQ(stock(0, 1), -1);
}

TEST_F(StockAdjustmentTest, AVoidOfGoodsSoldMeanwhileIsRefusedWhateverTheOption) {
  changeServerOptions([](SystemOption& o) { o.allowNegative = true; });
  onForm([&](TStockForm& f) {
    product_shop::answerPicker(responder(), "雪碧");
    ASSERT_TRUE(f.selectProductButton.click());
    f.quantity.setText("3");
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(stock(1, 1), 8);
  // All 8 go (sold): the 3 cannot be taken back.
  ASSERT_GE(ask(INSERT,
                [&](WWWconnection& c) {
                  // This record goes straight to the server, past the form, so the list knows
                  // nothing of it until loadPage().
                  Stock s;
                  s.product = dbReference<Product>(static_cast<oid_t>(productOids[1]));
                  s.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
                  s.quantity = -8;
                  s.transDate = dbDateTime::current();
                  putString(c, "Stock");
                  writeRecord(s, c);
                }),
            STATUS_DONE);
  list.loadPage();
  ASSERT_EQ(list.dataRowCount(), 2);
  // The order of the two rows is not assumed: the one with quantity 3 is looked up, and 3 - row
  // later gives the other (1 becomes 2, 2 becomes 1).
  int row = list.grid.cell(6, 1) == "3" ? 1 : 2;
  list.grid.setRow(row);
  expectBox("注銷 '雪碧'?", ui::mrOk);
  // The question comes first, then the refusal: stock is 5 + 3 - 8 = 0, and taking the 3 back
  // would leave -3 even though negative stock is allowed.
  expectBox("無法注銷 '雪碧'");
  list.deleteActionExecute(&list);
  EXPECT_EQ(list.grid.cell(5, row), "否");
  // The other one (-8) can be voided: "是", and nothing is asked again.
  row = 3 - row;
  list.grid.setRow(row);
  expectBox("注銷 '雪碧'?", ui::mrOk);
  list.deleteActionExecute(&list);
  EXPECT_EQ(list.grid.cell(5, row), "是");
  list.deleteActionExecute(&list);
  // Voiding the -8 gives 0 + 8 = 8. A second void that counted again would show 16.
  EXPECT_EQ(stock(1, 1), 8);
}

TEST_F(StockAdjustmentTest, ZeroingEveryBranchCountsItsAdjustmentsOnce) {
  expectBox("此功能會把分店[所有]的存貨數量歸零, 是否確定執行?", ui::mrOk);
  // Three drinks in four branches make 12 adjustments of -5 each.
  expectBox("12個記錄成功加入.");
  ASSERT_TRUE(list.zeroButton.click());
  EXPECT_EQ(stock(2, 3), 0);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 12");
  expectBox("此功能會把分店[所有]的存貨數量歸零, 是否確定執行?", ui::mrOk);
  // With every stock at 0 the second run has nothing to add, and says so instead of reporting a
  // count.
  expectBox("無法加入.");
  ASSERT_TRUE(list.zeroButton.click());
  // A stored adjustment shows read-only with its product and employee.
  list.grid.setRow(1);
  responder().expectForm("庫存調整").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TStockForm&>(form);
    EXPECT_FALSE(f.saveButton.Visible);
    EXPECT_EQ(f.quantity.Text(), "-5");
    EXPECT_EQ(f.remark.Text(), "庫存歸零");
    EXPECT_FALSE(f.productName.Text().empty());
    EXPECT_FALSE(f.branch.Text().empty());
    form.ModalResult = ui::mrCancel;
  });
  list.updateActionExecute(&list);
}

TEST_F(StockAdjustmentTest, TheProductNumberFiltersOnce) {
  expectBox("此功能會把分店[北店]的存貨數量歸零, 是否確定執行?", ui::mrOk);
  expectBox("3個記錄成功加入.");
  // The list's entries begin with 所有, so 北店 is entry 2 here although it is branchOids[1].
  list.branch.setItemIndex(2);
  ASSERT_TRUE(list.zeroButton.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3");
  list.productId.setText("C2");
  EXPECT_NE(list.filterText().find("product.id like '%C2%'"), std::string::npos) << list.filterText();
  list.productId.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  // Return applies the number and empties the field, so the next loadPage() is unfiltered and
  // shows all 3 again.
  EXPECT_EQ(list.productId.Text(), "");
  list.loadPage();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3");
  // 2023 has no 29 February, so a year back from the leap day lands on the 28th.
  EXPECT_EQ(yearBack(ui::EncodeDate(2024, 2, 29)), ui::EncodeDate(2023, 2, 28));
}

}  // namespace
