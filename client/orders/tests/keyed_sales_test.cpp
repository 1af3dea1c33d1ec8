// What the cashier keys, taps and scans on each sales screen is what the
// server stores: the screens reached from the seat map (or the sales list)
// after a real login, as an employee of every branch and of one, driven by
// their keys and taps, each case ending at the stored sale (and, for the
// kitchen, at the bytes its raw printers got).
#include "client/orders/tests/screen_reach.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/client_forms.h"
#include "client/dialogs/access_code_form.h"
#include "client/dialogs/quick_select_form.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/core/money.h"
#include "client/orders/tests/back_office_lists.h"
#include "client/orders/tests/offline_invoices.h"
#include "client/setup/pos_receipt_form.h"
#include "client/setup/receipt_setting_form.h"
#include "client/shell/main_setup_form.h"
#include "testing/link_relay.h"
#include "ui/ini_file.h"
#include "ui/raw_printer.h"
#include "schema/advanced_category.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"

namespace {

using namespace screen_reach;

// What the server holds of a stored sale.
struct StoredSale {
  bool completed = false;
  float receive1 = 0, receive2 = 0, receive3 = 0, ex2 = 0;
  std::int32_t payment = 0, payment2 = 0;
  struct Line {
    std::int32_t product, quantity, package;
    std::string price;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
};

void PrintTo(const StoredSale::Line& l, std::ostream* os) {
  *os << "{product " << l.product << " x" << l.quantity << " at " << l.price << " set " << l.package << "}";
}

class KeyedSales : public ScreenReach {
 protected:
  void SetUp() override {
    ScreenReach::SetUp();
    // A seat for each face and employee.
    setFloorPlan(3, 4);
    seatPlan(3, 4);
  }
  // The amount a box shows, as the server's float.
  static float shown(const ui::TEdit& box) { return orders::Money::parse(box.Text()).toWire(); }

  StoredSale storedSale(std::int32_t oid) {
    StoredSale out;
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED) {
      ADD_FAILURE() << "sale " << oid << " is not stored";
      return out;
    }
    SO so;
    readRecord(so, link());
    out.completed = so.completed;
    out.receive1 = so.receive1;
    out.receive2 = so.receive2;
    out.receive3 = so.receive3;
    out.ex2 = so.ex2;
    out.payment = static_cast<std::int32_t>(so.payment.getOid());
    out.payment2 = static_cast<std::int32_t>(so.payment2.getOid());
    const auto lines = orders::readStoredLines(link(), oid, 2);
    EXPECT_TRUE(lines.has_value());
    if (lines)
      for (const orders::OrderLine& l : *lines)
        out.lines.push_back({l.product, l.quantity, l.package, orders::formatMoney(l.price, false, 2)});
    return out;
  }

  // The back office's product category list visited: the product picker
  // then offers the shop's categories, as on a till.
  void visitProductCategories() {
    order_screen_test::visitCodeTable(responder(), *main, &TMainSetupForm::productCategoryButton,
                                      "TProductCategoryListForm", "餐點");
  }

  // The sale saved at a seat: its lines, and payment 1 the amount shown.
  void expectStoredAt(std::int16_t row, std::int16_t col, const std::vector<StoredSale::Line>& lines, float total) {
    const std::int32_t oid = ticketOrder(row, col);
    ASSERT_GT(oid, 0) << "nothing stored at the seat";
    const StoredSale s = storedSale(oid);
    EXPECT_EQ(s.lines, lines);
    EXPECT_FLOAT_EQ(s.receive1, total);
  }

  // The night market's checkout with the pad's amount as shown, and what
  // the server then holds of the sale.
  struct Settled {
    std::int32_t oid = 0;
    float total = 0;
  };
  void settleNight(TSOSForm& f, Settled& out) {
    out.total = shown(f.payable);
    responder().expectForm("TNumPadSForm").answer(ui::mrOk);
    f.pressKey(ui::vk::F3);
    out.oid = -f.order().orderOid;
  }
  void expectSettled(const Settled& sale, const std::vector<StoredSale::Line>& lines) {
    ASSERT_GT(sale.oid, 0) << "not settled";
    const StoredSale s = storedSale(sale.oid);
    EXPECT_TRUE(s.completed);
    EXPECT_EQ(s.lines, lines);
    EXPECT_FLOAT_EQ(s.receive1, sale.total);
  }

  // A key of the 數字 page by its caption, on any face.
  template <class Face>
  static void key(Face& f, const std::string& caption) {
    f.PageControl1.Visible = true;
    ASSERT_TRUE(f.PageControl1.selectTab(7));
    for (ui::TComponent* c : f.components())
      if (auto* b = dynamic_cast<ui::TButton*>(c); b != nullptr && b->Visible && b->Caption == caption &&
                                                   b->Parent() == &f.keypadSheet) {
        ASSERT_TRUE(b->click()) << caption;
        return;
      }
    FAIL() << "no key " << caption;
  }

  // A tap on a line's quantity cell whose pad the cashier puts away: the
  // keypad then types into the cell.
  template <class Face>
  void tapQuantity(Face& f, int row, const char* pad) {
    responder().expectForm(pad).answer(ui::mrCancel);
    ASSERT_TRUE(f.grid.clickCell(3, row));
    EXPECT_EQ(f.keypadTarget, nullptr);
  }

