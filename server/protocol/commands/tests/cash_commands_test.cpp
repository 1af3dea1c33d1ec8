// Cash entries, expenses, branches and cash resets keep every branch's
// balance right, through a real server and a raw client.
#include <string>

#include "server/protocol/commands/tests/link_fixture.h"

namespace staff_testing {
namespace {

// Gives each test two branches, so that an entry can move from one balance to the other.
class CashCommands : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    Branch second;
    second.name = "分店";
    secondOid = store(second);
  }
  // Sets just the branch and the amount. A test that needs a version, a date or an employee sets
  // it on the returned record.
  Cash entry(std::int32_t branch, float amount) {
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    c.amount = amount;
    return c;
  }
  std::int32_t secondOid = 0;
};

// Both cases send yesterday's date and another employee. The stored employee is the session's in
// both, and the date sent survives only under the updateCash right.
TEST_F(CashCommands, ACashEntryIsTheSessionsAndDatedNowUnlessTheEmployeeMayChangeCashEntries) {
  Employee b2;
  b2.id = "B2";
  const std::int32_t other = store(b2);
  struct Case {
    std::int32_t rights;
    std::int32_t dated;
  };
  // One day is 86400 seconds, so the date sent can't be mistaken for the server's own.
  const std::int32_t yesterday = static_cast<std::int32_t>(morning) - 86400;
  // Every right except updateCash, to show that no other right keeps the date sent.
  const std::int32_t others = ~rightMask(updateCash);
  const Case cases[] = {{others, static_cast<std::int32_t>(morning)}, {rightMask(updateCash), yesterday}};
  for (const Case& c : cases) {
    change<Employee>(me, [&](Employee& e) { e.updatePermission = c.rights; });
    Cash sent = entry(branchOid, 10);
    sent.transDate.stamp = yesterday;
    sent.employee = dbReference<Employee>(static_cast<oid_t>(other));
    const std::int32_t oid = askForInt(insertRequest("Cash", wire(sent)));
    ASSERT_GT(oid, 0);
    EXPECT_EQ(read<Cash>(oid, [](Cash& e) { return std::pair(e.transDate.stamp, e.employee.getOid()); }),
              std::pair(c.dated, static_cast<oid_t>(me)))
        << c.rights;
  }
}

// The steps build on one another: each starts from the balances and the version that the one
// before it left.
TEST_F(CashCommands, ChangingACashEntryMovesOnlyWhatChanged) {
  const std::int32_t oid = askForInt(insertRequest("Cash", wire(entry(branchOid, 100))));
  ASSERT_GT(oid, 0);
  EXPECT_EQ(cashOf(branchOid), 100);

  struct Step {
    const char* what;
    std::int32_t branch;
    float amount;
    std::int8_t version;
    std::int32_t answer;
    double first, second;
  };
  // The entry starts at version 0 with 100 in the first branch. The first step adds the difference
  // of 50 and raises the version to 1, so sending 0 again conflicts. The move takes 150 from one
  // branch, gives it to the other and leaves version 2. The last step sends that current version,
  // so its refusal comes from the branch alone.
  const Step steps[] = {
      {"100 becomes 150", branchOid, 150, 0, STATUS_DONE, 150, 0},
      {"a stale version moves nothing", branchOid, 500, 0, STATUS_CONFLICT, 150, 0},
      {"to the other branch", secondOid, 150, 1, STATUS_DONE, 0, 150},
      {"to a branch that does not exist", 99999, 150, 2, STATUS_REFUSED, 0, 150},
  };
  for (const Step& s : steps) {
    Cash sent = entry(s.branch, s.amount);
    sent.version = s.version;
    EXPECT_EQ(askForInt(updateRequest("Cash", oid, wire(sent))), s.answer) << s.what;
    EXPECT_EQ(cashOf(branchOid), s.first) << s.what;
    EXPECT_EQ(cashOf(secondOid), s.second) << s.what;
  }
  // An unknown entry is answered differently from an unknown branch inside a known entry.
  EXPECT_EQ(askForInt(updateRequest("Cash", 99999, wire(entry(branchOid, 1)))), STATUS_NOT_FOUND);
}

