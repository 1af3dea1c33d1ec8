// The touch goods-in screen as a shop employee uses it, headless against a
// real ZorvantaServer: scans merged by product and price, the number pads
// (quantity, price, the line total split to the cent), the "D" discount,
// price breaks on Enter, the supplier chosen on opening, the save checks,
// the buttons sized by the screen width, the pole display on a
// pseudo-terminal, and the main window's goods-in storing the note (and
// showing the screen again with its lines when the server refuses it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/devices/till_devices.h"
#include "client/dialogs/number_pads.h"
#include "client/invoice/tests/pty_port.h"
#include "client/records/supplier_list_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "client/stock/po_touch_form.h"
#include "client/stock/tests/purchasing_shop.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/product_category.h"
#include "schema/terminal_setup.h"

namespace {

using purchasing_test::PurchasingShop;
using Texts = std::vector<std::string>;

class POTouchTest : public PurchasingShop {
 protected:
  void SetUp() override {
    PurchasingShop::SetUp();
    productListForm = &products;
    currentEmployee.record.updatePermission = rightMask(7);
    setReceiptSetting(0, false);
    registerTouchGoodsIn();
  }
  void TearDown() override {
    screen.reset();
    productListForm = nullptr;
    tillForms().takeGoodsIn = nullptr;
    clientSettings().serialPorts.clear();
    ui::Screen().Width = 1024;
    PurchasingShop::TearDown();
  }
  void setReceiptSetting(int displayPort, bool enterPOAmount) {
    dbCursor<ReceiptSetting> rows(dbCursorForUpdate);
    rows.removeAll();
    ReceiptSetting r;
    r.display_port = static_cast<std::int8_t>(displayPort);
    r.enterPOAmount = enterPOAmount;
    insert(r);
    localDatabase().commit();
  }
  bool enterPOAmount() {
    dbCursor<ReceiptSetting> rows;
    return rows.selectAll() > 0 && rows.current()->enterPOAmount;
  }
  // The screen as the main window opens it, shown (not modal): 北店 locked.
  TPOTouchForm& open() {
    screen = std::make_unique<TPOTouchForm>(nullptr, &products);
    screen->connection = &link();
    screen->employee.setText("ADMIN");
    screen->employeeOid = admin.employee();
    screen->branch.Items = {"本店", "北店", "中店", "南店"};
    screen->branch.setItemIndex(1);
    screen->branch.Enabled = false;
    screen->Show();
    return *screen;
  }
  // The number pad, answered with a text (and the total-amount box).
  void onPad(const std::string& text, int totalBox = -1) {
    responder().expectForm("TNumPadPForm").answer([text, totalBox](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      EXPECT_FALSE(pad.dPanel.Visible);
      if (totalBox >= 0) {
        EXPECT_TRUE(pad.noProductPrint.Visible);
        EXPECT_EQ(pad.noProductPrint.Caption, "輸入總金額");
        pad.noProductPrint.setChecked(totalBox == 1);
      }
      pad.num.setText(text);
      f.ModalResult = ui::mrOk;
    });
  }
  // Rows 1.. as (number, quantity, price, amount).
  static std::vector<Texts> lines(const TPOTouchForm& f) {
    std::vector<Texts> out;
    for (int r = 1; r < f.grid.RowCount() && !f.grid.cell(0, r).empty(); ++r)
      out.push_back({f.grid.cell(1, r), f.grid.cell(3, r), f.grid.cell(4, r), f.grid.cell(5, r)});
    return out;
  }
  std::int32_t addBreak(std::int32_t product, std::int32_t quantity, float price) {
    ProductDiscount d;
    d.quantity = quantity;
    d.price = price;
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "ProductDiscount");
      putValue<std::int32_t>(c, product);
      writeRecord(d, c);
    });
  }
  void removeSupplier(std::int32_t oid) {
    ASSERT_EQ(ask(REMOVE,
                  [oid](WWWconnection& c) {
                    putString(c, "Supplier");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
  }
  std::unique_ptr<TPOTouchForm> screen;
};

TEST_F(POTouchTest, ScansMergeByProductAndPriceAndAChangedPriceStartsANewLine) {
  TPOTouchForm& f = open();
  scan(f, "4711");
  scan(f, "4711");
  EXPECT_EQ(lines(f), (std::vector<Texts>{{"C1", "2", "5", "10"}}));
  EXPECT_EQ(f.stockLeft.Caption, "貨品庫存量: 5");
  onPad("6", 0);
  ASSERT_TRUE(f.grid.clickCell(4, 1));
  scan(f, "4711");
  EXPECT_EQ(lines(f), (std::vector<Texts>{{"C1", "2", "6", "12"}, {"C1", "1", "5", "5"}}));
  EXPECT_EQ(f.saleAmount.Caption, "17.00");
  EXPECT_EQ(f.totalQuantity.Caption, "3");
  // The quantity pad on the second line.
  onPad("4");
  ASSERT_TRUE(f.grid.clickCell(3, 2));
  EXPECT_EQ(f.currentRow, 2);
  EXPECT_EQ(lines(f)[1], (Texts{"C1", "4", "5", "20"}));
  EXPECT_EQ(f.totalQuantity.Caption, "6");
  EXPECT_FALSE(enterPOAmount());
}

TEST_F(POTouchTest, ALineTotalIsMetToTheCentAndTheModeIsRemembered) {
  struct Case {
    const char* total;
    std::vector<Texts> expected;
  };
  for (const Case& c : {Case{"100", {{"C1", "2", "33.33", "66.66"}, {"C1", "1", "33.34", "33.34"}}},
                        Case{"90", {{"C1", "3", "30", "90"}}}}) {
    TPOTouchForm& f = open();
    for (int i = 0; i < 3; ++i) scan(f, "4711");
    onPad(c.total, 1);
    ASSERT_TRUE(f.grid.clickCell(5, 1));
    EXPECT_EQ(lines(f), c.expected) << c.total;
    EXPECT_EQ(f.saleAmount.Caption, std::string(c.total) + ".00");
    EXPECT_TRUE(enterPOAmount());
  }
  // The next pad starts in total-amount mode; a total over quantity 0 is
  // refused and leaves the line as it was.
  TPOTouchForm& f = open();
  scan(f, "4712");
  f.grid.Cells[3][1] = "0";
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    EXPECT_TRUE(pad.noProductPrint.Checked());
    pad.num.setText("10");
    form.ModalResult = ui::mrOk;
  });
  expectBox("第 1 行的數量不能少於0.");
  ASSERT_TRUE(f.grid.clickCell(4, 1));
  EXPECT_EQ(f.grid.cell(4, 1), "4");
  EXPECT_EQ(f.grid.cell(0, 2), "");
}

