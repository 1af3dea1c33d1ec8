// The goods received list as a clerk uses it, headless against a real
// ZorvantaServer: a note added through the note form (the server's number,
// the stock and average cost read back), the filters of valid, voided,
// unpaid and paid notes, F6, voiding, the number and supplier searches,
// a stored note's header changed, and a purchase order turned into a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "ui/date_time.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "schema/goods_received.h"
#include "schema/supplier.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

// Fixture for the list with 北店 chosen. A test either stores notes straight on the server with
// storeNote, and then has to load the list itself, or lets the list open the note form, which
// onNote answers. Answers are queued before the action that needs them, because the form runs
// inside that action.
class POListTest : public PurchasingShop {
 protected:
  void SetUp() override {
    PurchasingShop::SetUp();
    openList(list, 2);  // 北店
    // The wide range takes in a note paid while the test runs, so the paid-date filter finds it
    // without each test setting dates.
    list.payDateFrom.setDateTime(ui::EncodeDate(2000, 1, 1));
    list.payDateTo.setDateTime(ui::EncodeDate(2037, 1, 1));
    list.searchButton.click();
  }
  void TearDown() override {
    // The list is a member and outlives TearDown, so it is hidden before the base fixture ends.
    list.Hide();
    PurchasingShop::TearDown();
  }
  // A note stored as a till sends it: its object id.
  std::int32_t storeNote(std::int32_t supplierOid, std::vector<std::tuple<std::int32_t, std::int32_t, float>> lines,
                         const char* remark2 = "") {
    // The note goes to branchOids[1], the same 北店 the list is opened on, otherwise the tests would
    // not see it.
    PO note;
    note.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
    note.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[1]));
    note.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    note.remark2 = remark2;
    note.ratio = 1;
    // The order on the wire is the table name, the note, the number of lines and then the lines.
    // The count has to match the lines written after it. The result is the new object id, which
    // callers check to be above 0.
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "PO");
      writeRecord(note, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(lines.size()));
      for (auto [product, quantity, price] : lines) {
        PItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(product));
        line.quantity = quantity;
        line.price = price;
        writeRecord(line, c);
      }
    });
  }
  // Queues one answer for the next form titled 入貨單. An ASSERT that fails in the driver leaves only
  // the driver, so a result still at 0 is turned into a cancel here and the form gets an answer
  // either way. Drivers may queue a further onNote for the form that follows.
  void onNote(std::function<void(TPOForm&)> driver) {
    responder().expectForm("入貨單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TPOForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  TPOListForm list{nullptr};
};

TEST_F(POListTest, ANewNoteGoesOnTopUnpaidAndBooksStockAndAverageCost) {
  // 10 in stock at an average cost of 8.
  Product p;
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
  p.id = "C9";
  p.name = "雪糕";
  p.barcode = "4719";
  p.purchaseCost = 8;
  p.averageCost = 8;
  const std::int32_t iceCream = product_shop::addProduct(link(), p, {{branchOids[1], 10, 20}});
  ASSERT_GT(iceCream, 0);
  ASSERT_DOUBLE_EQ(averageCost(iceCream), 8.0);
  // The list is still empty here, so the later count of 1 comes from the new note alone.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");

  onNote([&](TPOForm& f) {
    EXPECT_EQ(f.branch.Text(), "北店");
    EXPECT_FALSE(f.branch.Enabled);
    EXPECT_EQ(f.ratio.Text(), "1");
    // The supplier is queued before the click, since the picker is answered during it.
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    // Two scans of 4711 merge into row 1 with quantity 2, so 4719 lands in row 2. Columns 4 and 5
    // are quantity and price: the ice cream becomes 10 at 5.
    scan(f, "4711");
    scan(f, "4711");
    scan(f, "4719");
    f.grid.Cells[4][2] = "10";
    f.grid.Cells[5][2] = "5";
    f.remark.setText("D-1");
    // The paid box of a new note is not what the server keeps.
    f.pay.setChecked(true);
    onNote([&](TPOForm& shown) {
      EXPECT_FALSE(shown.saveButton.Visible);
      EXPECT_FALSE(shown.toButton.Visible);
      EXPECT_FALSE(shown.id.Text().empty());
      shown.ModalResult = ui::mrOk;
    });
    ASSERT_TRUE(f.saveButton.click());
  });
  // The drivers above run inside this call, so their checks are done when it returns.
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(list.dataRowCount(), 1);
  const Texts row = list.grid.rowTexts(1);
  // Compared from column 3 on, as the number in column 2 comes from the server and can only be
  // checked for being there. Quantity is 2 + 10 = 12 and the amount 2 x 5 + 10 x 5 = 60.00. The
  // note reads 未付 although the paid box was ticked.
  EXPECT_EQ(Texts(row.begin() + 3, row.end()), (Texts{"大華", "否", "D-1", "", "未付", "12", "60.00", "0"}));
  EXPECT_FALSE(row[2].empty());
  // The counts and the unpaid total beside the rows take the new note in.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-1");
  EXPECT_EQ(list.totalAmount.Caption, "總額: 60");
  // 北店 held 5 of the first product, and 2 more make 7.
  EXPECT_EQ(testing_support::branchStock(link(), productOids[0], branchOids[1]), 7);
  EXPECT_EQ(testing_support::branchStock(link(), iceCream, branchOids[1]), 20);
  // Weighted by quantity: (10 x 8 + 10 x 5) / 20 = 6.5.
  EXPECT_DOUBLE_EQ(averageCost(iceCream), 6.5);
  // What the server lists is what the row said.
  list.loadPage();
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(7, 1), "未付");
  EXPECT_EQ(list.grid.cell(2, 1), row[2]);
}