  // The sale of that object id double-clicked in the back office's sales
  // list ("銷售記錄 F3" behind "設定"); `drive` works the screen it opens.
  template <class Form>
  void fromSalesList(std::int32_t oid, const char* form, const std::function<void(Form&)>& drive) {
    registerSalesRecordForms();
    bool shown = false;
    responder().expectForm("TMainSetupForm").answer([&](ui::TForm& menu) {
      responder().expectForm("銷售列表").answer([&](ui::TForm& listForm) {
        auto& list = dynamic_cast<TSOListForm&>(listForm);
        int row = 0;
        for (int r = 1; r <= list.dataRowCount(); ++r)
          if (list.grid.cell(0, r) == std::to_string(oid)) row = r;
        ASSERT_GT(row, 0) << "listed";
        responder().expectForm(form).answer([&](ui::TForm& f) {
          shown = true;
          drive(dynamic_cast<Form&>(f));
          if (f.ModalResult == 0) f.ModalResult = so_result::cancelled;
        });
        ASSERT_TRUE(list.grid.clickCell(3, row));
        ASSERT_TRUE(list.grid.dblClickCell(3, row));
        list.ModalResult = ui::mrCancel;
      });
      menu.pressKey(ui::vk::F3);
      if (menu.ModalResult == 0) menu.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(main->settingButton.click());
    EXPECT_TRUE(shown) << ::testing::PrintToString(responder().messages());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  }

  // A set meal of these products (each one piece at its set price), in a
  // set-meal category of every weekday.
  std::int32_t addSetMeal(const char* name, const std::vector<std::pair<std::int32_t, float>>& items) {
    PackageCategory category;
    category.name = "午餐";
    category.week = 127;
    const std::int32_t categoryOid = insertRecord("PackageCategory", category);
    EXPECT_GT(categoryOid, 0);
    Package meal;
    meal.name = name;
    meal.id = 1;
    meal.category = dbReference<PackageCategory>(static_cast<oid_t>(categoryOid));
    meal.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "Package");
      writeRecord(meal, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(items.size()));
      for (auto [productOid, price] : items) {
        PackageItem item;
        item.product = dbReference<Product>(static_cast<oid_t>(productOid));
        item.quantity = 1;
        item.price = price;
        writeRecord(item, c);
      }
    });
  }
  // The board tile that shows this name ("colour@#name##stock" or a set
  // meal's name); -1, -1 when none.
  static std::pair<int, int> tileOf(const ui::TStringGrid& g, const std::string& name) {
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) {
        const std::string& t = g.cell(c, r);
        if (t == name || t.find("@#" + name + "##") != std::string::npos || t.ends_with("@" + name) ||
            t.ends_with("@#" + name))
          return {c, r};
      }
    return {-1, -1};
  }
  template <class Face>
  static void tapTile(Face& f, const std::string& name) {
    const auto [c, r] = tileOf(f.product, name);
    ASSERT_GE(c, 0) << name << " not on the board: " << f.product.cell(0, 0);
    ASSERT_TRUE(f.product.clickCell(c, r));
  }
  static std::vector<std::string> names(TSalesScreen& f) {
    std::vector<std::string> out;
    for (const orders::OrderLine& l : f.order().lines)
      if (l.product != 0) out.push_back(l.name);
    return out;
  }
};

// ---- keyed digits ------------------------------------------------------------------------------

