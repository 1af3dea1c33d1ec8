// The pieces every report is made of, on their own: the sorted object-id
// index, the accumulated rows, the invoice number cell and the table of
// codes against the table of rights.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/amount_format.h"
#include "schema/amounts.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "link/message/www_connection.h"
#include "server/protocol/lists/cells.h"
#include "server/protocol/rights.h"
#include "server/reports/report.h"
#include "server/reports/report_table.h"

namespace {

TEST(SortedOidIndex, FindsEachSlotAndNothingBesides) {
  SortedOidIndex index;
  const std::vector<oid_t> ids = {17, 5, 42, 8, 3, 30};  // sorted: 3 5 8 17 30 42
  ASSERT_TRUE(index.buildSortedOidIndex(ids));
  ASSERT_EQ(index.size(), ids.size());
  struct Case {
    oid_t oid;
    int slot;
  };
  for (const Case& c : std::vector<Case>{{3, 0},     // the first id
                                         {42, 5},    // the last
                                         {8, 2},     {17, 3},
                                         {1, -1},    // below all
                                         {99, -1},   // above all
                                         {6, -1},    // between neighbours
                                         {31, -1},
                                         {0, -1}}) {
    SCOPED_TRACE(c.oid);
    EXPECT_EQ(index.findOidIndex(c.oid), c.slot);
  }
  for (std::size_t i = 0; i < index.size(); i++) EXPECT_EQ(index.findOidIndex(index.at(i)), static_cast<int>(i));
}

TEST(SortedOidIndex, AnEmptySelectionLeavesNoIndexAndOneIdIsSlotZero) {
  SortedOidIndex index;
  ASSERT_TRUE(index.buildSortedOidIndex(std::vector<oid_t>{7, 9}));
  EXPECT_FALSE(index.buildSortedOidIndex(std::vector<oid_t>{}));
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.findOidIndex(7), -1);
  ASSERT_TRUE(index.buildSortedOidIndex(std::vector<oid_t>{11}));
  EXPECT_EQ(index.findOidIndex(11), 0);
  EXPECT_EQ(index.findOidIndex(10), -1);
  EXPECT_EQ(index.findOidIndex(12), -1);
}

struct Sums {
  double amount = 0;
  std::int32_t quantity = 0;
};

TEST(KeyedRows, RowsKeepTheOrderKeysWereFirstMetAndSumPerKey) {
  // Keys met in a scrambled order, each several times, more keys than the
  // first few growths of any table.
  KeyedRows<std::int32_t, Sums> rows;
  std::vector<std::int32_t> firstSeen;
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 40; i++) {
      const std::int32_t key = (i * 37) % 41 + 1000;
      if (round == 0) firstSeen.push_back(key);
      Sums& s = rows[key];
      s.amount += 2.5;
      s.quantity += 1;
    }
  }
  ASSERT_EQ(rows.size(), firstSeen.size());
  std::size_t i = 0;
  for (const auto& [key, sums] : rows) {
    EXPECT_EQ(key, firstSeen[i++]);
    EXPECT_EQ(sums.quantity, 3);
    EXPECT_DOUBLE_EQ(sums.amount, 7.5);
  }
}

TEST(KeyedRows, PairKeysAndKeysWithAToleratedPart) {
  KeyedRows<std::pair<std::int32_t, std::int32_t>, Sums> options;
  options[{1, 2}].quantity += 1;
  options[{2, 1}].quantity += 1;
  options[{1, 2}].quantity += 1;
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options.at(0).row.quantity, 2);

  // A product and its unit price: prices within the amount tolerance are one
  // row, others a row of their own, in the order first met.
  struct Priced {
    float price = 0;
    std::int32_t quantity = 0;
  };
  KeyedRows<std::int32_t, Priced> priced;
  auto add = [&](std::int32_t product, float price) {
    Priced& p = priced.find(product, [&](const Priced& r) { return amountsEqual(r.price, price); });
    p.price = price;
    p.quantity += 1;
  };
  add(7, 10.0f);
  add(7, 12.0f);
  add(8, 10.0f);
  add(7, 10.0f);
  add(7, 12.0f);
  ASSERT_EQ(priced.size(), 3u);
  EXPECT_EQ(priced.at(0).key, 7);
  EXPECT_EQ(priced.at(0).row.quantity, 2);
  EXPECT_FLOAT_EQ(priced.at(1).row.price, 12.0f);
  EXPECT_EQ(priced.at(1).row.quantity, 2);
  EXPECT_EQ(priced.at(2).key, 8);
}

TEST(ReportCells, InvoiceNumbers) {
  struct Case {
    const char* track;
    std::int32_t count;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{"AB", 0, ""},
                                         {"AB", 1234, "AB00001234"},
                                         {"AB", -1234, "-AB00001234"},  // a voided invoice
                                         {"AB", 123456789, "AB123456789"},
                                         {"", 5, "00000005"},
                                         {"XY", INT_MIN, "-XY2147483648"}}) {
    SCOPED_TRACE(c.count);
    WWWconnection con;
    putInvoiceNumber(con, c.track, c.count);
    EXPECT_EQ(std::string(con.sendBuffer.get(), con.sendLength), c.text + '\0');
  }
}

