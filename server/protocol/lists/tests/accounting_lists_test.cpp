// The money lists on a real server: the journals' paging and totals, the
// cash book with its day figures, the branches, and the accounting link's
// unposted sales behind its password.
#include <string>
#include <vector>

#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/expense_category.h"
#include "schema/payment_method.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

// Holds the master records that the tests share: two branches, one till expense category, and a
// cash and a card payment method. Tests add their own documents and refer to these records by the
// oids kept here.
class AccountingLists : public ListServerTest {
 protected:
  void SetUp() override {
    // The base set-up must come first, because the stamps below are local times and depend on the
    // zone it sets.
    ListServerTest::SetUp();
    day = stamp(2024, 3, 10);
    dayEnd = stamp(2024, 3, 10, 23, 59, 59);
    write([&] {
      Branch main;
      main.id = "101";
      main.name = "總店";
      main.cash = 500;
      mainBranch = store(main);
      Branch other;
      other.id = "102";
      other.name = "分店";
      // Both cash amounts are exact in binary, so the tests can compare 250.5 and the sum 750.5
      // with EXPECT_EQ.
      other.cash = 250.5;
      otherBranch = store(other);
      ExpenseCategory till;
      till.name = "雜費";
      // This flag makes an expense count against the day's cash takings; a category stored without
      // it leaves them alone.
      till.cash = true;
      tillCategory = store(till);
      PaymentMethod cash;
      cash.name = "現金";
      cash.cash = true;
      cashPayment = store(cash);
      PaymentMethod card;
      card.name = "信用卡";
      cardPayment = store(card);
    });
  }
  std::int32_t storeCash(std::int32_t branch, std::int32_t when, float amount, const char* description = "") {
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    c.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    c.transDate.stamp = when;
    c.amount = amount;
    c.description = description;
    std::int32_t oid = 0;
    write([&] { oid = store(c); });
    return oid;
  }
  // Stores a sale of one line at the main branch, worth price x quantity + fee. The number is
  // derived from the time, so a test can work it out again from the same stamp instead of reading
  // the record back.
  std::int32_t storeSale(std::int32_t when, std::int32_t payment, float price, std::int32_t quantity,
                         float fee = 0, bool cancel = false, bool posted = false) {
    std::int32_t oid = 0;
    write([&] {
      SItem line;
      line.price = price;
      line.quantity = quantity;
      SO sale;
      sale.id = 1000 + when % 1000;
      sale.transDate.stamp = when;
      sale.branch = dbReference<Branch>(static_cast<oid_t>(mainBranch));
      sale.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
      // The line is inserted first because the sale keeps a reference to it, not the line itself.
      sale.items.append(insert(line));
      sale.totalFee = fee;
      sale.cancel = cancel;
      sale.posted = posted;
      oid = store(sale);
    });
    return oid;
  }
  // The branch sent here picks whose cash on hand is reported and does not narrow the rows; for
  // that, a branch condition goes in the filter.
  static std::string cashRequest(std::int32_t branch, std::int32_t from, std::int32_t to, const std::string& filter,
                                 std::int32_t start) {
    return text("Cash") + bytesOf(branch) + datedPage(from, to, filter, start);
  }

  std::int32_t mainBranch = 0, otherBranch = 0, tillCategory = 0, cashPayment = 0, cardPayment = 0;
  // Local times: the fixture sets the zone in SetUp.
  std::int32_t day = 0;
  std::int32_t dayEnd = 0;
  static constexpr std::int32_t oneWeek = 7 * 86400;
};

