// Stock transfers as staff make them, headless against a real
// ZorvantaServer: lines by scan, a held order's barcode and the server's
// proposal, the quantities that travel, a note stored on top of the list
// and the stock moved, the filter the list sends, voiding, and the quick
// transfer of the order screens.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/stock/shift_form.h"
#include "client/stock/shift_list_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "common/grid_export.h"
#include "testing/temp_dir.h"
#include "schema/stock.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

// Branches: 本店, 北店 (the list's, locked), 中店, 南店; 5 of each drink in
// every branch.
class ShiftTest : public PurchasingShop {
 protected:
  void SetUp() override {
    PurchasingShop::SetUp();
    currentEmployee.record.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
    openList(list, 2, true);
  }
  void TearDown() override {
    list.Hide();
    currentEmployee.record.branch = dbReference<Branch>();
    PurchasingShop::TearDown();
  }
  void onForm(std::function<void(TShiftForm&)> driver) { onModal<TShiftForm>("調貨單", std::move(driver)); }
  std::int32_t stock(int drink, int branch) { return stockOf(drink, branch); }
  TShiftListForm list{nullptr};
};

TEST_F(ShiftTest, ScannedLinesTravelAsWholeNumbersAndTheNoteGoesOnTop) {
  onForm([&](TShiftForm& f) {
    EXPECT_EQ(f.from.Text(), "北店");
    EXPECT_FALSE(f.from.Enabled);
    // No destination yet: the scan is refused.
    expectBox("請先選擇調至分店");
    scan(f, "4711");
    EXPECT_EQ(f.lineCount(), 0);
    f.to.setItemIndex(2);  // 中店
    scan(f, "4711");
    scan(f, "4711");
    scan(f, "4711");
    EXPECT_FALSE(f.to.Enabled) << "the destination is fixed once lines are entered";
    scan(f, "4712");
    ASSERT_EQ(f.lineCount(), 2);
    EXPECT_EQ(f.grid.cell(2, 1), "3");
    EXPECT_EQ(f.grid.cell(5, 1), "5") << "the source's stock";
    EXPECT_EQ(f.grid.cell(4, 2), "雪碧");
    // 0 and 0.5 travel as 0: refused; 2.7 travels as 2.
    for (const char* q : {"0", "0.5"}) {
      f.grid.Cells[2][2] = q;
      expectBox("第 2 行的數量不能少於0.");
      ASSERT_TRUE(f.saveButton.click());
      EXPECT_EQ(f.ModalResult, 0) << q;
    }
    f.grid.Cells[2][2] = "2.7";
    onForm([](TShiftForm& shown) {
      EXPECT_FALSE(shown.saveButton.Visible);
      EXPECT_FALSE(shown.id.Text().empty());
    });
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(list.dataRowCount(), 1);
  const Texts row = list.grid.rowTexts(1);
  EXPECT_EQ(Texts(row.begin() + 3, row.end()), (Texts{"北店", "中店", "否", "5"}));
  EXPECT_EQ(stock(0, 1), 2);
  EXPECT_EQ(stock(0, 2), 8);
  EXPECT_EQ(stock(1, 1), 3);
  EXPECT_EQ(stock(1, 2), 7);
  // The server lists what the row said.
  list.loadPage();
  EXPECT_EQ(list.grid.cell(2, 1), row[2]);
  EXPECT_EQ(list.grid.cell(6, 1), "5");
}

// A destination equal to the source is said and stays open to another
// choice: the next scan, to another branch, enters its line.
TEST_F(ShiftTest, ATransferToItsOwnBranchIsSaidAndTheDestinationStaysOpen) {
  onForm([&](TShiftForm& f) {
    ASSERT_EQ(f.from.Text(), "北店");
    ASSERT_TRUE(f.to.select(1));  // 北店 too
    expectBox("分行不能相同.");
    scan(f, "4711");
    EXPECT_EQ(f.lineCount(), 0);
    EXPECT_TRUE(f.to.Enabled) << "the destination can still be chosen";
    ASSERT_TRUE(f.to.select(2));  // 中店
    scan(f, "4711");
    EXPECT_EQ(f.lineCount(), 1);
    EXPECT_FALSE(f.to.Enabled) << "fixed once a line is entered";
    EXPECT_TRUE(responder().pending().empty());
    expectBox("放棄以上資料?", ui::mrOk);
    f.pressKey(ui::vk::Escape);
  });
  ASSERT_TRUE(list.insertAction.Execute());
  EXPECT_EQ(list.dataRowCount(), 0) << "nothing stored";
}

TEST_F(ShiftTest, TheFilterNamesTheBranchEitherWayAndOnlyAWholeNumber) {
  struct Case {
    int branch;
    const char* number;
    bool valid;
    std::string filter;
  };
  const std::string b = std::to_string(branchOids[2]);
  const Case cases[] = {
      {3, "12", true, "and (from=" + b + " or to=" + b + ") and id=12 and cancel=false"},
      {0, "", true, "and cancel=false"},
      {0, "", false, "and cancel=true"},
      {0, "1 or 1=1", true, "and id=-1 and cancel=false"},
  };
  for (const Case& c : cases) {
    list.branch.setItemIndex(c.branch);
    list.id.setText(c.number);
    list.cancel.setChecked(c.valid);
    EXPECT_EQ(list.filterText(), c.filter);
  }
}

TEST_F(ShiftTest, AVoidThatTheDestinationCannotGiveBackIsRefused) {
  onForm([&](TShiftForm& f) {
    f.to.setItemIndex(2);
    scan(f, "4713");
    onForm([](TShiftForm&) {});
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(stock(2, 2), 6);
  // 中店 sells all 6: the note's 1 cannot go back.
  ASSERT_EQ(ask(INSERT,
                [&](WWWconnection& c) {
                  Stock s;
                  s.product = dbReference<Product>(static_cast<oid_t>(productOids[2]));
                  s.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[2]));
                  s.quantity = -6;
                  putString(c, "Stock");
                  writeRecord(s, c);
                }) >= STATUS_DONE,
            true);
  list.grid.setRow(1);
  const std::string number = list.grid.cell(2, 1);
  expectBox("注消調貨編號 '" + number + "'?", ui::mrOk);
  expectBox("無法注消調貨編號 '" + number + "'");
  list.deleteActionExecute(&list);
  EXPECT_EQ(list.grid.cell(5, 1), "否");
  EXPECT_EQ(stock(2, 1), 4);
}

TEST_F(ShiftTest, TheQuickTransferStoresWhatTheCashierTakes) {
  registerTransferForms();
  auto quick = [&](std::int32_t from, std::int32_t to, const std::string& code) {
    QuickTransfer t;
    t.connection = &link();
    t.branchNames = {"本店", "北店", "中店", "南店"};
    t.fromBranch = from;
    t.toBranch = to;
    t.barcode = code;
    tillForms().insertQuickTransfer(nullptr, t);
  };
  // The same branch twice: said, and the form opens without a line.
  expectBox("分行不能相同.");
  onForm([](TShiftForm& f) { EXPECT_EQ(f.lineCount(), 0); });
  quick(branchOids[0], branchOids[0], "4711");
  // An unknown code: said, the form empty, nothing stored on cancel.
  expectBox("找不到條碼: 9999");
  onForm([](TShiftForm& f) { EXPECT_EQ(f.lineCount(), 0); });
  quick(branchOids[0], branchOids[1], "9999");
  EXPECT_EQ(stock(0, 0), 5);
  // Taken: 1 moves from 本店 to 北店.
  onForm([](TShiftForm& f) {
    EXPECT_TRUE(f.from.Enabled);
    EXPECT_EQ(f.lineCount(), 1);
    ASSERT_TRUE(f.saveButton.click());
  });
  quick(branchOids[0], branchOids[1], "4711");
  EXPECT_EQ(stock(0, 0), 4);
  EXPECT_EQ(stock(0, 1), 6);
  // More than the source holds is refused with the server's text and the
  // form comes back.
  onForm([&](TShiftForm& f) {
    f.grid.Cells[2][1] = "9";
    expectBox("可樂 沒有足夠庫存");
    onForm([](TShiftForm&) {});
    ASSERT_TRUE(f.saveButton.click());
  });
  quick(branchOids[0], branchOids[1], "4711");
  EXPECT_EQ(stock(0, 0), 4);
  tillForms().insertQuickTransfer = nullptr;
}

TEST_F(ShiftTest, TheProposalFillsWhatTheDestinationLacks) {
  // No reorder level anywhere: only the caption row.
  onForm([&](TShiftForm& f) {
    f.to.setItemIndex(3);
    ASSERT_TRUE(f.autoFillButton.click());
    EXPECT_EQ(f.grid.RowCount(), 1);
  });
  ASSERT_TRUE(list.insertAction.Execute());
  // 南店 holds 2 of a level of 6, 北店 5: 4 proposed.
  Product p;
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
  p.id = "C9";
  p.name = "雪糕";
  p.barcode = "4720";
  const std::int32_t iceCream = ask(INSERT, [&](WWWconnection& c) {
    putString(c, "Product");
    writeRecord(p, c);
    putValue<std::int32_t>(c, 2);
    for (auto [branch, quantity, bound] : {std::tuple{branchOids[1], 5, 0}, std::tuple{branchOids[3], 2, 6}}) {
      BranchInfo info;
      info.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      info.quantity = quantity;
      info.bound = bound;
      writeRecord(info, c);
    }
    putString(c, "");
    putValue<std::int32_t>(c, 0);
  });
  ASSERT_GT(iceCream, 0);
  onForm([&](TShiftForm& f) {
    f.to.setItemIndex(3);
    ASSERT_TRUE(f.autoFillButton.click());
    ASSERT_EQ(f.grid.RowCount(), 2);
    EXPECT_EQ(f.grid.cell(0, 1), std::to_string(iceCream));
    EXPECT_EQ(f.grid.cell(2, 1), "4");
    EXPECT_EQ(f.grid.cell(4, 1), "雪糕");
  });
  ASSERT_TRUE(list.insertAction.Execute());
}

// A sheet of barcodes and counts; without the cost right the cost column
// is hidden and holds 0.
TEST_F(ShiftTest, ASheetOfBarcodesAndCountsBecomesLines) {
  currentEmployee.record.productCost = false;
  ui::TStringGrid sheet(nullptr, "sheet");
  sheet.setColCount(2);
  sheet.setRowCount(4);
  const char* rows[4][2] = {{"條碼", "數量"}, {"4712", "5"}, {"9999", "2"}, {"4713", "1"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) sheet.Cells[c][r] = rows[r][c];
  testing_support::TempDir temp;
  const std::string xls = temp.path() + "/lines.xls";
  writeGridXls(sheet, xls, -1);
  onForm([&](TShiftForm& f) {
    EXPECT_EQ(f.grid.ColWidths[6], 0);
    f.to.setItemIndex(0);
    responder().expect(ui::headless::ModalKind::OpenFile).answerText(xls);
    expectBox("找不到條碼: 9999");
    ASSERT_TRUE(f.ImportButton.click());
    ASSERT_EQ(f.lineCount(), 2);
    EXPECT_EQ(f.grid.rowTexts(1)[2], "5");
    EXPECT_EQ(f.grid.cell(4, 1), "雪碧");
    EXPECT_EQ(f.grid.cell(6, 1), "0");
    EXPECT_EQ(f.grid.cell(2, 2), "1");
  });
  ASSERT_TRUE(list.insertAction.Execute());
  currentEmployee.record.productCost = true;
}

}  // namespace