TEST_F(KeyedSales, DigitsKeyedIntoATappedQuantityAreTheQuantityTheServerStoresOnEveryFace) {
  // 套餐 opens the set-meal screen.
  changeOptions([](SystemOption& o) { o.packagePop = true; });
  std::int16_t row = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    float total = 0;

    // The order screen: 1, 2 after the tap make 12; F2 stores it at the seat.
    useScreen(false);
    atSeat<TSOForm>(0, row, "TSOForm", [&](TSOForm& f) {
      scan(f, "4710001");
      tapQuantity(f, 1, "TNumPadPForm");
      key(f, "1");
      key(f, "2");
      EXPECT_EQ(f.grid.cell(3, 1), "12");
      EXPECT_EQ(f.saleAmount.Text(), "480.00");
      EXPECT_EQ(f.receive.Text(), f.payable.Text());
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(row, 0, {{product, 12, 0, "40.00"}}, total);

    // The alternate screen: 3 and the pad's Enter, then F2.
    useScreen(false, true);
    atSeat<TSOLForm>(1, row, "TSOLForm", [&](TSOLForm& f) {
      scan(f, "4710001");
      tapQuantity(f, 1, "TNumPadPForm");
      key(f, "3");
      key(f, "Enter");
      EXPECT_EQ(f.grid.cell(3, 1), "3");
      EXPECT_EQ(f.saleAmount.Text(), "120.00");
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(row, 1, {{product, 3, 0, "40.00"}}, total);

    // The night market: 5 into the quantity; the checkout settles it.
    useScreen(true);
    Settled night;
    atSeat<TSOSForm>(2, row, "TSOSForm", [&](TSOSForm& f) {
      scan(f, "4710001");
      tapQuantity(f, 1, "TNumPadSForm");
      key(f, "5");
      EXPECT_EQ(f.saleAmount.Text(), "200.00");
      settleNight(f, night);
    });
    expectSettled(night, {{product, 5, 0, "40.00"}});

    // The set-meal screen from the order screen's 套餐: its line keyed to 2
    // comes back as a set, which F2 stores.
    useScreen(false);
    atSeat<TSOForm>(3, row, "TSOForm", [&](TSOForm& f) {
      responder().expectForm("TSOTForm").answer([&](ui::TForm& form) {
        auto& t = dynamic_cast<TSOTForm&>(form);
        scan(t, "4710001");
        tapQuantity(t, 1, "TNumPadPForm");
        key(t, "2");
        EXPECT_EQ(t.saleAmount.Text(), "80");
        t.pressKey(ui::vk::F2);
      });
      ASSERT_TRUE(f.packagePanel.click());
      ASSERT_EQ(f.order().lines.size(), 1u);
      EXPECT_EQ(f.saleAmount.Text(), "80.00");
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(row, 3, {{product, 2, 1, "40.00"}}, total);
    ++row;
  }
}

// A quantity typed on the pad that is not a whole number gets the system's
// conversion message and leaves the line as it was.
TEST_F(KeyedSales, AQuantityPadTextThatIsNoNumberIsRefusedWithTheConversionMessage) {
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    const std::int16_t col = who.id == everyBranch.id ? 0 : 1;
    float total = 0;
    atSeat<TSOForm>(col, 1, "TSOForm", [&](TSOForm& f) {
      scan(f, "4710001");
      responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
        dynamic_cast<TNumPadPForm&>(form).num.setText("3a");
        form.ModalResult = ui::mrOk;
      });
      responder().expectMessage("'3a' 不是有效的整數.").answer(ui::mrOk);
      f.grid.clickCell(3, 1);
      EXPECT_EQ(f.order().lines[0].quantity, 1);
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(1, col, {{product, 1, 0, "40.00"}}, total);
  }
}

// ---- a settled sale opened again ------------------------------------------------------------

TEST_F(KeyedSales, ASettledSplitSaleOpenedFromTheSalesListShowsAndStoresItsPaymentsUnchanged) {
  PaymentMethod card;
  card.name = "信用卡";
  card.rate = 1.0f;
  const std::int32_t cardOid = insertRecord("PaymentMethod", card);
  ASSERT_GT(cardOid, 0);
  // The screen the list opens on a terminal of the order screen, of the
  // alternate one and of the night market (whose own screen takes only
  // new sales: the order screen opens its stored ones).
  struct Face {
    const char* name;
    bool night, alternate;
  };
  for (const Face face : {Face{"TSOForm", false, false}, Face{"TSOLForm", false, true}, Face{"TSOForm", true, false}}) {
    SCOPED_TRACE(face.name);
    for (const Login& who : {everyBranch, oneBranch}) {
      SCOPED_TRACE(who.id);
      // 200 in cash and 80 by card for 7 x 40.
      SO so;
      so.id = 900 + static_cast<std::int32_t>(face.night) * 2 + static_cast<std::int32_t>(face.alternate) * 4 +
              (who.id == oneBranch.id);
      so.transDate = so.startDate = dbDateTime::current();
      so.completed = true;
      so.receive1 = 200.0f;
      so.receive2 = so.ex2 = 80.0f;
      so.payment2 = dbReference<PaymentMethod>(static_cast<oid_t>(cardOid));
      const std::int32_t oid = storeOrder(so, {{7}});
      logIn(who.id, who.password);
      useScreen(face.night, face.alternate);
      auto check = [&](auto& f) {
        ASSERT_EQ(f.order().orderOid, oid);
        EXPECT_EQ(f.receive.Text(), "200.00");
        EXPECT_EQ(f.receive2.Text(), "80.00");
        EXPECT_EQ(f.payment2.Text(), "信用卡");
        EXPECT_EQ(f.change.Text(), "0");
        // A tap on the fee box and on the payment tab recompute the totals:
        // the payments stay.
        f.takeHeader();
        f.recomputeTotals();
        EXPECT_EQ(f.receive.Text(), "200.00");
        EXPECT_EQ(f.receive2.Text(), "80.00");
        if (f.saveButton.Visible) f.pressKey(ui::vk::F2);
      };
      if (face.alternate) fromSalesList<TSOLForm>(oid, face.name, check);
      else fromSalesList<TSOForm>(oid, face.name, check);
      const StoredSale s = storedSale(oid);
      EXPECT_TRUE(s.completed);
      EXPECT_FLOAT_EQ(s.receive1, 200.0f);
      EXPECT_FLOAT_EQ(s.receive2, 80.0f);
      EXPECT_FLOAT_EQ(s.ex2, 80.0f);
      EXPECT_EQ(s.payment2, cardOid);
      EXPECT_EQ(s.lines, (std::vector<StoredSale::Line>{{product, 7, 0, "40.00"}}));
    }
  }
}

// ---- the night market ------------------------------------------------------------------------

// 套餐 lists the set meals on the board (no set-meal screen, even where the
// shop pops one up); a swap keeps the touched line; a set's lines go away
// one by one and are stored without a set number; no plain save key.
TEST_F(KeyedSales, TheNightMarketsSetMealLinesAreSwappedRemovedAndStoredOneByOne) {
  const std::int32_t rice = addWeighedProduct("白飯", "S1", 0, 20.0f);
  const std::int32_t tea = addWeighedProduct("檸茶", "S4", 0, 12.0f);
  ASSERT_GT(addWeighedProduct("咖啡", "S5", 0, 18.0f), 0);
  ASSERT_GT(addSetMeal("A餐", {{rice, 50.0f}, {tea, 10.0f}}), 0);
  changeOptions([](SystemOption& o) {
    o.packagePop = true;
    o.deleteWarning = true;
  });
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    visitProductCategories();
    useScreen(true);
    Settled sale;
    atSeat<TSOSForm>(col, 2, "TSOSForm", [&](TSOSForm& f) {
      EXPECT_FALSE(f.saveButton.Visible);
      ASSERT_TRUE(f.packagePanel.click());
      tapTile(f, "A餐");
      ASSERT_EQ(names(f), (std::vector<std::string>{"白飯", "檸茶"}));
      // The rice's name tapped: the board lists its category; 咖啡 takes
      // its place, then 白飯 takes it back: the tea stays.
      ASSERT_TRUE(f.grid.clickCell(2, 1));
      ASSERT_TRUE(f.packageSlotMode);
      tapTile(f, "咖啡");
      EXPECT_EQ(names(f), (std::vector<std::string>{"咖啡", "檸茶"}));
      EXPECT_EQ(f.currentRow, 1);
      tapTile(f, "白飯");
      EXPECT_EQ(names(f), (std::vector<std::string>{"白飯", "檸茶"}));
      // The rice removed after its question: only the rice goes.
      ASSERT_TRUE(f.grid.clickCell(1, 1));
      expectQuestion("刪除貨品 '白飯' 嗎?", true);
      ASSERT_TRUE(f.XiButton5.click());
      EXPECT_EQ(names(f), (std::vector<std::string>{"檸茶"}));
      // F2 stores nothing; the checkout settles the sale.
      f.pressKey(ui::vk::F2);
      EXPECT_EQ(f.ModalResult, 0);
      EXPECT_EQ(f.order().orderOid, 0);
      settleNight(f, sale);
    });
    expectSettled(sale, {{tea, 1, 0, "10.00"}});
    ++col;
  }
}

// 刪除 on the night market asks for the delete right as every face does:
// without it another employee approves; given up, the sale stays on the
// screen, approved, the screen ends without storing anything.
TEST_F(KeyedSales, TheNightMarketsOrderDeleteTakesTheDeleteRight) {
  ASSERT_GT(admin.addEmployee("BOSS", "1234", -1, -1, -1, 1), 0);
  // Helpers without the right: of every branch, and of the first only.
  ASSERT_GT(admin.addEmployee("HELPER", "9999", -1, -1, -1, 0), 0);
  ASSERT_GT(admin.addEmployee("AIDE", "8888", -1, -1, -1, 0, branch), 0);
  std::int16_t col = 0;
  for (const Login& who : {Login{"HELPER", "9999"}, Login{"AIDE", "8888"}}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    useScreen(true);
    atSeat<TSOSForm>(col, 0, "TSOSForm", [&](TSOSForm& f) {
      scan(f, "4710001");
      ASSERT_TRUE(f.deleteButton.Visible);
      expectQuestion("刪除此單嗎?", true);
      responder().expectForm("TEmployeeLoginForm").answer(ui::mrCancel);
      ASSERT_TRUE(f.deleteButton.click());
      EXPECT_EQ(f.ModalResult, 0);
      EXPECT_EQ(names(f), std::vector<std::string>{"紅茶"});
      expectQuestion("刪除此單嗎?", true);
      expectApproval("BOSS", "1234");
      ASSERT_TRUE(f.deleteButton.click());
      EXPECT_EQ(f.ModalResult, so_result::deleted);
    });
    EXPECT_EQ(ticketsAt(0, col), 0);
    ++col;
  }
}

// ---- the barcode label's pad, the night market's keypad Enter --------------------------------

// On the alternate and set-meal screens "條碼:" opens the payment pad in
// text mode; the code typed there enters its product.
TEST_F(KeyedSales, TheBarcodeLabelsTextPadEntersTheTypedCodeOnTheAlternateAndSetMealScreens) {
  changeOptions([](SystemOption& o) { o.packagePop = true; });
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    const auto typeCode = [this](auto& f) {
      responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
        auto& pad = dynamic_cast<TNumPadPForm&>(form);
        EXPECT_EQ(pad.num.Text(), "");
        EXPECT_FALSE(pad.dPanel.Visible);
        for (const char* k : {"4", "7", "1", "0", "0", "0", "1"}) ASSERT_TRUE(pad.key(k)->click()) << k;
        EXPECT_EQ(pad.num.Text(), "4710001");
        form.ModalResult = ui::mrOk;
      });
      ASSERT_TRUE(f.barcodeLabel.click());
      EXPECT_EQ(names(f), std::vector<std::string>{"紅茶"});
    };
    float total = 0;
    useScreen(false, true);
    atSeat<TSOLForm>(col, 2, "TSOLForm", [&](TSOLForm& f) {
      typeCode(f);
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(2, col, {{product, 1, 0, "40.00"}}, total);
    useScreen(false);
    atSeat<TSOForm>(col + 2, 2, "TSOForm", [&](TSOForm& f) {
      responder().expectForm("TSOTForm").answer([&](ui::TForm& form) {
        typeCode(dynamic_cast<TSOTForm&>(form));
        form.pressKey(ui::vk::F2);
      });
      ASSERT_TRUE(f.packagePanel.click());
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    expectStoredAt(2, col + 2, {{product, 1, 1, "40.00"}}, total);
    ++col;
  }
}

// The night market's keypad types a product's id into the entry line and
// its Enter, with no box, enters the line as the keyboard's Enter does.
TEST_F(KeyedSales, TheNightMarketsKeypadEnterWithoutABoxEntersTheTypedLine) {
  const std::int32_t rice = addWeighedProduct("米", "123", 0, 15.0f);
  ASSERT_GT(rice, 0);
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    useScreen(true);
    Settled sale;
    atSeat<TSOSForm>(col, 1, "TSOSForm", [&](TSOSForm& f) {
      f.pressKey(ui::vk::F9);  // the entry line
      ASSERT_EQ(f.grid.Col(), 1);
      const int row = f.grid.Row();
      ASSERT_TRUE(f.grid.clickCell(1, row));
      EXPECT_EQ(f.keypadTarget, nullptr);
      for (const char* k : {"1", "2", "3", "Enter"}) key(f, k);
      EXPECT_EQ(names(f), std::vector<std::string>{"米"});
      EXPECT_EQ(f.grid.Col(), 3) << "the caret on the quantity";
      settleNight(f, sale);
    });
    expectSettled(sale, {{rice, 1, 0, "15.00"}});
    ++col;
  }
}

// ---- a set line swapped through its category's dialog ----------------------------------------

// With 套餐 down, a press on a set line's name shows its category on the
// board; pressed again, the category's quick-select dialog swaps the line
// for the chosen product at the set's price plus its surcharge.
TEST_F(KeyedSales, APressOnASetLinesNameSwapsItThroughTheQuickSelectDialogOfItsCategory) {
  ProductBrand teas;
  teas.name = "奶茶組";
  const std::int32_t brand = insertRecord("ProductBrand", teas);
  ProductCategory milk;
  milk.name = "奶茶類";
  milk.quickSelect = true;
  const std::int32_t cat = ask(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductCategory");
    writeRecord(milk, c);
    putValue<std::int32_t>(c, 0);
  });
  ASSERT_GT(brand, 0);
  ASSERT_GT(cat, 0);
  const auto tea = [&](const char* name, const char* code, float price, float surcharge) {
    Product p;
    p.id = code;
    p.name = name;
    p.barcode = code;
    p.packagePrice = surcharge;
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(brand));
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(cat));
    return addProductRecord(p, price);
  };
  const std::int32_t rice = addWeighedProduct("白飯", "S1", 0, 20.0f);
  const std::int32_t large = tea("大 奶茶", "M1", 30, 4);
  const std::int32_t small = tea("小 奶茶", "M2", 25, 0);
  ASSERT_GT(large, 0);
  ASSERT_GT(small, 0);
  ASSERT_GT(addSetMeal("C餐", {{rice, 50.0f}, {small, 10.0f}}), 0);
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    // The lists the picker offers: the set-meal types and the categories.
    order_screen_test::visitCodeTable(responder(), *main, &TMainSetupForm::productBrandButton,
                                      "TProductBrandListForm", "奶茶組");
    order_screen_test::visitCodeTable(responder(), *main, &TMainSetupForm::productCategoryButton,
                                      "TProductCategoryListForm", "奶茶類");
    float total = 0;
    atSeat<TSOForm>(col, 0, "TSOForm", [&](TSOForm& f) {
      ASSERT_TRUE(f.packagePanel.click());
      tapTile(f, "C餐");
      ASSERT_EQ(names(f), (std::vector<std::string>{"白飯", "小 奶茶"}));
      ASSERT_TRUE(f.grid.clickCell(2, 2));
      EXPECT_EQ(f.currentCategory, cat);
      responder().expectForm("快速選擇").answer([](ui::TForm& form) {
        auto& q = dynamic_cast<TQuickSelectForm&>(form);
        ASSERT_TRUE(q.product.clickCell(0, 0));
        ASSERT_TRUE(q.category.clickCell(0, 0));  // "大"
      });
      ASSERT_TRUE(f.grid.clickCell(2, 2));
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(names(f), (std::vector<std::string>{"白飯", "大 奶茶"}));
      EXPECT_EQ(f.grid.cell(4, 2), "14.00");
      EXPECT_EQ(f.grid.cell(6, 2), "-1");
      total = shown(f.receive);
      f.pressKey(ui::vk::F2);
    });
    // 10 in the set, 4 more for the large one.
    expectStoredAt(0, col, {{rice, 1, 1, "50.00"}, {large, 1, 1, "14.00"}}, total);
    ++col;
  }
}