TEST_F(AccountingLists, JournalsCountAndTotalEverySelectedRecordAndSendOnePage) {
  write([&] {
    AExpenseCategory rent;
    rent.name = "租金";
    const std::int32_t rentOid = store(rent);
    for (int i = 0; i < 30; i++) {
      AExpense e;
      e.category = dbReference<AExpenseCategory>(static_cast<oid_t>(rentOid));
      e.branch = dbReference<Branch>(static_cast<oid_t>(mainBranch));
      e.transDate.stamp = day + 60 * i;
      e.description = "月租";
      // Amounts run from 1 to 30, so the total is 30 x 31 / 2 = 465.
      e.amount = static_cast<float>(i + 1);
      store(e);
    }
    // One second before the range. If it were let in, the count would be 31 and the total 1465.
    AExpense outside;  // the day before
    outside.transDate.stamp = day - 1;
    outside.amount = 1000;
    store(outside);
  });
  // Starting at 25 skips the 25 newest, which leaves five rows, while count and total still cover
  // all 30.
  ListReply r = list(text("AExpense") + datedPage(day, dayEnd, "", 25));
  EXPECT_EQ(r.int32(), 30);
  EXPECT_EQ(r.real8(), 465.0);
  // Newest first: rows 26 to 30 are the five oldest.
  for (int i = 4; i >= 0; i--) {
    r.text();
    EXPECT_EQ(r.int32(), day + 60 * i);
    EXPECT_EQ(r.texts(4), (std::vector<std::string>{"租金", "月租", "總店", std::to_string(i + 1) + ".00"}));
  }
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());

  write([&] {
    Expense e;
    e.branch = dbReference<Branch>(static_cast<oid_t>(mainBranch));
    e.category = dbReference<ExpenseCategory>(static_cast<oid_t>(tillCategory));
    e.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    e.transDate.stamp = day + 100;
    e.amount = 12.5f;
    store(e);
  });
  // A start equal to the count gives no rows, but the count, the total and the closing text are
  // still sent.
  ListReply atCount = list(text("Expense") + datedPage(day, dayEnd, "", 1));
  EXPECT_EQ(atCount.int32(), 1);
  EXPECT_EQ(atCount.real8(), 12.5);
  EXPECT_EQ(atCount.text(), "");
  EXPECT_TRUE(atCount.atEnd());

  // The expense has no description, so only the branch half of the "or" matches it.
  ListReply first = list(text("Expense") + datedPage(day, dayEnd, "and description like '%x%' or branch=" +
                                                                      std::to_string(mainBranch), 0));
  EXPECT_EQ(first.int32(), 1);
  EXPECT_EQ(first.real8(), 12.5);
  first.text();
  first.int32();
  EXPECT_EQ(first.texts(5), (std::vector<std::string>{"總店", "雜費", "", "經理", "12.50"}));
  // A filter on a field the list does not offer gives an empty list with zero count and total, not
  // an unfiltered one.
  ListReply refused = list(text("Expense") + datedPage(day, dayEnd, "and password='x'", 0));
  EXPECT_EQ(refused.bytes(), bytesOf<std::int32_t>(0) + bytesOf(0.0) + text(""));
}

TEST_F(AccountingLists, TheCashBookPagesItsEntriesAndSumsThemAll) {
  // Entry i lies i minutes into the day and has amount i, so a row's minute also gives its
  // expected amount. The sum of 0 to 59 is 1770.
  for (int i = 0; i < 60; i++) storeCash(mainBranch, day + 60 * i, static_cast<float>(i));

  struct Case {
    const char* what;
    std::int32_t branch;
    std::int32_t pageSize;
    std::int32_t start;
    std::vector<std::int32_t> rows;  // minutes after the day's start, in order
    double onHand;
  };
  std::vector<std::int32_t> middle;
  // The newest entry is minute 59. Skipping 25 drops 59 to 35, and the next 25 rows are 34 down to
  // 10.
  for (int i = 34; i >= 10; i--) middle.push_back(i);
  const Case cases[] = {
      {"the 26th to the 50th newest", mainBranch, 25, 25, middle, 500},
      {"every branch's cash", 0, 25, 58, {1, 0}, 750.5},
      {"a page size of 0", mainBranch, 0, 0, {}, 500},
      {"no branch holds the id", 99999, 25, 60, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listPageSize = c.pageSize;
    ListReply r = list(cashRequest(c.branch, day, dayEnd, "", c.start));
    EXPECT_EQ(r.int32(), 60);
    for (std::int32_t minute : c.rows) {
      r.text();
      EXPECT_EQ(r.int32(), day + 60 * minute);
      // A zero amount is written as "0" without decimals. The fourth cell, the day's cash figure,
      // is "0" because this test stores no sales or expenses.
      EXPECT_EQ(r.texts(5), (std::vector<std::string>{"總店", "", "經理", "0", minute == 0 ? "0" : std::to_string(minute) + ".00"}));
    }
    // Here the closing text comes before the two sums, whereas the journals send their total right
    // after the count.
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.real8(), 1770.0);
    EXPECT_EQ(r.real8(), c.onHand);
    EXPECT_TRUE(r.atEnd());
  }
  listPageSize = 25;
  // A range one week on matches no entry, yet the branch's cash on hand is still reported because
  // it does not depend on the dates.
  ListReply none = list(cashRequest(otherBranch, day + oneWeek, day + oneWeek + 86399, "", 0));
  EXPECT_EQ(none.bytes(), bytesOf<std::int32_t>(0) + text("") + bytesOf(0.0) + bytesOf(250.5));
}

