// What the cashier keys, taps and scans on each sales screen is what the
// server stores: the screens reached from the seat map (or the sales list)
// after a real login, as an employee of every branch and of one, driven by
// their keys and taps, each case ending at the stored sale.
#include "client/orders/tests/screen_reach.h"

#include <string>
#include <vector>

#include "client/orders/core/money.h"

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
  std::string goods;  // quantity x price over the lines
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
    orders::Money goods;
    if (lines)
      for (const orders::OrderLine& l : *lines) {
        out.lines.push_back({l.product, l.quantity, l.package, orders::formatMoney(l.price, false, 2)});
        goods += l.price * l.quantity;
      }
    out.goods = orders::formatMoney(goods, false, 2);
    return out;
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
    const std::int32_t seat = ticketOrder(row, 0);
    ASSERT_GT(seat, 0);
    StoredSale s = storedSale(seat);
    EXPECT_EQ(s.lines, (std::vector<StoredSale::Line>{{product, 12, 0, "40.00"}}));
    EXPECT_EQ(s.goods, "480.00");
    EXPECT_FLOAT_EQ(s.receive1, total);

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
    const std::int32_t alt = ticketOrder(row, 1);
    ASSERT_GT(alt, 0);
    s = storedSale(alt);
    EXPECT_EQ(s.lines, (std::vector<StoredSale::Line>{{product, 3, 0, "40.00"}}));
    EXPECT_FLOAT_EQ(s.receive1, total);

    // The night market: 5 into the quantity; the checkout settles it.
    useScreen(true);
    std::int32_t night = 0;
    atSeat<TSOSForm>(2, row, "TSOSForm", [&](TSOSForm& f) {
      scan(f, "4710001");
      tapQuantity(f, 1, "TNumPadSForm");
      key(f, "5");
      EXPECT_EQ(f.saleAmount.Text(), "200.00");
      total = shown(f.payable);
      responder().expectForm("TNumPadSForm").answer([&](ui::TForm& form) {
        EXPECT_FLOAT_EQ(shown(dynamic_cast<TNumPadSForm&>(form).num), total);
        form.ModalResult = ui::mrOk;
      });
      f.pressKey(ui::vk::F3);
      night = -f.order().orderOid;
    });
    ASSERT_GT(night, 0);
    s = storedSale(night);
    EXPECT_TRUE(s.completed);
    EXPECT_EQ(s.lines, (std::vector<StoredSale::Line>{{product, 5, 0, "40.00"}}));
    EXPECT_FLOAT_EQ(s.receive1, total);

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
    const std::int32_t set = ticketOrder(row, 3);
    ASSERT_GT(set, 0);
    s = storedSale(set);
    EXPECT_EQ(s.lines, (std::vector<StoredSale::Line>{{product, 2, 1, "40.00"}}));
    EXPECT_FLOAT_EQ(s.receive1, total);
    ++row;
  }
}

}  // namespace