// ---- an offline invoice number whose look-up is lost ----------------------------------------

// The alternate screen at a seat of a till whose link goes through a relay:
// the look-up of the next offline e-invoice number gets no answer, so the
// cashier is asked as for a used number; a Yes counts it, and the next one
// cannot be looked up either on the shut link: a No stores nothing.
TEST_F(KeyedSales, AnOfflineInvoiceNumberWhoseLookUpIsLostIsAskedAboutAsAUsedOne) {
  testing_support::LinkRelay relay(server.port());
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    main.reset();
    SeatOrders::logIn(who.id, who.password, relay.port());
    useScreen(false, true);
    order_screen_test::offlineInvoiceStock("AB", 71);
    atSeat<TSOLForm>(col, 0, "TSOLForm", [&](TSOLForm& f) {
      scan(f, "4710001");
      responder().expectForm("TNumPadPForm").answer(ui::mrOk);
      relay.cutNext(LISTRECORD, std::string("SOInvoice\0", 10), testing_support::LinkRelay::Action::loseReply);
      expectQuestion("AB00000071電子發票編號已經使用", true);
      expectQuestion("AB00000072電子發票編號已經使用", false);
      f.pressKey(ui::vk::F3);
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(f.ModalResult, 0);
      EXPECT_EQ(f.order().orderOid, 0) << "nothing stored";
    });
    EXPECT_EQ(relay.cuts(), col + 1);
    EXPECT_EQ(ticketsAt(0, col), 0);
    ++col;
  }
}

