// The sales brief (SO_REPORT, SO_REPORT_S) and the payment reports
// (B_PAYMENT, B_EMPLOYEE_PAYMENT, B_PAYMENT_DETAIL) through a real server,
// over orders, expenses, cash entries and deleted lines stored through the
// record rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/amount_format.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Rows = std::vector<std::pair<std::string, std::string>>;

// The label and value rows of a brief; the end text checked.
Rows rowsOf(const std::string& reply) {
  std::vector<std::string> t = textsOf(reply);
  Rows rows;
  EXPECT_FALSE(t.empty());
  // EXPECT_FALSE only records the failure and lets the function go on, so this return is what
  // keeps t.back() from being called on an empty vector.
  if (t.empty()) return rows;
  EXPECT_EQ(t.back(), "") << "the list ends with an empty text";
  // A whole reply has an odd number of texts, pairs and then the end text, so the loop stops
  // before the end text. With an even number a row lacks its value: {"a", "1", "b", ""} gives (a,
  // 1), (b, "") and the extra row (b, "(cut)"), which makes a comparison with the expected rows
  // fail.
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) rows.emplace_back(t[i], t[i + 1]);
  if (t.size() % 2 == 0) rows.emplace_back(t[t.size() - 2], "(cut)");
  return rows;
}
std::vector<std::string> valuesOf(const Rows& rows, const std::string& label) {
  std::vector<std::string> v;
  for (const auto& [l, value] : rows)
    if (l == label) v.push_back(value);
  return v;
}
// Meant for labels that must occur exactly once. A missing or repeated label comes back as "(0
// rows)" or "(2 rows)", so the failed comparison itself tells which it was.
std::string valueOf(const Rows& rows, const std::string& label) {
  const std::vector<std::string> v = valuesOf(rows, label);
  return v.size() == 1 ? v[0] : "(" + std::to_string(v.size()) + " rows)";
}
bool has(const Rows& rows, const std::string& label) { return !valuesOf(rows, label).empty(); }

// The range of the tests: the day before the clock's now, up to half an
// hour before it (so that records after the range exist up to now).
const std::int64_t rangeFrom = morning - 86400;
const std::int64_t rangeTo = morning - 1800;

// The request helpers return the reply undecoded, so a test can compare it with emptyList byte for
// byte or take it apart with rowsOf or textsOf.
class SalesBrief : public ReportFixture {
 protected:
  // The parameters are five 32-bit numbers, the range first and then branch, employee and divisor,
  // followed by one byte for the product categories. Employee 0 means no filter, and divisor 1
  // leaves the figures unscaled.
  std::string brief(const char* code, std::int32_t shop, std::int32_t employee = 0, std::int32_t divisor = 1,
                    bool categories = true, std::int64_t from = rangeFrom, std::int64_t to = rangeTo) {
    return ask(reportRequest(code, i32(from) + i32(to) + i32(shop) + i32(employee) + i32(divisor) +
                                       std::string(1, categories ? '\1' : '\0')));
  }
  void showTax(bool on) {
    SystemOption options;
    options.showTax = on;
    // A failed ASSERT in a helper returns from the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_GT(store(options), 0);
  }
  // Here the branch comes before the range, the reverse of the sales brief's request. All three
  // are 32-bit numbers, so a mix-up would not change the request's length.
  std::string payments(const char* code, std::int32_t shop, std::int64_t from = rangeFrom,
                       std::int64_t to = rangeTo) {
    return ask(reportRequest(code, i32(shop) + i32(from) + i32(to)));
  }
};

