// Deals, points, stored value and the customer's account on the order
// screen against a real ZorvantaServer: the deal offered when the order
// qualifies and applied by a tap or a scan of one of its items, and a
// customer's checkout whose stored value, points and balance the server
// then holds as the order's figures say, and which the next order's
// stored-value and points histories show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/orders/tests/order_screen_test.h"
#include "client/records/code_table_lists.h"
#include "client/records/detail_report_view.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/promotion.h"
#include "schema/payment_method.h"
#include "schema/queue_ticket.h"
#include "link/records/setup_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"

namespace {

struct Shown {
  std::string name;
  std::int32_t quantity;
  std::string price;
  std::int32_t mark;
  bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.name << " x" << s.quantity << " @" << s.price << " m" << s.mark; }

class DealCheckout : public OrderScreenTest {
 protected:
  void seed() override {
    drinks = addCategory("飲料");
    gifts = addCategory("禮盒", {{100, 1}, {500, 6}});
    ASSERT_GT(drinks, 0);
    ASSERT_GT(gifts, 0);
    onlyCash();
  }
  // Products name the till's branch: after the login.
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    tea = addProduct("紅茶", "7001", 30, drinks);
    side = addProduct("小菜", "7003", 15, gifts);
    cake = addProduct("蛋糕", "7002", 25, drinks);
    box = addProduct("禮盒組", "8001", 1250, gifts);
    ASSERT_GT(box, 0);
    // Buy 3 drinks: a side dish or a cake free.
    Discount deal;
    deal.name = "買3送1";
    deal.quantity = 3;
    deal.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    const std::int32_t oid = admin->request(INSERT, [&](WWWconnection& c) {
      putString(c, "Discount");
      writeRecord(deal, c);
      putValue<std::int32_t>(c, 2);
      for (std::int32_t product : {side, cake}) {
        DiscountItem item;
        item.quantity = 1;
        item.price = 0;
        item.product = dbReference<Product>(static_cast<oid_t>(product));
        writeRecord(item, c);
      }
    });
    ASSERT_GT(oid, 0);
  }

  // Cash the only payment method.
  void onlyCash() { onlyPaymentMethods({paymentMethod("現金", true)}); }

  static std::vector<Shown> lines(TSOForm& f) {
    std::vector<Shown> out;
    for (const orders::OrderLine& l : f.order().lines)
      if (l.product != 0) out.push_back({l.name, l.quantity, orders::formatMoney(l.price, false, 2), l.mark});
    return out;
  }
  // The quantity pad of a line's quantity cell, answered.
  void quantity(TSOForm& f, int row, const char* q) {
    responder().expectForm("TNumPadPForm").answer([q](ui::TForm& form) {
      dynamic_cast<TNumPadPForm&>(form).num.setText(q);
      form.ModalResult = ui::mrOk;
    });
    ASSERT_TRUE(f.grid.clickCell(3, row));
  }
  // Four drinks on two lines of two: the deal is offered, its two items on
  // the product board.
  std::unique_ptr<TSOForm> qualifyingOrder() {
    auto f = openForm();
    scan(*f, "7001", 2);
    quantity(*f, 1, "2");
    quantity(*f, 2, "2");
    EXPECT_EQ(f->discount.cell(0, 0), "買3送1");
    EXPECT_TRUE(f->dealOpen);
    EXPECT_EQ(f->product.cell(0, 0), "小菜");
    EXPECT_EQ(f->product.cell(1, 0), "蛋糕");
    return f;
  }

  std::int32_t drinks = 0, gifts = 0, tea = 0, side = 0, cake = 0, box = 0;
};

TEST_F(DealCheckout, AScannedItemOfTheOpenDealAppliesItAndIsNotSoldBeside) {
  auto f = qualifyingOrder();
  scan(*f, "7003");
  EXPECT_FALSE(f->dealOpen);
  // Two and one pieces pay, the third piece of the second line stays a
  // drink of its own, the side dish comes free after them.
  EXPECT_EQ(lines(*f), (std::vector<Shown>{{"紅茶", 2, "30.00", 0},
                                           {"紅茶", 1, "30.00", 0},
                                           {"紅茶", 1, "30.00", drinks},
                                           {"小菜", 1, "0", -1}}));
  EXPECT_EQ(f->totalAmount.Text(), "120.00");
  EXPECT_EQ(f->barcode.Text(), "");
  EXPECT_EQ(f->discount.cell(0, 0), "") << "the used drinks pay for no second deal";
  // The deal closed: the same scan now sells a side dish.
  scan(*f, "7003");
  EXPECT_EQ(lines(*f).back(), (Shown{"小菜", 1, "15.00", gifts}));
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
}

TEST_F(DealCheckout, AProductScannedThatIsNoItemOfTheDealIsSoldAndTheDealStaysOpen) {
  auto f = qualifyingOrder();
  scan(*f, "8001");
  EXPECT_TRUE(f->dealOpen);
  EXPECT_EQ(lines(*f).back(), (Shown{"禮盒組", 1, "1,250.00", gifts}));
  // A tap on the cake tile applies the deal with the cake.
  f->product.clickCell(1, 0);
  EXPECT_FALSE(f->dealOpen);
  EXPECT_EQ(lines(*f).back(), (Shown{"蛋糕", 1, "0", -1}));
}