// ---- the actual amount ------------------------------------------------------------------------

// "實際" on the alternate screen: the amount the customer pays, typed on the
// pad, reshapes the unit prices so that the order totals it. The floor's
// service charge of 10 % is taken on the list prices (65: 7), so 110 aims at
// goods of 103; with the charge unticked the typed 100 is the goods' total
// itself.
TEST_F(KeyedSales, TheActualAmountTypedOnTheAlternateScreenIsWhatTheStoredSaleTotals) {
  const std::int32_t soup = addWeighedProduct("例湯", "S2", 0, 25.0f);
  ASSERT_GT(soup, 0);
  struct Case {
    bool feeOn;
    const char* typed;
    float total;
    const char *sale, *first, *second;
  };
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    logIn(who.id, who.password);
    useScreen(false, true);
    // The difference shared by amount in whole units, the unit left over on
    // the first line of one piece: 38 as 23 + 14 + 1, 35 as 21 + 13 + 1.
    for (const Case c : {Case{true, "110", 110.0f, "103.00", "64.00", "39.00"},
                         Case{false, "100", 100.0f, "100.00", "62.00", "38.00"}}) {
      SCOPED_TRACE(::testing::Message() << who.id << (c.feeOn ? " with the charge" : " without it"));
      atSeat<TSOLForm>(col, 1, "TSOLForm", [&](TSOLForm& f) {
        scan(f, "4710001");
        scan(f, "S2");
        if (f.feeLabel.Checked() != c.feeOn) {
          ASSERT_TRUE(f.feeLabel.click());
        }
        ASSERT_EQ(f.saleAmount.Text(), "65.00");
        responder().expectForm("TNumPadPForm").answer([&](ui::TForm& form) {
          auto& pad = dynamic_cast<TNumPadPForm&>(form);
          EXPECT_EQ(pad.num.Text(), f.totalAmount.Text());
          pad.num.setText("");
          for (const char* k = c.typed; *k != '\0'; ++k) ASSERT_TRUE(pad.key(std::string(1, *k))->click()) << *k;
          ASSERT_TRUE(pad.YesButton.click());
        });
        ASSERT_TRUE(f.XiButton6.click());
        EXPECT_EQ(f.saleAmount.Text(), c.sale);
        EXPECT_EQ(shown(f.totalAmount), c.total);
        f.pressKey(ui::vk::F2);
      });
      const std::int32_t oid = ticketOrder(1, col);
      ASSERT_GT(oid, 0);
      const StoredSale sale = storedSale(oid);
      EXPECT_EQ(sale.lines, (std::vector<StoredSale::Line>{{product, 1, 0, c.first}, {soup, 1, 0, c.second}}));
      EXPECT_FLOAT_EQ(sale.receive1, c.total);
      ++col;
    }
  }
}