TEST_F(SalesBrief, ARangeWithoutOrdersAnswersTheEmptyTextAlone) {
  const std::int32_t shop = branch("旺角店", 500);
  const std::int32_t other = branch("銅鑼灣店");
  order(other, Order().paid(cash, 10));
  // This order and the next lie one second outside either end of the range, so a bound that is off
  // by one would turn the empty answer into a brief.
  order(shop, Order().dated(rangeFrom - 1).paid(cash, 10));
  order(shop, Order().dated(rangeTo + 1).paid(cash, 10));
  // An expense inside the range is not enough for a brief; without an order its amount is not
  // reported either.
  expense(shop, expenseCategory("雜費", true), 5, morning - 7200);
  for (const char* code : {"SO_REPORT", "SO_REPORT_S"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(brief(code, shop), emptyList);
  }
}

TEST_F(SalesBrief, TheDetailedBriefWritesEveryFigureInItsPlace) {
  // The expected tax is rounded order by order: 130 holds 6 and the open 50 holds 2, together 8.
  // Taken on the sum of 180 it would round to 9. The settled card order has no invoice and adds no
  // tax, and neither does the cancelled one.
  showTax(true);
  const std::int32_t shop = branch("旺角店", 1000);
  const std::int32_t other = branch("銅鑼灣店", 0);
  const std::int32_t takeAway = salesCategory("外帶");
  const std::int32_t drinks = productCategory("飲品"), food = productCategory("食品");
  productCategory("甜品");  // nothing sold: no rows
  const std::int32_t tea = product("奶茶", drinks), rice = product("炒飯", food);

  // Tea is sold at 50 against a price of 60, so two cups give the whole discount total of 20. The
  // lines come to 2 x 50 + 30 = 130, equal to the cash, and the service charge set next is not
  // part of that payment.
  Order settledA = Order().settled().paid(cash, 130).invoice("AB", 1).with(tea, 2, 50, 60).with(rice, 1, 30);
  settledA.totalFee = 12.5f;
  settledA.personCount = 3;
  settledA.soCategory = eatIn;
  const std::int32_t a = order(shop, settledA);
  order(shop, Order().paid(cash, 50).invoice("AB", 2).with(tea, 1, 50));  // open
  const std::int32_t c = order(shop, Order().paid(cash, 30).invoice("AB", 3).with(rice, 1, 30).cancelled());
  Order settledD = Order().settled().paid(card, 100).with(rice, 2, 60);
  // The amount on account and the coupon make up the other payments, 20 + 5 = 25. They also count
  // in the settled total beside the card's 100.
  settledD.ar = 20;
  settledD.couponUse = 5;
  settledD.discountAmount = 7;
  settledD.couponBuy = 200;
  settledD.personCount = 2;
  settledD.soCategory = takeAway;
  order(shop, settledD);

  // Expenses of the range count whatever their category; after the range
  // only what moved the drawer corrects the balance.
  const std::int32_t petty = expenseCategory("雜費", true), rent = expenseCategory("租金", false);
  expense(shop, petty, 15, morning - 7200);
  expense(shop, rent, 100, morning - 7200);
  expense(other, petty, 99, morning - 7200);
  expense(shop, petty, 8, morning - 600);
  expense(shop, rent, 1000, morning - 600);
  cashEntry(shop, 25, morning - 600);
  cashEntry(shop, 1, morning - 7200);  // in the range: the balance already holds it
  order(shop, Order().dated(morning - 600).paid(cash, 40));
  order(shop, Order().dated(morning - 600).paid(card, 1000));
  order(other, Order().dated(morning - 600).paid(cash, 300));
  deletedLine(a, tea);
  deletedLine(c, rice);  // of a cancelled order
  deletedLine(order(other, Order().paid(cash, 1).with(tea, 1, 1)), tea);

  // Read after the last record is stored, so it already includes what happened after the range.
  // The expected balance is worked backwards from it rather than from the opening cash.
  const double cashNow = cashOf(shop);
  // Backwards from now: the later cash order's 40 comes off, the later petty expense of 8 goes
  // back on, the later cash entry of 25 comes off, and so does the 50 of the order still open. The
  // later card payment and the rent do not appear because they never touched the drawer.
  const std::string balance = "$" + formatAmount(cashNow - 40 + 8 - 25 - 50, true);
  // Rows are compared in order, so a moved section fails too. The cancelled order still counts
  // among the 4 opened orders, the 3 invoices and the invoice amount, 142.50 + 50 + 30 = 222.50,
  // but not in the sales. The settled amount is lines less allowance, 130 + 120 - 7 = 243, while
  // the settled total is what was received, 130 + 125 = 255. Adding the open 50 gives 305, and
  // less tax 8 gives 297.
  const Rows expected = {
      {"開單數量", "4"},
      {"埋單數量", "2"},
      {"發票起訖", "AB00000001-0003"},
      {"發票張數", "3"},
      {"發票作廢", "AB00000003"},
      {"作廢張數", "1"},
      {"發票金額", "$222.50"},
      {"現金 額", "$130"},
      {"信用卡 額", "$100"},
      {"其他付款", "25"},
      {"飲品 額", "$100"},
      {"飲品 量", "2"},
      {"食品 額", "$150"},
      {"食品 量", "3"},
      {"內用 額", "$142"},  // 130 and the service charge 12.5 rounded down
      {"內用 次", "1"},
      {"外帶 額", "$120"},
      {"外帶 次", "1"},
      {"儲值次數", "1"},
      {"儲值金額", "$200"},
      {"已結數量", "5"},
      {"已結金額", "$243"},
      {"已結服務費", "$12"},
      {"已結合計", "$255"},
      {"折扣總額", "$20"},
      {"折讓總額", "$7"},
      {"未結金額", "$50"},
      {"未稅總額", "$297"},  // tax 6 of 130 and 2 of 50
      {"稅額", "$8"},
      {"總金額", "$305"},
      {"作廢金額", "$30"},
      {"刪除貨品次數", "1"},
      {"支出總額", "$115"},
      {"現金結餘", balance},
      {"總人數", "5"},
  };
  EXPECT_EQ(rowsOf(brief("SO_REPORT", shop)), expected);

  // Without the categories' byte the product categories are left out; the
  // short brief keeps the count, the methods (no "$"), tax and totals.
  Rows withoutCategories = expected;
  std::erase_if(withoutCategories, [](const auto& r) { return r.first.starts_with("飲品") || r.first.starts_with("食品"); });
  EXPECT_EQ(rowsOf(brief("SO_REPORT", shop, 0, 1, false)), withoutCategories);
  // This local hides the helper of the same name, which is why the call below goes through this->.
  const Rows brief = {{"開單數量", "4"}, {"現金 額", "130"}, {"信用卡 額", "100"}, {"未稅總額", "297"},
                      {"稅額", "8"},     {"總金額", "305"},  {"作廢金額", "30"}};
  EXPECT_EQ(rowsOf(this->brief("SO_REPORT_S", shop)), brief);
}

TEST_F(SalesBrief, InvoiceNumbersComeAsRunsWithTheVoidedOnesListed) {
  const std::int32_t shop = branch("旺角店");
  // Stored out of order: the runs follow track, number and time.
  for (auto [track, n] : {std::pair{"CD", 5}, {"AB", 8}, {"AB", 1}, {"AB", 3}, {"AB", 7}})
    order(shop, Order().paid(cash, 10).invoice(track, n));
  // The voided number still belongs to its run: without it 1 and 3 would not join. The gap from 4
  // to 6 starts a new run, and so does another track. A run's end is written with its last four
  // digits, and a run of one number has no end part.
  order(shop, Order().paid(cash, 10).invoice("AB", 2).cancelled());
  order(shop, Order().paid(cash, 10));  // no invoice
  Rows rows = rowsOf(brief("SO_REPORT", shop));
  EXPECT_EQ(valuesOf(rows, "發票起訖"), (std::vector<std::string>{"AB00000001-0003", "AB00000007-0008", "CD00000005"}));
  EXPECT_EQ(valueOf(rows, "發票張數"), "6");
  EXPECT_EQ(valuesOf(rows, "發票作廢"), std::vector<std::string>{"AB00000002"});
  EXPECT_EQ(valueOf(rows, "作廢張數"), "1");

  // A number met twice counts twice and keeps its run.
  order(shop, Order().paid(cash, 10).invoice("AB", 7));
  rows = rowsOf(brief("SO_REPORT", shop));
  EXPECT_EQ(valuesOf(rows, "發票起訖"), (std::vector<std::string>{"AB00000001-0003", "AB00000007-0008", "CD00000005"}));
  EXPECT_EQ(valueOf(rows, "發票張數"), "7");

  // Without invoices the section is not written; nothing voided, no void rows.
  const std::int32_t plain = branch("銅鑼灣店");
  order(plain, Order().paid(cash, 10));
  rows = rowsOf(brief("SO_REPORT", plain));
  for (const char* label : {"發票起訖", "發票張數", "發票作廢", "作廢張數", "發票金額"}) EXPECT_FALSE(has(rows, label)) << label;
}

TEST_F(SalesBrief, TheDivisorScalesAndADivisorBelowOneKeepsTheInvoicedOrders) {
  const std::int32_t shop = branch("旺角店");
  for (int i = 0; i < 9; i++) order(shop, Order().paid(cash, 10).invoice(i < 3 ? "AB" : "", i < 3 ? i + 1 : 0));
  // Half of 9 is 4.5 and the count is expected as 5, so counts do not follow the amounts, which
  // are rounded down.
  EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT", shop, 0, 2)), "開單數量"), "5");
  EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT_S", shop, 0, 2)), "開單數量"), "5");
  EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT", shop, 0, 1)), "開單數量"), "9");
  // 0 and below: the invoiced orders, counted as with divisor 1.
  for (std::int32_t divisor : {0, -3}) {
    SCOPED_TRACE(divisor);
    EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT", shop, 0, divisor)), "開單數量"), "3");
    EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT_S", shop, 0, divisor)), "開單數量"), "3");
  }

  // Amounts rounded down are whole numbers, also with divisor 1.
  const std::int32_t fees = branch("銅鑼灣店");
  Order withFee = Order().settled().paid(cash, 100).with(product("奶茶", productCategory("飲品")), 1, 100);
  withFee.totalFee = 12.5f;
  order(fees, withFee);
  EXPECT_EQ(valueOf(rowsOf(brief("SO_REPORT", fees)), "已結服務費"), "$12");
}

TEST_F(SalesBrief, TaxRowsNeedTheOptionsSwitch) {
  const std::int32_t shop = branch("旺角店");
  const std::int32_t tea = product("奶茶", productCategory("飲品"));
  order(shop, Order().settled().paid(cash, 105).invoice("AB", 1).with(tea, 1, 105));
  order(shop, Order().settled().paid(cash, 100).invoice("AB", 2).with(tea, 1, 100));
  // No options record: no tax rows.
  Rows rows = rowsOf(brief("SO_REPORT", shop));
  EXPECT_FALSE(has(rows, "稅額"));
  EXPECT_FALSE(has(rows, "未稅總額"));
  // The whole list is compared, end text included, to show that the tax rows are left out rather
  // than written as zero, while the voided amount is written even when it is 0.
  EXPECT_EQ(textsOf(brief("SO_REPORT_S", shop)),
            (std::vector<std::string>{"開單數量", "2", "現金 額", "205", "總金額", "205", "作廢金額", "0", ""}));
  // The orders stored above are not touched, so the tax must be worked out when the brief is asked
  // for and not when an order is stored.
  showTax(true);
  rows = rowsOf(brief("SO_REPORT", shop));
  EXPECT_EQ(valueOf(rows, "稅額"), "$10");  // 105 - 100 and 100 - 95
  EXPECT_EQ(valueOf(rows, "未稅總額"), "$195");
}

TEST_F(SalesBrief, AnEmployeeNarrowsTheOrdersButNotTheBranchsCashExpensesOrDeletedLines) {
  const std::int32_t shop = branch("旺角店", 100);
  const std::int32_t amy = employee("AMY", 0), bob = employee("BOB", 0);
  const std::int32_t tea = product("奶茶", productCategory("飲品"));
  const std::int32_t mine = order(shop, Order().by(amy).settled().paid(cash, 10).invoice("AB", 1).with(tea, 1, 10));
  const std::int32_t theirs =
      order(shop, Order().by(bob).settled().paid(cash, 20).invoice("AB", 2).with(tea, 1, 20));
  order(shop, Order().by(bob).paid(cash, 7));  // open: its cash comes off only without the filter
  // This later order is Bob's, yet its 40 comes off the balance in Amy's brief as well, because
  // the drawer belongs to the branch.
  order(shop, Order().by(bob).dated(morning - 600).paid(cash, 40));
  expense(shop, expenseCategory("雜費", true), 15, morning - 7200);
  deletedLine(mine, tea);
  deletedLine(theirs, tea);

  const double cashNow = cashOf(shop);
  const Rows rows = rowsOf(brief("SO_REPORT", shop, amy));
  EXPECT_EQ(valueOf(rows, "開單數量"), "1");
  EXPECT_EQ(valueOf(rows, "埋單數量"), "1");
  EXPECT_EQ(valueOf(rows, "發票起訖"), "AB00000001");
  EXPECT_EQ(valueOf(rows, "已結合計"), "$10");
  EXPECT_EQ(valueOf(rows, "支出總額"), "$15");
  // One of the two deleted lines is on Bob's order; the count ignores the employee filter.
  EXPECT_EQ(valueOf(rows, "刪除貨品次數"), "2");
  EXPECT_EQ(valueOf(rows, "現金結餘"), "$" + formatAmount(cashNow - 40, true));
  const Rows all = rowsOf(brief("SO_REPORT", shop));
  EXPECT_EQ(valueOf(all, "開單數量"), "3");
  EXPECT_EQ(valueOf(all, "現金結餘"), "$" + formatAmount(cashNow - 40 - 7, true));
}

TEST_F(SalesBrief, LinesAndOrdersWithoutACategoryCountInTheTotalsOnly) {
  const std::int32_t shop = branch("旺角店");
  const std::int32_t drinks = productCategory("飲品");
  const std::int32_t tea = product("奶茶", drinks), old = product("舊貨", drinks);
  // Data from before categories were required: a product without one.
  change<Product>(old, [](Product& p) { p.category = dbReference<ProductCategory>(); });
  // The lines make 20 + 30 = 50 and three pieces. Only the tea reaches the drinks rows, with 20
  // and quantity 1, while the settled quantity keeps all 3.
  Order o = Order().settled().paid(cash, 50).with(tea, 1, 20).with(old, 2, 15);
  o.totalFee = 3;  // no order category
  order(shop, o);
  const Rows rows = rowsOf(brief("SO_REPORT", shop));
  EXPECT_EQ(valuesOf(rows, "飲品 額"), std::vector<std::string>{"$20"});
  EXPECT_EQ(valueOf(rows, "飲品 量"), "1");
  EXPECT_EQ(valueOf(rows, "已結數量"), "3");
  EXPECT_EQ(valueOf(rows, "已結服務費"), "$3");
  EXPECT_FALSE(has(rows, "內用 額"));
  // The settled total follows the money received, so it stays at 50 and does not become 53 with
  // the service charge of 3.
  EXPECT_EQ(valueOf(rows, "已結合計"), "$50");
}

TEST_F(SalesBrief, TheRightsOfTheSalesBriefAndTheBranchReports) {
  const std::int32_t shop = branch("旺角店");
  // Without an order the brief would answer emptyList even to an employee with the right, and a
  // permitted request could not be told from a refused one.
  order(shop, Order().paid(cash, 10));
  employee("BRIEF", 1 << useBusinessSummary);
  employee("BRANCH", 1 << useBranchReports);
  const std::string briefParameters = i32(rangeFrom) + i32(rangeTo) + i32(shop) + i32(0) + i32(1) + std::string(1, '\0');
  const std::string paymentParameters = i32(shop) + i32(rangeFrom) + i32(rangeTo);
  struct Case {
    const char* code;
    const std::string& parameters;
    const char* allowed;
    const char* refused;
  };
  for (const Case& c : {Case{"SO_REPORT", briefParameters, "BRIEF", "BRANCH"},
                        Case{"SO_REPORT_S", briefParameters, "BRIEF", "BRANCH"},
                        Case{"B_PAYMENT", paymentParameters, "BRANCH", "BRIEF"},
                        Case{"B_EMPLOYEE_PAYMENT", paymentParameters, "BRANCH", "BRIEF"},
                        Case{"B_PAYMENT_DETAIL", paymentParameters, "BRANCH", "BRIEF"}}) {
    SCOPED_TRACE(c.code);
    auto allowed = login(c.allowed), refused = login(c.refused);
    ASSERT_NE(allowed, nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(ask(*allowed, reportRequest(c.code, c.parameters)), emptyList);
    EXPECT_EQ(ask(*refused, reportRequest(c.code, c.parameters)), emptyList);
  }
}

// ---- payment reports ----------------------------------------------------------------------

TEST_F(SalesBrief, PaymentsPerMethodWithTheirValueAndOtherSettlement) {
  const std::int32_t shop = branch("旺角店");
  const std::int32_t yen = method("日圓", true, 4.2f, "10");
  // The ids are texts and the methods are listed in text order, so "10" comes before "2" and "3"
  // and the yen leads the table. Compared as numbers it would come last.
  change<PaymentMethod>(cash, [](PaymentMethod& m) { m.id = "2"; });
  change<PaymentMethod>(card, [](PaymentMethod& m) { m.id = "3"; });
  // With no orders every method is listed with zeros.
  EXPECT_EQ(payments("B_PAYMENT", shop),
            texts({"日圓", "0", "0", "現金", "0", "0", "信用卡", "0", "0", "總數", "", "0", ""}));

  // Each row holds the amount received and then its value at the method's rate: 100 yen at 4.2 are
  // worth 420.00. The total row adds up values only, 420 + 30 + 45 = 495.
  order(shop, Order().paid(yen, 100).paid(cash, 30));
  // Nothing is received here; 40 on account and 5 by coupon form the row for other settlement,
  // which is written only when there is such an amount.
  Order onAccount = Order().paid(cash, 0);
  onAccount.ar = 40;
  onAccount.couponUse = 5;
  order(shop, onAccount);
  order(shop, Order().paid(card, 500).cancelled());
  order(shop, Order().paid(card, 700).dated(rangeTo + 1));
  EXPECT_EQ(payments("B_PAYMENT", shop),
            texts({"日圓", "100.00", "420.00", "現金", "30.00", "30.00", "信用卡", "0", "0", "其他", "45.00", "45.00",
                   "總數", "", "495.00", ""}));
}

TEST_F(SalesBrief, PaymentsPerEmployeeAndPerOrder) {
  const std::int32_t shop = branch("旺角店");
  const std::int32_t yen = method("日圓", true, 4.2f, "10");
  change<PaymentMethod>(cash, [](PaymentMethod& m) { m.id = "2"; });
  change<PaymentMethod>(card, [](PaymentMethod& m) { m.id = "3"; });
  // Both reports open with the number of methods and their names, which fixes the columns of the
  // rows after it. Without orders this head is still sent, followed by the empty list.
  const std::string names = i32(3) + texts({"日圓", "現金", "信用卡"});
  for (const char* code : {"B_EMPLOYEE_PAYMENT", "B_PAYMENT_DETAIL"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(payments(code, shop), names + emptyList);
  }

  const std::int32_t amy = employee("AMY", 0, true, "艾美"), bob = employee("BOB", 0, true, "鮑伯");
  employee("CAT", 0);  // no orders: no row
  const std::int32_t tea = product("奶茶", productCategory("飲品"));
  std::vector<std::string> ids;
  // The detail report names an order by its id field, not by the record number that order()
  // returns, so the id is read back from the stored record.
  auto idOf = [&](std::int32_t oid) { ids.push_back(std::to_string(read<SO>(oid, [](SO& so) { return so.id; }))); };
  // The yen fills two payment slots that merge into one cell. The employee table shows 105.00 as
  // received, the detail shows 105 x 4.2 = 441, and the received column of both stays without the
  // rate at 105 + 10 = 115.
  idOf(order(shop, Order().by(amy).dated(morning - 7200).paid(yen, 100).paid(cash, 10).paid(yen, 5).with(tea, 2, 50)));
  // The 30 on account shows up in the detail's last column only; Bob's row in the employee table
  // counts received money and gains nothing from this order.
  Order onAccount = Order().by(bob).dated(morning - 5400).paid(cash, 0).with(tea, 1, 30);
  onAccount.ar = 30;
  idOf(order(shop, onAccount));
  // The negative card amount lowers the received sum to 12.50 - 2.50 = 10. The employee table
  // writes it as -2.50, whereas the detail leaves its cell empty.
  idOf(order(shop, Order().by(bob).dated(morning - 3600).paid(cash, 12.5f).paid(card, -2.5f)));
  // Received amounts adding up to 0: no row.
  idOf(order(shop, Order().by(employee("DAN", 0)).dated(morning - 3000).paid(cash, 5).paid(card, -5)));

  EXPECT_EQ(payments("B_EMPLOYEE_PAYMENT", shop),
            names + texts({"艾美", "105.00", "10.00", "0", "115.00", "鮑伯", "0", "12.50", "-2.50", "10.00", ""}));
  // Rows in time order: id, line total, received, one cell per method
  // (rate applied, empty unless above 0), other.
  EXPECT_EQ(textsOf(payments("B_PAYMENT_DETAIL", shop).substr(4)),
            (std::vector<std::string>{"日圓", "現金", "信用卡",
                                      // 105 in one method over two slots, at 4.2
                                      ids[0], "100", "115", "441", "10", "", "",
                                      // on account
                                      ids[1], "30", "0", "", "", "", "30",
                                      // a negative card slot
                                      ids[2], "0", "10", "", "12.50", "", "",
                                      ids[3], "0", "0", "", "5", "", "", ""}));
}

}  // namespace
