#pragma once
// Kept totals of the sales orders by quarter hour, so that the orders
// browser's count and summary of a busy day read a hundred rows instead of
// every order of the day and every line of them.
//
// SOShare holds each order's share as last added (its quarter hour, its
// cancel flag, the quantity and amount of its lines and payments);
// SOSlotTotal holds per quarter hour and cancel flag the number of orders
// and the sums of their shares. Quarter hours of the stamp keep every
// time zone's whole days whole (every offset in use is a multiple of 15
// minutes).
//
// Both are kept by the order table itself (its engine keeper, on every
// insert, removal and update of an order, in the same transaction): an
// order's share is computed again from its stored lines each time the order
// is written, so lines replaced or added before the order is written back
// (as every path that changes a stored order's lines does) are counted. A
// file last written by a build that kept no totals, or whose lines changed
// without their order, is brought in line when the server starts
// (refreshSalesOrderTotals).
#include <cstdint>

#include "engine/format.h"
#include "schema/fields.h"

struct SO;

// A sum of many amounts kept as two doubles (the sum and what rounding left
// out of it): adding an order and taking it away again, or adding the same
// amounts in another order, leaves the total as exact as one double holds.
struct ExactSum {
  double high = 0;
  double low = 0;

  void add(double x) {
    const double s = high + x;
    const double b = s - high;
    const double error = (high - (s - b)) + (x - b);
    high = s;
    low += error;
    normalize();
  }
  void add(const ExactSum& o) {
    add(o.high);
    add(o.low);
  }
  double value() const { return high + low; }

 private:
  void normalize() {
    const double s = high + low;
    low = low - (s - high);
    high = s;
  }
};

// The amount an order adds to the browser's summary: its lines' quantity
// times price (summed in line order) and what it takes in besides.
inline double salesOrderAmount(double lineAmount, float pay, float totalFee, float couponBuy) {
  return lineAmount + pay + totalFee + couponBuy;
}

constexpr std::int32_t salesSlotSeconds = 900;

// The quarter hour a stamp lies in (floor, also before 1970).
inline std::int32_t salesSlotOf(std::int32_t stamp) {
  return stamp >= 0 ? stamp / salesSlotSeconds : -((-static_cast<std::int64_t>(stamp) + salesSlotSeconds - 1) / salesSlotSeconds);
}

struct SOShare {
  std::int32_t sale = 0;  // the order's object id (hashed)
  std::int32_t slot = 0;
  bool cancel = false;
  double quantity = 0;
  double amount = 0;

  static dbTableDescriptor dbDescriptor;
};

struct SOSlotTotal {
  std::int32_t slot = 0;  // ordered index
  bool cancel = false;
  std::int32_t orders = 0;
  double quantity = 0;
  double amount = 0;  // ExactSum: high
  double amountLow = 0;

  static dbTableDescriptor dbDescriptor;
};

// Which orders a total counts.
enum class CancelledOrders : std::uint8_t { counted, left_out, only };

struct SalesTotals {
  std::int32_t orders = 0;
  double quantity = 0;
  ExactSum amount;
};

// Adds the kept totals of the quarter hours [firstSlot, lastSlot] to
// `totals`. False (nothing added) when the kept rows cannot be trusted: they
// do not cover as many orders as the order table holds (a file written by
// a build that kept none, not yet brought in line).
bool addKeptSalesTotals(std::int32_t firstSlot, std::int32_t lastSlot, CancelledOrders which, SalesTotals& totals);

// The keeper of the order table (record: the SO, null when removed; id 0:
// every order removed).
void keepSalesOrderTotals(oid_t order, const void* record);

// Rewrites the kept rows when they differ from the orders (see above), in
// the calling thread's transaction (not committed). Answers the number of
// orders whose share was rewritten, 0 when every row was in line.
int refreshSalesOrderTotals();