TEST_F(AccountingLists, ACashRowShowsItsBranchsCashTakingsLessTillExpensesOfThatDay) {
  storeSale(day + 3600, cashPayment, 20, 3, 6);        // 66 in cash
  storeSale(day + 7200, cardPayment, 100, 1);          // first paid by card: not cash
  storeSale(day + 7300, cashPayment, 50, 1, 0, true);  // cancelled
  storeSale(day - 3600, cashPayment, 70, 1);           // the day before
  write([&] {
    ExpenseCategory bank;
    bank.name = "銀行";
    const std::int32_t bankOid = store(bank);
    // Both expenses are 16, but only the till one is deducted: 66 - 16 = 50. Deducting the bank
    // one too would show 34.
    for (std::int32_t category : {tillCategory, bankOid}) {
      Expense e;
      e.branch = dbReference<Branch>(static_cast<oid_t>(mainBranch));
      e.category = dbReference<ExpenseCategory>(static_cast<oid_t>(category));
      e.transDate.stamp = day + 600;
      e.amount = 16;
      store(e);
    }
  });
  storeCash(mainBranch, day + 40000, 5, "找續");
  // The same day at the other branch, which has no sales, shows that the day figure is worked out
  // per branch.
  storeCash(otherBranch, day + 40000, 7, "找續");
  ListReply r = list(cashRequest(0, day, dayEnd, "and branch=" + std::to_string(mainBranch), 0));
  EXPECT_EQ(r.int32(), 1);
  r.text();
  r.int32();
  EXPECT_EQ(r.texts(5), (std::vector<std::string>{"總店", "找續", "經理", "50.00", "5.00"}));
  EXPECT_EQ(r.text(), "");
  ListReply other = list(cashRequest(0, day, dayEnd, "and branch=" + std::to_string(otherBranch), 0));
  other.int32();
  other.text();
  other.int32();
  EXPECT_EQ(other.texts(5)[3], "0") << "a day without cash sales or till expenses";
}

TEST_F(AccountingLists, TheAccountingLinkGetsUnpostedSalesOldestFirstOnlyWithTheRightPassword) {
  // The later sale is stored first, so a list in order of storage would fail the oldest-first
  // check. It comes to 10 x 2 + 1.5 = 21.50.
  const std::int32_t later = storeSale(day + 7200, cardPayment, 10, 2, 1.5f);
  const std::int32_t earlier = storeSale(day + 3600, cashPayment, 30, 1);
  storeSale(day + 100, cashPayment, 0, 1);                 // comes to 0
  storeSale(day + 200, cashPayment, 10, 1, 0, true);       // cancelled
  storeSale(day + 300, cashPayment, 10, 1, 0, false, true);  // posted

  for (const char* password : {"wrong", ""}) {
    EXPECT_EQ(list(text("AccGL") + text("M1") + text(password)).bytes(), text("")) << password;
  }
  // An unknown user gets the same bare closing text as a wrong password, so the reply does not
  // tell the two apart.
  EXPECT_EQ(list(text("AccGL") + text("nobody") + text("pw")).bytes(), text(""));
  ListReply r = list(text("AccGL") + text("M1") + text("pw"));
  // Each row is four texts: the sale's oid, its date, its number and its total including the fee.
  EXPECT_EQ(r.texts(4), (std::vector<std::string>{std::to_string(earlier), "2024/03/10", std::to_string(1000 + (day + 3600) % 1000), "30.00"}));
  EXPECT_EQ(r.texts(4), (std::vector<std::string>{std::to_string(later), "2024/03/10", std::to_string(1000 + (day + 7200) % 1000), "21.50"}));
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());
}

// These lists send a count and then exactly that many rows, so a reader must rely on the count to
// know where they stop.
TEST_F(AccountingLists, BranchesAndCategoriesCarryNoEndText) {
  ListReply branches = list(text("Branch"));
  EXPECT_EQ(branches.int32(), 2);
  EXPECT_EQ(branches.int32(), mainBranch);
  EXPECT_EQ(branches.texts(3), (std::vector<std::string>{"101", "總店", "500.00"}));
  EXPECT_EQ(branches.int32(), otherBranch);
  EXPECT_EQ(branches.texts(3), (std::vector<std::string>{"102", "分店", "250.50"}));
  EXPECT_TRUE(branches.atEnd());

  ListReply categories = list(text("ExpenseCategory"));
  EXPECT_EQ(categories.int32(), 1);
  EXPECT_EQ(categories.int32(), tillCategory);
  EXPECT_EQ(categories.texts(2), (std::vector<std::string>{"", "雜費"}));
  EXPECT_TRUE(categories.atEnd());
  // The journal test stores a category of this type, so a count of 0 relies on each test starting
  // with a fresh database.
  EXPECT_EQ(list(text("AExpenseCategory")).bytes(), bytesOf<std::int32_t>(0));
}

}  // namespace