TEST_F(POListTest, AProductThatKeepsNoStockIsRefusedAndTheFormComesBack) {
  ASSERT_GT(addDeliveryCharge(), 0);
  onNote([&](TPOForm& f) {
    pickSupplier("大華");
    ASSERT_TRUE(f.searchButton.click());
    scan(f, "4799");
    ASSERT_EQ(f.lineCount(), 1);
    // The message and the returning form are both queued before the save, in the order they
    // appear. The second form must still hold its line, so the clerk does not have to scan again.
    expectBox("貨品 '送貨費' 不是存貨類, 不能入貨.");
    onNote([&](TPOForm& again) {
      EXPECT_EQ(again.lineCount(), 1);
      again.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(f.saveButton.click());
  });
  // 0 means there is no purchase order behind the note, so the form starts empty.
  list.insertPO(0);
  EXPECT_EQ(list.dataRowCount(), 0);
}

TEST_F(POListTest, UnpaidPaidAndVoidedNotesAreListedApartAndF6PaysToday) {
  const std::int32_t first = storeNote(acme, {{productOids[0], 3, 5}});
  ASSERT_GT(first, 0);
  ASSERT_GT(storeNote(acme, {{productOids[2], 2, 3}}), 0);
  list.loadPage();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
  // 3 x 5 + 2 x 3 = 21.
  EXPECT_EQ(list.totalAmount.Caption, "總額: 21");

  // Paid notes only: none yet, and F6 does nothing there.
  ASSERT_TRUE(list.noPay.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  // No question is queued, so the action has to end without asking. The next click on the same box
  // brings the unpaid notes back, and both are still there.
  ASSERT_TRUE(list.payAction.Execute());
  ASSERT_TRUE(list.noPay.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");

  ASSERT_TRUE(list.grid.clickCell(2, 1));
  // The number is read from the grid before paying, because the paid note drops out of this unpaid
  // list. The test does not rely on which of the two notes is on top.
  const std::string number = list.grid.cell(2, 1);
  expectBox("把入貨編號 '" + number + "' 改為今天已付款?");
  ASSERT_TRUE(list.payAction.Execute());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  // The paid-date range replaces paid / unpaid.
  ASSERT_TRUE(list.paySearch.click());
  list.searchButton.click();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(list.grid.cell(2, 1), number);
  EXPECT_NE(list.grid.cell(7, 1), "未付");
  // The date filter is switched off again, so the next search lists the one note still unpaid.
  ASSERT_TRUE(list.paySearch.click());

  // A void marks the row; a second one sends nothing.
  list.searchButton.click();
  ASSERT_TRUE(list.grid.clickCell(2, 1));
  const std::string other = list.grid.cell(2, 1);
  expectBox("注消入貨編號'" + other + "'?");
  ASSERT_TRUE(list.deleteAction.Execute());
  // The row stays where it is and only its voided column changes. The second void has no question
  // queued, as the note is already voided.
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  ASSERT_TRUE(list.deleteAction.Execute());
  // Voided notes only.
  ASSERT_TRUE(list.cancel.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(list.grid.cell(2, 1), other);
}

TEST_F(POListTest, NumberAndSupplierSearchesAreBoundAndEnterEmptiesTheBox) {
  // The apostrophe would end a quoted text early if the name were pasted into a query, so this
  // supplier shows that the search text is passed as a value.
  const std::int32_t quoted = addSupplier("S3", "O'Neil");
  ASSERT_GT(storeNote(acme, {{productOids[0], 1, 5}}), 0);
  ASSERT_GT(storeNote(quoted, {{productOids[0], 1, 5}}), 0);
  list.loadPage();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
  list.supplier.setText("O'N");
  list.supplier.pressKey(ui::vk::Return);
  // The start of a name is enough: "O'N" finds O'Neil.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 1");
  EXPECT_EQ(list.grid.cell(3, 1), "O'Neil");
  EXPECT_EQ(list.supplier.Text(), "");
  // The next load no longer filters by supplier.
  list.searchButton.click();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
  // A number that is not whole lists nothing.
  list.id.setText("12a");
  // "12a" must not be read as 12, nor be dropped as if no number had been typed, which would list
  // both notes.
  list.id.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
}

TEST_F(POListTest, AStoredNotesHeaderIsChangedThroughItsSmallSaveButton) {
  const std::int32_t oid = storeNote(acme, {{productOids[0], 4, 5}}, "舊");
  ASSERT_GT(oid, 0);
  list.loadPage();
  ASSERT_TRUE(list.grid.clickCell(2, 1));
  onNote([&](TPOForm& f) {
    EXPECT_FALSE(f.saveButton.Visible);
    EXPECT_TRUE(f.sButton.Visible);
    EXPECT_EQ(f.branch.Text(), "北店");
    EXPECT_EQ(f.supplier.Text(), "大華");
    EXPECT_EQ(f.lineCount(), 1);
    EXPECT_EQ(f.remark2.Text(), "舊");
    f.remark2.setText("新");
    ASSERT_TRUE(f.sButton.click());
  });
  ASSERT_TRUE(list.updateAction.Execute());
  // Column 6 is the second remark. The row shows the new text without another load.
  EXPECT_EQ(list.grid.cell(6, 1), "新");
}

TEST_F(POListTest, APurchaseOrderBecomesANoteAtTheOrdersPrices) {
  Purchase order;
  order.supplier = dbReference<Supplier>(static_cast<oid_t>(other));
  order.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
  order.remark = "PO-9";
  const std::int32_t orderOid = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "Purchase");
    writeRecord(order, c);
    putValue<std::int32_t>(c, 1);
    PurchaseItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(productOids[0]));
    line.quantity = 6;
    // The order's price differs from the product's own purchase price of 5, so the 4.50 in the
    // form can only come from the order: 6 x 4.5 = 27.00.
    line.price = 4.5f;
    writeRecord(line, c);
  });
  ASSERT_GT(orderOid, 0);
  onNote([&](TPOForm& f) {
    EXPECT_EQ(f.supplier.Text(), "小明");
    EXPECT_EQ(f.remark.Text(), "PO-9");
    ASSERT_EQ(f.lineCount(), 1);
    EXPECT_EQ(f.grid.cell(4, 1), "6");
    EXPECT_EQ(f.grid.cell(5, 1), "4.50");
    EXPECT_EQ(f.totalAmount.Caption, "27.00");
    onNote([](TPOForm& shown) { shown.ModalResult = ui::mrOk; });
    ASSERT_TRUE(f.saveButton.click());
  });
  list.insertPO(orderOid);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(3, 1), "小明");
  // The order names no branch. The goods go to the list's 北店: 5 + 6 = 11.
  EXPECT_EQ(testing_support::branchStock(link(), productOids[0], branchOids[1]), 11);
}

