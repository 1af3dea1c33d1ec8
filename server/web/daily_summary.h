#pragma once
// The daily summary: the orders of a time range (one branch or all)
// condensed into the figures a manager reads at the end of a day. One
// computation; the JSON service "simpleReport" and the page
// "simpleReportW" each write their rows from it.
//
//   DailySummary s = computeDailySummary(from, to, branch);   // reads only
//   if (!s.hasSales) ...                                       // no order in the range
//   SummaryTotals t = summaryTotals(s, SummaryTotals::positiveReceipts);
//
// The orders and the records after the range are walked with the reports'
// sliced read (server/reports/sliced_read.h): a long range lets the tills'
// writes through between two records.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datetime.h"

class SlicedRead;

struct DailySummary {
  bool hasSales = false;            // false: no order in the range, nothing else read
  std::int32_t orderCount = 0;      // every order, void and open ones included
  std::int32_t invoiceCount = 0;    // not void, invoice number above 0
  std::int32_t closedCount = 0;     // completed, void or not
  dbDateTime firstOrderTime;        // of the lowest and the highest order number
  dbDateTime lastOrderTime;

  struct Method {
    std::string name;
    double receipts = 0;  // rate x amount over the closed, not void orders' slots
  };
  std::vector<Method> methods;  // every payment method, in table order
  double otherPayments = 0;     // charged, stored value, coupons, points

  struct Category {
    std::string name;
    double sales = 0;  // lines and whole service fees of the closed orders
    std::int32_t orders = 0;
  };
  std::vector<Category> categories;  // every order category, in table order

  double quantityTotal = 0;  // items of the closed orders (products of a known category)
  double feeTotal = 0;       // service fees of the closed orders, each cut to a whole number
  double discountTotal = 0;  // quantity x (list price - price) where the list price is higher
  double openAmount = 0;     // orders neither void nor closed
  double voidAmount = 0;
  double taxTotal = 0;       // 5% tax in the lines of the invoiced orders, void ones excepted
  std::int32_t guestCount = 0;
  double expenseTotal = 0;
  double cashBalance = 0;    // in the drawer at the end of the range
  std::int32_t deletedLineCount = 0;  // lines deleted from the range's orders, void ones excepted
};

// `branch` is a Branch object id, 0 for every branch. The caller's worker
// transaction reads; the computation ends and takes holds itself.
DailySummary computeDailySummary(const dbDateTime& from, const dbDateTime& to, std::int32_t branch);
DailySummary computeDailySummary(SlicedRead& read, const dbDateTime& from, const dbDateTime& to, std::int32_t branch);

// The 5% tax contained in an amount that includes it: the amount less its
// net part rounded to a whole number (105 -> 5, 100 -> 5, 10.5 -> 0.5).
double includedTax(double amount);

// The figures both pages derive from the sums.
struct SummaryTotals {
  // Which payment methods get a row: the JSON service shows every method
  // whose receipts are not zero, the page only those above zero.
  enum MethodRows { nonZeroReceipts, positiveReceipts };
  std::vector<bool> methodShown;    // per method of the summary
  std::vector<double> methodAmount; // receipts rounded up, for the shown ones
  std::vector<double> categorySales;  // cut to whole numbers
  std::vector<bool> categoryShown;    // sales still above 0 after the cut
  double closedTotal = 0;  // other payments + the shown methods' rounded receipts
  double open = 0;         // whole-number parts
  double voidAmount = 0;
  double total = 0;        // open + closedTotal
};
SummaryTotals summaryTotals(const DailySummary& s, SummaryTotals::MethodRows rows);