TEST_F(POTouchTest, DiscountCommandAndPriceBreaksAndThePriceRight) {
  ASSERT_GT(addBreak(productOids[0], 5, 4.5f), 0);
  ASSERT_GT(addBreak(productOids[0], 10, 4.0f), 0);
  TPOTouchForm& f = open();
  scan(f, "4711");
  scan(f, "4713");
  // "D50": no product has that code, the last line's price is halved and
  // rounded to a whole number (3 x 0.5 = 1.5 -> 2); "D" changes nothing.
  scan(f, "D50");
  EXPECT_EQ(lines(f), (std::vector<Texts>{{"C1", "1", "5", "5"}, {"C3", "1", "2", "2"}}));
  scan(f, "D");
  EXPECT_EQ(lines(f)[1], (Texts{"C3", "1", "2", "2"}));

  // Enter on a quantity: the break for exactly that quantity wins over a
  // smaller one; a quantity below every break keeps the price. A line is
  // added by its number (F9, the number, Enter: the cursor on its
  // quantity), the quantity typed over.
  struct Case {
    const char* quantity;
    const char* price;
  };
  auto addByNumber = [&f](const char* number) {
    f.pressKey(ui::vk::F9);
    const int row = f.grid.Row();
    f.grid.Cells[1][row] = number;
    f.grid.pressKey(ui::vk::Return);
    EXPECT_EQ(f.grid.Col(), 3);
    EXPECT_EQ(f.grid.Row(), row);
    return row;
  };
  for (const Case& c : {Case{"10", "4"}, Case{"7", "4.50"}, Case{"3", "5"}}) {
    const int row = addByNumber("C1");
    f.grid.Cells[3][row] = c.quantity;
    f.grid.pressKey(ui::vk::Return);
    EXPECT_EQ(f.grid.cell(4, row), c.price) << c.quantity;
    EXPECT_EQ(f.grid.Col(), 4) << "with the price right the cursor goes on to the price";
  }
  // Without the price right touching the price does nothing, and Enter on
  // the quantity stays there.
  currentEmployee.record.updatePermission = 0;
  ASSERT_TRUE(f.grid.clickCell(4, 2));
  ASSERT_TRUE(f.grid.clickCell(5, 2));
  const int row = addByNumber("C2");
  f.grid.pressKey(ui::vk::Return);
  EXPECT_EQ(f.grid.Col(), 3);
  EXPECT_EQ(f.grid.Row(), row);
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(POTouchTest, SupplierChosenOnlyWhenThereIsOneAndTheSaveChecks) {
  {
    TPOTouchForm& f = open();
    EXPECT_EQ(f.supplierOid, 0) << "two suppliers: none chosen";
    EXPECT_EQ(f.supplier.Text(), "");
    scan(f, "4711");
    expectBox("未選擇供應商.");
    ASSERT_TRUE(f.saveButton.click());
  }
  removeSupplier(other);
  {
    TPOTouchForm& f = open();
    EXPECT_EQ(f.supplierOid, acme);
    EXPECT_EQ(f.supplier.Text(), "大華");
    expectBox("請先輸入貨品.");
    ASSERT_TRUE(f.saveButton.click());
    scan(f, "4711");
    currentSystemOption.record.inputRemark = true;
    f.remark.setText("   ");
    expectBox("請輸入貨單號碼.");
    ASSERT_TRUE(f.saveButton.click());
    // Lines below an empty row are dropped at the save.
    f.remark.setText("D-7");
    f.grid.setRowCount(4);
    for (int c = 0; c < 6; ++c) f.grid.Cells[c][3] = f.grid.cell(c, 1);
    for (int c = 0; c < 6; ++c) f.grid.Cells[c][2] = "";
    EXPECT_TRUE(f.validateGoodsIn());
    EXPECT_EQ(f.grid.RowCount(), 2);
  }
  removeSupplier(acme);
  TPOTouchForm& f = open();
  EXPECT_EQ(f.supplierOid, 0) << "no supplier stored";
  // "加入": a new supplier, chosen at once; the delivery-note number typed
  // on the pad after a tap on its label.
  responder().expectForm("TSupplierForm").answer([](ui::TForm& form) {
    auto& s = dynamic_cast<TSupplierForm&>(form);
    s.id.setText("S9");
    s.name_.setText("新來");
    ASSERT_TRUE(s.saveButton.click());
  });
  ASSERT_TRUE(f.addSupplierButton.click());
  EXPECT_NE(f.supplierOid, 0);
  EXPECT_EQ(f.supplier.Text(), "新來");
  onPad("8801");
  ASSERT_TRUE(f.remarkLabel.click());
  EXPECT_EQ(f.remark.Text(), "8801");
}

TEST_F(POTouchTest, ButtonsAreSizedByTheScreenWidthAndOnlyGoodsInCategoriesShow) {
  ProductCategory service;
  service.name = "服務";
  service.needPO = false;
  ASSERT_GT(ask(INSERT,
                [&](WWWconnection& c) {
                  putString(c, "ProductCategory");
                  writeRecord(service, c);
                  putValue<std::int32_t>(c, 0);
                }),
            0);
  struct Case {
    int width, columns, columnWidth, rowHeight;
  };
  for (const Case& c : {Case{1920, 7, 190, 80}, Case{1366, 5, 140, 80}, Case{1024, 4, 117, 60}}) {
    ui::Screen().Width = c.width;
    TPOTouchForm& f = open();
    EXPECT_EQ(f.product.ColCount(), c.columns) << c.width;
    EXPECT_EQ(f.product.ColWidths[0], c.columnWidth) << c.width;
    EXPECT_EQ(f.category.DefaultRowHeight(), c.rowHeight) << c.width;
    EXPECT_EQ(f.Memo1.Width, c.columnWidth) << c.width;
    EXPECT_EQ(f.category.cell(0, 0), "飲品") << c.width;
    EXPECT_EQ(f.category.cell(1, 0), "") << "the category without goods-in is left out";
    EXPECT_EQ(f.product.cell(0, 0), "可樂") << c.width;
    EXPECT_EQ(f.product.cell(2, 0), "芬達") << c.width;
  }
  // A product button: the line, then the quantity and price pads on it.
  TPOTouchForm& f = open();
  onPad("12");
  onPad("4.2", 0);
  ASSERT_TRUE(f.product.clickCell(1, 0));
  EXPECT_EQ(lines(f), (std::vector<Texts>{{"C2", "12", "4.20", "50.40"}}));
}

TEST_F(POTouchTest, ThePoleDisplayShowsNothingOwedWhenTheScreenOpensAndCloses) {
  invoice_test::PtyPort com3;
  ASSERT_TRUE(com3.ok());
  clientSettings().serialPorts[3] = com3.device();
  setReceiptSetting(3, false);
  TPOTouchForm& f = open();
  EXPECT_EQ(com3.received(), "\x1bs1\x1bQA 0\r");
  f.grid.ColWidths[2] = 222;
  responder().expectForm("TPOTouchForm").answer(ui::mrCancel);
  f.Hide();
  f.ShowModal();
  EXPECT_EQ(com3.received(), "\x1bs1\x1bQA 0\r");
  // The line grid's widths are kept by the terminal.
  TPOTouchForm& again = open();
  EXPECT_EQ(again.grid.ColWidths[2], 222);
  EXPECT_EQ(com3.received(), "\x1bs1\x1bQA 0\r");
}

// ---- the main window's goods-in --------------------------------------------------------

class GoodsInTest : public POTouchTest {
 protected:
  GoodsIn goods() {
    GoodsIn g;
    g.connection = &link();
    g.employee = admin.employee();
    g.employeeName = "ADMIN";
    g.branches.names = {"本店", "北店", "中店", "南店"};
    g.branches.index = 1;
    g.branches.locked = true;
    return g;
  }
};

TEST_F(GoodsInTest, OKStoresTheNoteAtOnceAndARefusalBringsTheLinesBack) {
  ASSERT_GT(addDeliveryCharge(), 0);
  removeSupplier(other);
  const std::int32_t before = stockOf(0, 1);

  responder().expectForm("TPOTouchForm").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOTouchForm&>(form);
    EXPECT_FALSE(f.branch.Enabled);
    EXPECT_EQ(f.employee.Text(), "ADMIN");
    scan(f, "4711");
    scan(f, "4711");
    scan(f, "4799");
    f.remark.setText("D-1");
    f.remark2.setText("早班");
    ASSERT_TRUE(f.saveButton.click());
  });
  expectBox("貨品 '送貨費' 不是存貨類, 不能入貨.");
  // Back with its lines: the refused one removed, saved again.
  responder().expectForm("TPOTouchForm").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOTouchForm&>(form);
    ASSERT_EQ(f.lineCount(), 2);
    EXPECT_EQ(f.grid.cell(3, 1), "2");
    EXPECT_EQ(f.remark.Text(), "D-1");
    ASSERT_TRUE(f.grid.clickCell(2, 2));
    EXPECT_EQ(f.currentRow, 2);
    expectBox("刪除貨品 '送貨費' 嗎?");
    ASSERT_TRUE(f.XiButton5.click());
    // The stored note, shown once read-only.
    responder().expectForm("TPOForm").answer([&](ui::TForm& shown) {
      auto& note = dynamic_cast<TPOForm&>(shown);
      EXPECT_FALSE(note.saveButton.Visible);
      EXPECT_FALSE(note.id.Text().empty());
      EXPECT_EQ(note.branch.Text(), "北店");
      EXPECT_EQ(note.supplier.Text(), "大華");
      EXPECT_EQ(note.remark2.Text(), "早班");
      EXPECT_EQ(note.lineCount(), 1);
      shown.ModalResult = ui::mrOk;
    });
    ASSERT_TRUE(f.saveButton.click());
  });
  GoodsIn g = goods();
  tillForms().takeGoodsIn(nullptr, g);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(stockOf(0, 1), before + 2);
}

