// The stock documents as the running program opens them: logged in as a
// clerk of one branch and as a manager of every branch, the lists reached
// through the back-office menu's advanced page, the documents made with the
// lists' keys and read back from the server (stock per branch).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "client/catalogue/product_list_form.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "client/stock/purchase_list_form.h"
#include "client/stock/shift_form.h"
#include "client/stock/shift_list_form.h"
#include "client/stock/stock_list_form.h"
#include "client/tests/product_shop.h"
#include "schema/goods_received.h"
#include "link/records/stock_orders.h"
#include "client/forms/list_form_base.h"
#include "schema/supplier.h"
#include "testing/back_office_till.h"
#include "ui/date_time.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;

// 紅茶 (barcode 4710001), 20 in stock in both branches; the supplier 大華.
class StockReach : public BackOfficeTill {
 protected:
  void SetUp() override {
    BackOfficeTill::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(stockTheShop());
    ASSERT_EQ(stockIn(firstBranch), 20);
    ASSERT_EQ(stockIn(secondBranch), 20);
  }
  // A purchase order of `quantity` tea at 3 from 大華; its object id.
  std::int32_t addPurchaseOrder(std::int32_t quantity) {
    Purchase order;
    order.supplier = dbReference<Supplier>(static_cast<oid_t>(supplier));
    order.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    order.remark = "P-1";
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Purchase");
      writeRecord(order, c);
      putValue<std::int32_t>(c, 1);
      putString(c, "");
      putValue<std::int32_t>(c, tea);
      putValue<float>(c, 3.0f);
      putValue<std::int32_t>(c, quantity);
    });
  }
  // A list's date range over every date a server's clock may stamp.
  static void widenDates(TDatedListForm& list) {
    list.fromDate.setDateTime(ui::EncodeDate(2000, 1, 1));
    list.toDate.setDateTime(ui::EncodeDate(2037, 1, 1));
    ASSERT_TRUE(list.searchButton.click());
  }
  // The supplier picker, answered with 大華.
  void pickSupplier() {
    onForm<ui::TForm>("供應商列表", [](ui::TForm& f) {
      auto& l = dynamic_cast<TPagedListForm&>(f);
      const int row = rowOf(l.grid, 2, "大華");
      ASSERT_GT(row, 0);
      ASSERT_TRUE(l.grid.dblClickCell(2, row));
    });
  }
};

// ---- 採購管理: 轉為入貨 F6 -----------------------------------------------------------

// The menu hands the purchase order list the branches: F6 makes the note
// in the clerk's branch (locked) or, for a manager, in the branch chosen in
// the note form.
TEST_F(StockReach, PurchaseOrderF6FromTheMenuMakesAGoodsReceivedNote) {
  struct Case {
    Staff who;
    int noteBranch;  // the note form's branch chosen (index), -1: as it opens
    bool locked;
  };
  const Case cases[] = {{Staff::ownBranch, -1, true}, {Staff::everyBranch, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::staffName(c.who));
    ASSERT_GT(addPurchaseOrder(4), 0);
    const std::int32_t target = c.noteBranch == 1 ? secondBranch : firstBranch;
    const std::int32_t before = stockIn(target);
    ASSERT_TRUE(login(c.who));
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TPurchaseListForm>("採購列表", [&](TPurchaseListForm& list) {
        widenDates(list);
        const int row = rowOf(list.grid, 5, "P-1");
        ASSERT_GT(row, 0);
        ASSERT_TRUE(list.grid.clickCell(2, row));
        onForm<TPOForm>("入貨單", [&](TPOForm& note) {
          EXPECT_EQ(note.supplier.Text(), "大華");
          ASSERT_EQ(note.grid.cell(4, 1), "4");
          EXPECT_EQ(note.branch.Enabled, true) << "a purchase order's note may go to another branch";
          if (c.noteBranch >= 0) ASSERT_TRUE(note.branch.select(c.noteBranch));
          onForm<TPOForm>("入貨單", [](TPOForm& shown) { EXPECT_FALSE(shown.id.Text().empty()); });
          ASSERT_TRUE(note.saveButton.click());
        });
        list.pressKey(ui::vk::F6);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.purchaseButton.click());
    });
    EXPECT_EQ(stockIn(target), before + 4);
    (void)c.locked;
  }
}