// A text cell is the text and a zero whatever its length (short ones go in
// one append, long ones in two), and a number's cell is its decimal text,
// written straight or apart.
TEST(ReportCells, TextsAndNumbersAreTheirPlainBytes) {
  WWWconnection all;
  std::string expected;
  for (const std::size_t length : {0, 1, 2, 126, 127, 128, 129, 4000}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; i++) text[i] = static_cast<char>('a' + i % 26);
    WWWconnection one;
    putText(one, text);
    EXPECT_EQ(std::string(one.sendBuffer.get(), one.sendLength), text + '\0');
    putText(all, text);
    expected += text + '\0';
  }
  RowCells cells;
  std::string apart;
  for (const std::int64_t n : {0LL, 7LL, -7LL, 10LL, 2147483647LL, -2147483648LL, 1234567890123LL,
                               static_cast<long long>(INT64_MAX), static_cast<long long>(INT64_MIN)}) {
    SCOPED_TRACE(n);
    WWWconnection number, oid;
    putNumberText(number, n);
    putOidText(oid, n);
    EXPECT_EQ(std::string(number.sendBuffer.get(), number.sendLength), std::to_string(n) + '\0');
    EXPECT_EQ(std::string(oid.sendBuffer.get(), oid.sendLength), std::to_string(n) + '\0');
    putNumberText(all, n);
    expected += std::to_string(n) + '\0';
    cells.oidText(n);
    apart += std::to_string(n) + '\0';
  }
  EXPECT_EQ(std::string(all.sendBuffer.get(), all.sendLength), expected);
  WWWconnection rows;
  cells.moveTo(rows);
  EXPECT_EQ(std::string(rows.sendBuffer.get(), rows.sendLength), apart);
}

// A count's compact cell is the compact amount of the same number, made
// apart or straight into the reply; rows made apart are the same bytes.
TEST(ReportCells, ACountIsItsCompactAmount) {
  const std::int64_t counts[] = {0,       1,         -1,         9,           10,          99,         100,
                                 999,     1000,      -1000,      12345,       -999999,     1000000,    2147483647,
                                 -2147483648LL, 99999999999999LL, 100000000000000LL, 100000000000001LL,
                                 -100000000000000LL, -100000000000001LL, INT64_MAX, INT64_MIN + 1};
  WWWconnection expected, direct, apart;
  RowCells cells;
  for (const std::int64_t n : counts) {
    SCOPED_TRACE(n);
    WWWconnection one, amount;
    putCompactCount(one, n);
    putCompactAmount(amount, static_cast<double>(n));
    EXPECT_EQ(std::string(one.sendBuffer.get(), one.sendLength), std::string(amount.sendBuffer.get(), amount.sendLength));
    putCompactAmount(expected, static_cast<double>(n));
    putText(expected, "是");
    putOidText(expected, n);
    putCompactAmount(expected, static_cast<double>(n) / 8);
    putFullAmount(expected, static_cast<double>(n) / 7);
    cells.compactCount(n);
    cells.text("是");
    cells.oidText(n);
    cells.compactAmount(static_cast<double>(n) / 8);
    cells.fullAmount(static_cast<double>(n) / 7);
    // The amount cells are formatAmount's texts.
    for (const bool compact : {false, true}) {
      WWWconnection cell;
      const double x = static_cast<double>(n) / 7;
      if (compact) {
        putCompactAmount(cell, x);
      } else {
        putFullAmount(cell, x);
      }
      EXPECT_EQ(std::string(cell.sendBuffer.get(), cell.sendLength), formatAmount(x, compact) + '\0');
    }
  }
  cells.moveTo(apart);
  EXPECT_EQ(std::string(apart.sendBuffer.get(), apart.sendLength),
            std::string(expected.sendBuffer.get(), expected.sendLength));
  cells.moveTo(apart);  // nothing left to move
  EXPECT_EQ(apart.sendLength, expected.sendLength);
}

TEST(ReportTable, EveryCodeOnceAndEveryBuiltReportHasItsRight) {
  std::vector<std::string> seen;
  for (const ReportEntry& e : reportTable()) {
    SCOPED_TRACE(e.code);
    for (const std::string& s : seen) EXPECT_NE(s, e.code);
    seen.push_back(e.code);
    EXPECT_EQ(findReport(e.code), &e);
    if (e.build == nullptr) continue;
    const RightRule* rule = findRightRule(REPORT, e.code);
    ASSERT_NE(rule, nullptr) << "a built report names its right in its definition";
    EXPECT_EQ(rule->refusal, Refusal::emptyText);
    EXPECT_FALSE(mayRun(Employee{}, REPORT, e.code)) << "an employee without rights";
  }
  // The table is the one definition's codes, each once.
  EXPECT_EQ(seen.size(), std::size(reportCodeDefinitions));
  for (const ReportCodeDefinition& d : reportCodeDefinitions) EXPECT_NE(findReport(d.code), nullptr) << d.code;
  EXPECT_EQ(findReport("b_cash"), nullptr);
  EXPECT_EQ(findReport("B_CASH "), nullptr);
}

}  // namespace