TEST_F(CashCommands, AnExpenseMovesTheCashWhenItsCategoryIsPaidFromTheTill) {
  ExpenseCategory till;
  till.name = "雜費";
  till.cash = true;
  ExpenseCategory bank;
  bank.name = "租金";
  const std::int32_t tillOid = store(till), bankOid = store(bank);
  Expense sent;
  sent.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  sent.category = dbReference<ExpenseCategory>(static_cast<oid_t>(tillOid));
  sent.amount = 30;
  sent.transDate.stamp = 0;
  const std::int32_t oid = askForInt(insertRequest("Expense", wire(sent)));
  ASSERT_GT(oid, 0);
  EXPECT_EQ(read<Expense>(oid, [](Expense& e) { return e.transDate.stamp; }), morning) << "a date of 0 is now";
  // The amount is sent as a positive 30 and taken off the balance.
  EXPECT_EQ(cashOf(branchOid), -30);

  struct Step {
    std::int32_t category;
    double cash;
  };
  // Moving the expense to the bank category gives the 30 back, from -30 to 0. Moving it to the
  // till category takes the 30 again.
  const Step steps[] = {{bankOid, 0}, {tillOid, -30}};
  for (const Step& s : steps) {
    sent.category = dbReference<ExpenseCategory>(static_cast<oid_t>(s.category));
    EXPECT_EQ(askForInt(updateRequest("Expense", oid, wire(sent))), STATUS_DONE);
    // Keeps the copy in step with the stored record, whose version went up with the update.
    sent.version++;
    EXPECT_EQ(cashOf(branchOid), s.cash);
  }
}

TEST_F(CashCommands, TheBranchFormNeverChangesTheBalance) {
  // The balance is written directly, as the form can't set it. The new name in the reply check
  // proves that the update was carried out and not just ignored.
  change<Branch>(branchOid, [](Branch& b) { b.cash = 75.5; });
  Branch sent;
  sent.name = "旺角店";
  sent.cash = 1e6;
  EXPECT_EQ(askForInt(updateRequest("Branch", branchOid, wire(sent))), STATUS_DONE);
  EXPECT_EQ(read<Branch>(branchOid, [](Branch& b) { return std::pair(std::string(b.name), b.cash); }),
            std::pair(std::string("旺角店"), 75.5));
}

TEST_F(CashCommands, ACashResetStoresTheCounterEntryAndLeavesExactlyZero) {
  struct Case {
    double balance;
    float amount;
  };
  // 0.1 has no exact float: -0.1f added to the double 0.1 leaves about -1.5e-9. The exact
  // comparison with 0.0 below therefore fails if the balance is merely reduced by the stored
  // amount.
  const Case cases[] = {{1234.5, -1234.5f}, {0.1, -0.1f}, {-20, 20}};
  for (const Case& c : cases) {
    change<Branch>(branchOid, [&](Branch& b) { b.cash = c.balance; });
    // A reset that succeeds answers with the object id of the new cash entry, not with a status.
    const std::int32_t oid = askForInt(updateRequest("CashReset", branchOid, ""));
    ASSERT_GT(oid, 0) << c.balance;
    EXPECT_EQ(read<Cash>(oid,
                         [](Cash& e) {
                           return std::string(e.description) + " " + std::to_string(e.amount) + " " +
                                  std::to_string(e.employee.getOid()) + " " + std::to_string(e.branch.getOid());
                         }),
              std::string("現金歸零 ") + std::to_string(c.amount) + " " + std::to_string(me) + " " +
                  std::to_string(branchOid));
    EXPECT_EQ(cashOf(branchOid), 0.0) << c.balance;
  }
  EXPECT_EQ(askForInt(updateRequest("CashReset", 99999, "")), STATUS_REFUSED);
}

}  // namespace
}  // namespace staff_testing