TEST_F(GoodsInTest, EscapeWithRowsAsksBeforeDiscarding) {
  responder().expectForm("TPOTouchForm").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOTouchForm&>(form);
    scan(f, "4712");
    expectBox("清除以上入貨資料?", ui::mrCancel);
    f.pressKey(ui::vk::Escape);
    EXPECT_EQ(f.ModalResult, 0) << "no: the screen stays";
    expectBox("清除以上入貨資料?", ui::mrOk);
    f.pressKey(ui::vk::Escape);
  });
  const std::int32_t before = stockOf(1, 1);
  GoodsIn g = goods();
  tillForms().takeGoodsIn(nullptr, g);
  EXPECT_EQ(stockOf(1, 1), before);
}

TEST_F(GoodsInTest, TheNoteIsStoredUnderTheSessionsRightsWithTheResponsibleEmployee) {
  removeSupplier(other);
  ASSERT_GT(admin.addEmployee("CLERK", "PW", -1, 0, -1, -1), 0);
  testing_support::ShopTill clerk{server.port(), "CLERK", "PW"};
  ASSERT_GT(clerk.employee(), 0);
  const std::int32_t before = stockOf(2, 1);
  responder().expectForm("TPOTouchForm").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOTouchForm&>(form);
    scan(f, "4713");
    ASSERT_EQ(f.lineCount(), 1);
    ASSERT_TRUE(f.saveButton.click());
  });
  // The clerk's link may not insert notes, whoever is named responsible.
  responder().expectForm("TYesNoForm").answer(ui::mrOk);
  responder().expectForm("TPOTouchForm").answer(ui::mrCancel);
  products.connection = &clerk.connection();
  GoodsIn g = goods();
  g.connection = &clerk.connection();
  tillForms().takeGoodsIn(nullptr, g);
  EXPECT_EQ(stockOf(2, 1), before);
  EXPECT_TRUE(responder().pending().empty());

  // A clerk who may: the note names the employee the login named.
  ASSERT_GT(admin.addEmployee("KEEPER", "PW", -1, -1, -1, -1), 0);
  testing_support::ShopTill keeper{server.port(), "KEEPER", "PW"};
  products.connection = &keeper.connection();
  g.connection = &keeper.connection();
  responder().expectForm("TPOTouchForm").answer([&](ui::TForm& form) {
    auto& f = dynamic_cast<TPOTouchForm&>(form);
    scan(f, "4713");
    ASSERT_TRUE(f.saveButton.click());
  });
  std::int32_t stored = 0;
  responder().expectForm("TPOForm").answer([&](ui::TForm& shown) {
    stored = dynamic_cast<TPOForm&>(shown).heldOid == 0 ? 1 : 0;
    shown.ModalResult = ui::mrOk;
  });
  tillForms().takeGoodsIn(nullptr, g);
  ASSERT_EQ(stored, 1);
  EXPECT_EQ(stockOf(2, 1), before + 1);
  TPOListForm notes(nullptr);
  openList(notes, 0);
  notes.loadPage();
  ASSERT_EQ(notes.dataRowCount(), 1);
  PO note;
  readNote(std::atoi(notes.grid.cell(0, 1).c_str()), note);
  EXPECT_EQ(static_cast<std::int32_t>(note.employee.getOid()), admin.employee());
  notes.Hide();
}

}  // namespace