// ---- kitchen tickets from a seat -------------------------------------------------------------

// One ticket a kitchen printer cut: its lines as printed, the printer's
// commands taken out and runs of blanks made one.
using PrintedTicket = std::vector<std::string>;

std::vector<PrintedTicket> ticketsIn(const std::string& bytes) {
  std::vector<PrintedTicket> out;
  PrintedTicket ticket;
  std::string line;
  auto endLine = [&] {
    std::string kept;
    for (char c : line)
      if (c != ' ' || (!kept.empty() && kept.back() != ' ')) kept.push_back(c);
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    if (!kept.empty()) ticket.push_back(kept);
    line.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 0x1B || c == 0x1D) {
      // ESC @ takes no argument; ESC E, ESC d, ESC a, GS ! and GS V one.
      const char command = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
      if (c == 0x1D && command == 'V') {
        endLine();
        out.push_back(ticket);
        ticket.clear();
      }
      i += command == '@' ? 1 : 2;
    } else if (c == '\n') {
      endLine();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  endLine();
  if (!ticket.empty()) out.push_back(ticket);
  return out;
}

// The lines of a kitchen ticket that name a dish ("1 滷肉飯X1").
std::vector<std::string> dishes(const PrintedTicket& t) {
  std::vector<std::string> out;
  for (const std::string& l : t)
    if (l.find('X') != std::string::npos && l.find("時間") == std::string::npos) out.push_back(l);
  return out;
}

constexpr const char* kAccessCode = "SETUP7";

// The kitchens' printers take the printer language, each on a
// pseudo-terminal as client.ini names them; the program's start reads it.
class SeatTickets : public KeyedSales {
 protected:
  void SetUp() override {
    KeyedSales::SetUp();
    if (HasFatalFailure()) return;
    registerClientForms();
    ASSERT_TRUE(kitchen1.ok() && kitchen2.ok() && bar.ok());
    ui::TIniFile ini(clientFolder + "/client.ini");
    ini.WriteString("Client", "setupAccessCode", kAccessCode);
    ini.WriteString("RawPrinters", "廚房一", kitchen1.device());
    ini.WriteString("RawPrinters", "廚房二", kitchen2.device());
    ini.WriteString("RawPrinters", "水吧", bar.device());
    clientSettings() = readClientSettings(clientFolder);
    ui::headless::current().printers = {"辦公室"};
    ui::headless::current().defaultPrinterIndex = 0;
  }
  void TearDown() override {
    ui::setRawPrinters({});
    clientSettings() = ClientSettings();
    KeyedSales::TearDown();
  }
  // A product of the first branch sent to these kitchens and that bar.
  std::int32_t addDish(const char* name, const char* code, float price, const std::vector<std::string>& kitchens,
                       const char* barPrinter = "") {
    Product p;
    p.id = code;
    p.name = name;
    p.barcode = code;
    p.printer = barPrinter;
    return addProductRecord(p, price, kitchens);
  }
  // 收據和收銀機設定 behind 設定 and the access code, worked by `drive`.
  void receiptSettings(const std::function<void(TReceiptSettingForm&)>& drive) {
    responder().expectForm("TMainSetupForm").answer([&](ui::TForm& f) {
      auto& menu = dynamic_cast<TMainSetupForm&>(f);
      responder().expectForm("TLoginForm").answer([](ui::TForm& form) {
        auto& d = dynamic_cast<TLoginForm&>(form);
        d.password.type(kAccessCode);
        ASSERT_TRUE(d.login.click());
      });
      responder().expectForm("收據和收銀機設定").answer([&](ui::TForm& form) {
        drive(dynamic_cast<TReceiptSettingForm&>(form));
        form.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.receiptButton.click());
      if (f.ModalResult == 0) menu.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(main->settingButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  }
  // A tap on the line of that name, then 刪除貨品.
  static void removeLine(TSOForm& f, const std::string& name) {
    int row = 0;
    for (int r = 1; r < f.grid.RowCount(); ++r)
      if (f.grid.cell(2, r) == name) row = r;
    ASSERT_GT(row, 0) << name;
    ASSERT_TRUE(f.grid.clickCell(1, row));
    ASSERT_TRUE(f.removeProductButton.Visible);
    ASSERT_TRUE(f.removeProductButton.click());
  }

  invoice_test::PtyPort kitchen1, kitchen2, bar;
};

// A set meal and two dishes for each kitchen are sent from a seat; then
// three lines are taken off the stored order: each kitchen gets a removal
// ticket for each of its removed dishes, numbered by the order of the
// removals; the bar printer gets one for each kitchen the noodles name.
TEST_F(SeatTickets, RemovedLinesReachEachKitchenOnceAndTheSetsStartCarriesToTheNextKitchen) {
  const std::int32_t rice = addDish("滷肉飯", "K11", 60, {"廚房一"});
  const std::int32_t pork = addDish("排骨飯", "K12", 90, {"廚房一"});
  const std::int32_t wonton = addDish("餛飩湯", "K21", 40, {"廚房二"});
  const std::int32_t meatball = addDish("貢丸湯", "K22", 35, {"廚房二"});
  const std::int32_t noodles = addDish("牛肉麵", "K30", 120, {"廚房一", "廚房二"}, "水吧");
  ASSERT_GT(addSetMeal("A餐", {{rice, 50.0f}, {wonton, 30.0f}}), 0);
  for (const std::int32_t oid : {rice, pork, wonton, meatball, noodles}) ASSERT_GT(oid, 0);
  logIn();
  // The set's lines after its first marked "-"; a removal to the kitchens
  // and to the bar printer, on the removal ticket the designer makes.
  receiptSettings([this](TReceiptSettingForm& f) {
    ASSERT_TRUE(f.PageControl1.selectTab(0));
    if (!f.useHypen.Checked()) {
      ASSERT_TRUE(f.useHypen.click());
    }
    ASSERT_TRUE(f.deletePrint.select(3));
    EXPECT_EQ(f.deletePrint.Text(), "廚房單+貼紙");
    bool designed = false;
    // The designer closed as it opened: the kitchen's layout stays.
    responder().expectForm("TReportDesignerForm").answer([&](ui::TForm& d) {
      designed = true;
      d.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(f.XiButton10.click());
    EXPECT_TRUE(designed);
  });
  ASSERT_TRUE(std::filesystem::exists(clientFolder + "/kitchenDel.fr3"));

  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    atSeat<TSOForm>(col, 0, "TSOForm", [&](TSOForm& f) {
      ASSERT_TRUE(f.packagePanel.click());
      tapTile(f, "A餐");
      scan(f, "K12");
      scan(f, "K22");
      scan(f, "K30");
      f.pressKey(ui::vk::F2);
    });
    // The second kitchen takes the set where the first began it: its soup
    // reads "-"; the numbers run per printer.
    const std::vector<PrintedTicket> one = ticketsIn(kitchen1.received());
    const std::vector<PrintedTicket> two = ticketsIn(kitchen2.received());
    bar.received();  // the noodles' bar ticket
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(dishes(one[0]), (std::vector<std::string>{"1 滷肉飯X1", "2 排骨飯X1", "3 牛肉麵X1"}));
    EXPECT_EQ(dishes(two[0]), (std::vector<std::string>{"- 餛飩湯X1", "1 貢丸湯X1", "2 牛肉麵X1"}));

    // Opened again: the pork rice, the meatball soup and the noodles go.
    atSeat<TSOForm>(col, 0, "TSOForm", [&](TSOForm& f) {
      ASSERT_EQ(names(f).size(), 5u);
      for (const char* name : {"排骨飯", "貢丸湯", "牛肉麵"}) removeLine(f, name);
      EXPECT_EQ(names(f), (std::vector<std::string>{"滷肉飯", "餛飩湯"}));
      f.pressKey(ui::vk::F2);
    });
    auto dishesOf = [](const std::vector<PrintedTicket>& tickets) {
      std::vector<std::vector<std::string>> out;
      for (const PrintedTicket& t : tickets) out.push_back(dishes(t));
      return out;
    };
    using Tickets = std::vector<std::vector<std::string>>;
    EXPECT_EQ(dishesOf(ticketsIn(kitchen1.received())), (Tickets{{"1 排骨飯X1"}, {"3 牛肉麵X1"}}));
    EXPECT_EQ(dishesOf(ticketsIn(kitchen2.received())), (Tickets{{"2 貢丸湯X1"}, {"3 牛肉麵X1"}}));
    EXPECT_EQ(dishesOf(ticketsIn(bar.received())), (Tickets{{"3 牛肉麵X1"}, {"3 牛肉麵X1"}}));
    const std::int32_t oid = ticketOrder(0, col);
    ASSERT_GT(oid, 0);
    const StoredSale sale = storedSale(oid);
    EXPECT_EQ(sale.lines, (std::vector<StoredSale::Line>{{rice, 1, 1, "50.00"}, {wonton, 1, 1, "30.00"}}));
    EXPECT_FALSE(sale.completed);
    ++col;
  }
}

// The alternate screen at a seat, held with 分座: the main window stores the
// held order and prints its ticket on the terminal's held-order layout (made
// in 暫存單設定): the order's number as bars below the totals, its date
// below the bars, neither over a line of text.
TEST_F(SeatTickets, AHeldOrdersTicketPrintsItsBarsAndDateBelowItsTotals) {
  logIn();
  receiptSettings([this](TReceiptSettingForm& f) {
    ASSERT_TRUE(f.PageControl1.selectTab(0));
    if (!f.printPreOrder.Checked()) {
      ASSERT_TRUE(f.printPreOrder.click());
    }
    // The layout as the editor starts it, kept by 退出.
    responder().expectForm("TPOSReceiptForm").answer([](ui::TForm& d) {
      ASSERT_TRUE(dynamic_cast<TPOSReceiptForm&>(d).cCancel.click());
      if (d.ModalResult == 0) d.ModalResult = ui::mrCancel;
    });
    ASSERT_TRUE(f.preOrderButton.click());
  });
  std::int16_t col = 0;
  for (const Login& who : {everyBranch, oneBranch}) {
    SCOPED_TRACE(who.id);
    logIn(who.id, who.password);
    useScreen(false, true);
    ui::headless::current().printJobs.clear();
    atSeat<TSOLForm>(col, 2, "TSOLForm", [&](TSOLForm& f) {
      scan(f, "4710001");
      scan(f, "4710001");
      ASSERT_TRUE(f.breakButton.click());
      EXPECT_EQ(f.ModalResult, so_result::hold);
    });
    const std::vector<ui::PrintJob>& jobs = ui::headless::current().printJobs;
    ASSERT_EQ(jobs.size(), 1u) << "the held-order ticket (no picking list)";
    EXPECT_EQ(jobs[0].printer, "辦公室");
    const ui::PrintedPage& page = jobs[0].pages.at(0);
    int barTop = INT32_MAX, barBottom = -1;
    for (const ui::CanvasOp& op : page.ops)
      if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) {
        barTop = std::min(barTop, op.rect.Top);
        barBottom = std::max(barBottom, op.rect.Bottom);
      }
    ASSERT_GE(barBottom, 0) << "no bars";
    bool dated = false, totalsAbove = false;
    for (const ui::CanvasOp& op : page.ops) {
      if (op.kind != ui::CanvasOpKind::TextOut || op.text.empty()) continue;
      const int bottom = op.y + op.font.pixelHeight();
      EXPECT_TRUE(bottom <= barTop || op.y >= barBottom) << "over the bars: " << op.text;
      // The totals block ends with the employee's line.
      if (op.text.rfind("員工: ", 0) == 0 && bottom <= barTop) totalsAbove = true;
      if (std::abs(ui::pagePixelsToMm(op.y) - ui::pagePixelsToMm(barTop) - 15) < 0.5) dated = true;
    }
    EXPECT_TRUE(totalsAbove) << ::testing::PrintToString(page.texts());
    const std::vector<std::string> texts = page.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "單號: T00" + std::to_string(col + 1)), texts.end())
        << "the number the server gave the held order";
    EXPECT_TRUE(dated) << ::testing::PrintToString(page.texts());
    ++col;
  }
}

}  // namespace