TEST_F(DealCheckout, ACustomersCheckoutLeavesTheServerHoldingItsStoredValuePointsAndBalance) {
  MarkUse tenPoints;
  tenPoints.mark = 10;
  tenPoints.discount = 10;
  ASSERT_GT(admin->insert("MarkUse", tenPoints), 0);
  const std::int32_t customer = addCustomer("C9", "1234", 200, 50, 300);
  ASSERT_GT(customer, 0);

  auto f = openForm();
  scan(*f, "8001");
  f->PageControl1.setActivePageIndex(3);
  f->customerId.SetFocus();
  f->customerId.type("C9");
  f->customerId.pressKey(ui::vk::Return);
  ASSERT_EQ(f->order().customer, customer);
  // 80 of stored value (with the password).
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    EXPECT_TRUE(pad.couponPanel.Visible);
    pad.couponUse.setText("80");
    pad.num.setText("1170");
    ASSERT_TRUE(pad.YesButton.click());
  });
  responder().expectForm("請輸入密碼").answer([](ui::TForm& form) {
    dynamic_cast<TNumPadPForm&>(form).num.setText("1234");
    form.ModalResult = ui::mrOk;
  });
  f->PageControl1.setActivePageIndex(1);
  ASSERT_TRUE(f->receiveLabel.click());
  EXPECT_EQ(f->couponUse.Text(), "80.00");
  // Ten points for 10 off, from the points list.
  responder().expectForm("TMarkUseListForm").answer([](ui::TForm& form) {
    auto& list = dynamic_cast<TMarkUseListForm&>(form);
    ASSERT_GE(list.grid.RowCount(), 2);
    list.grid.setRow(1);
    form.ModalResult = ui::mrOk;
  });
  f->PageControl1.setActivePageIndex(3);
  ASSERT_TRUE(f->markUseButton.click());
  EXPECT_EQ(f->order().markUse, orders::Money::parse("10"));
  EXPECT_EQ(f->order().markDiscount, orders::Money::parse("10"));
  // The rest on account.
  f->PageControl1.setActivePageIndex(4);
  ASSERT_TRUE(f->arLabel.click());
  EXPECT_EQ(f->order().ar, orders::Money::parse("1160"));
  EXPECT_EQ(f->payable.Text(), "0");
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty());
  ASSERT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());

  // 200 - 80 stored value; 50 - 10 + 14 points (1,250 in the gift
  // category: two 500 tiers and two 100 tiers); 300 + 1,160 owed.
  Customer stored;
  ASSERT_EQ(admin->request(SELECT, [&](WWWconnection& c) {
    putString(c, "Customer");
    putValue<std::int32_t>(c, customer);
  }), STATUS_DONE);
  readRecord(stored, admin->connection());
  EXPECT_FLOAT_EQ(stored.couponLeft, 120);
  EXPECT_FLOAT_EQ(stored.markLeft, 54);
  EXPECT_FLOAT_EQ(stored.balance, 1460);

  // The next order: "可用儲值:" / "可用積分:" show nothing until it has a
  // customer, then that customer's histories with the sale just made,
  // running back from what the screen holds.
  std::vector<DetailReportView> shown;
  setDetailReportViewer([&](ui::TComponent*, const DetailReportView& view) { shown.push_back(view); });
  struct TakeBack {
    ~TakeBack() { setDetailReportViewer({}); }
  } takeBack;
  auto next = openForm();
  next->PageControl1.setActivePageIndex(3);
  ASSERT_TRUE(next->couponLeftLabel.click());
  ASSERT_TRUE(next->markLeftLabel.click());
  EXPECT_TRUE(shown.empty()) << "no customer: no history";
  next->customerId.SetFocus();
  next->customerId.type("C9");
  next->customerId.pressKey(ui::vk::Return);
  ASSERT_EQ(next->order().customer, customer);
  ASSERT_TRUE(next->couponLeftLabel.click());
  ASSERT_TRUE(next->markLeftLabel.click());
  ASSERT_EQ(shown.size(), 2u);
  // Rows: object id, date, sale number, in, out, balance after the sale.
  const DetailReportView& coupon = shown[0];
  EXPECT_EQ(coupon.caption, "客戶 '林小姐' 儲值報表");
  EXPECT_EQ(coupon.customerOid, customer);
  ASSERT_EQ(coupon.rows.size(), 1u);
  EXPECT_EQ(coupon.rows[0][0], std::to_string(-f->order().orderOid)) << "the sale just made (negated once settled)";
  EXPECT_EQ(coupon.rows[0][4], "80.00");
  EXPECT_EQ(coupon.rows[0][5], "120.00");
  const DetailReportView& points = shown[1];
  EXPECT_EQ(points.caption, "客戶 '林小姐' 積分報表");
  ASSERT_EQ(points.rows.size(), 1u);
  EXPECT_EQ(points.rows[0][3], "14.00");
  EXPECT_EQ(points.rows[0][4], "10.00");
  EXPECT_EQ(points.rows[0][5], "54.00");
}

}  // namespace