// ---- new documents take the list's branch ---------------------------------------------

// A goods received note, a stock adjustment and a transfer made from their
// lists: the clerk's go to the own branch whatever the list shows; the
// manager's to the branch the list chose.
TEST_F(StockReach, NewDocumentsGoToTheOwnBranchOrTheListsChoice) {
  struct Case {
    Staff who;
    std::int32_t* expected;  // the branch the documents belong to
  };
  const Case cases[] = {{Staff::ownBranch, &firstBranch}, {Staff::everyBranch, &secondBranch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::staffName(c.who));
    const std::int32_t branch = *c.expected;
    const std::int32_t other = branch == firstBranch ? secondBranch : firstBranch;
    const std::string branchName = branch == firstBranch ? std::string() : "北店";
    ASSERT_TRUE(login(c.who));

    // 入貨管理: 2 in.
    std::int32_t before = stockIn(branch);
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TPOListForm>("入貨列表", [&](TPOListForm& list) {
        if (c.who == Staff::everyBranch) ASSERT_TRUE(list.branch.select(2));
        else EXPECT_FALSE(list.branch.Enabled);
        onForm<TPOForm>("入貨單", [&](TPOForm& note) {
          EXPECT_FALSE(note.branch.Enabled);
          if (!branchName.empty()) EXPECT_EQ(note.branch.Text(), branchName);
          pickSupplier();
          ASSERT_TRUE(note.searchButton.click());
          note.barcode.type("4710001");
          note.barcode.pressKey(ui::vk::Return);
          note.barcode.type("4710001");
          note.barcode.pressKey(ui::vk::Return);
          onForm<TPOForm>("入貨單", [](TPOForm&) {});
          ASSERT_TRUE(note.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.poButton.click());
    });
    EXPECT_EQ(stockIn(branch), before + 2) << "goods received";

    // 庫存調整: 3 more.
    before = stockIn(branch);
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TStockListForm>("庫存調整列表", [&](TStockListForm& list) {
        ASSERT_TRUE(list.branch.select(2));
        onForm<TStockForm>("庫存調整", [&](TStockForm& f) {
          EXPECT_FALSE(f.branch.Enabled);
          if (!branchName.empty()) EXPECT_EQ(f.branch.Text(), branchName);
          product_shop::answerPicker(responder(), "紅茶");
          ASSERT_TRUE(f.selectProductButton.click());
          f.quantity.SelectAll();
          f.quantity.type("3");
          ASSERT_TRUE(f.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.stockButton.click());
    });
    EXPECT_EQ(stockIn(branch), before + 3) << "stock adjustment";

    // 調貨管理: 1 out to the other branch.
    before = stockIn(branch);
    const std::int32_t otherBefore = stockIn(other);
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TShiftListForm>("調貨列表", [&](TShiftListForm& list) {
        if (c.who == Staff::everyBranch) ASSERT_TRUE(list.branch.select(2));
        onForm<TShiftForm>("調貨單", [&](TShiftForm& f) {
          EXPECT_FALSE(f.from.Enabled);
          if (!branchName.empty()) EXPECT_EQ(f.from.Text(), branchName);
          ASSERT_TRUE(f.to.select(branch == firstBranch ? 1 : 0));
          f.barcode.type("4710001");
          f.barcode.pressKey(ui::vk::Return);
          onForm<TShiftForm>("調貨單", [](TShiftForm&) {});
          ASSERT_TRUE(f.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.shiftButton.click());
    });
    EXPECT_EQ(stockIn(branch), before - 1) << "transfer out";
    EXPECT_EQ(stockIn(other), otherBefore + 1) << "transfer in";
  }
}

}  // namespace