TEST_F(POListTest, ACopyIsANewNoteOfTodayWithTheSourcesBranchSupplierLinesRateAndRemarks) {
  const std::int32_t source = storeNote(acme, {{productOids[0], 4, 5}, {productOids[2], 1, 3}}, "R2");
  ASSERT_GT(source, 0);
  list.loadPage();
  ASSERT_TRUE(list.grid.clickCell(2, 1));
  // The whole source row is kept to show later that copying leaves it unchanged, one row further
  // down.
  const Texts before = list.grid.rowTexts(1);
  onNote([&](TPOForm& f) {
    EXPECT_TRUE(f.saveButton.Visible);
    EXPECT_FALSE(f.sButton.Visible);
    EXPECT_FALSE(f.toButton.Visible);
    EXPECT_EQ(f.id.Text(), "");
    EXPECT_EQ(f.branch.Text(), "北店");
    EXPECT_EQ(f.supplier.Text(), "大華");
    EXPECT_EQ(f.remark2.Text(), "R2");
    EXPECT_EQ(f.ratio.Text(), "1");
    EXPECT_EQ(f.lineCount(), 2);
    onNote([](TPOForm& shown) { EXPECT_FALSE(shown.id.Text().empty()); });
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.copyButton.click());
  ASSERT_EQ(list.dataRowCount(), 2);
  EXPECT_NE(list.grid.cell(2, 1), before[2]);
  // 4 x 5 + 1 x 3 = 23.00, the same as the source.
  EXPECT_EQ(list.grid.cell(9, 1), "23.00");
  EXPECT_EQ(list.grid.rowTexts(2), before);
  // Source and copy each book 4 on top of the 5 in stock, which makes 13.
  EXPECT_EQ(testing_support::branchStock(link(), productOids[0], branchOids[1]), 13);
}

TEST_F(POListTest, SortingTheAmountsOrdersThemByValueAndFormatsThemAgain) {
  ASSERT_GT(storeNote(acme, {{productOids[0], 1200, 1}}), 0);  // 1,200.00
  ASSERT_GT(storeNote(acme, {{productOids[0], 950, 1}}), 0);   // 950.00
  list.loadPage();
  ASSERT_EQ(list.dataRowCount(), 2);
  // Row 0 is the caption row, and a click there sorts. As text "1,200.00" would come before
  // "950.00", so this order shows a comparison by value.
  ASSERT_TRUE(list.grid.clickCell(9, 0));
  EXPECT_EQ(column(list.grid, 9), (Texts{"950.00", "1,200.00"}));
  // Quantities sort by value too and keep their thousands separators.
  ASSERT_TRUE(list.grid.clickCell(2, 0));
  ASSERT_TRUE(list.grid.clickCell(8, 0));
  EXPECT_EQ(column(list.grid, 8), (Texts{"950", "1,200"}));
}

}  // namespace
