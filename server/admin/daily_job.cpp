/*
 * Works out when the daily run is due and does its work: new order number blocks, the cash reset,
 * the purge of old staff messages and the recount of purchase prices and units sold. Due moments
 * are kept in the settings rows, so a reset missed while the server was stopped is found by
 * comparing the stored moment with the clock. The statistics are first gathered into maps and then
 * stored, writing just the records whose values differ. No function here begins or commits a
 * transaction itself; that is left to the caller.
 */
#include "server/admin/daily_job.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/db_date_time.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "schema/server/service_tables.h"
#include "server/admin/data_patch_support.h"
#include "server/admin/server_state.h"

using data_patch::LiveRecords;

namespace {

constexpr std::int64_t secondsPerDay = 86400;

dbDateTime plusSeconds(dbDateTime t, std::int64_t seconds) { return dbDateTime::fromTime(std::int64_t(t.stamp) + seconds); }

dbDateTime dateOf(dbDateTime t) {
  return dbDateTime::fromDate(t.year(), t.month(), t.day());
}

// The cash reset moment of the month of `t`: day N at 23:50, or the
// month's last day when it has fewer days.
dbDateTime monthlyCashResetMoment(dbDateTime t, int day) {
  // Day 0 of the following month is the last day of this one: for April it gives 30, so a day of
  // 31 becomes 30 April 23:50. In December the month passed is 13, which fromDate has to carry
  // into the next year.
  const int last = dbDateTime::fromDate(t.year(), t.month() + 1, 0).day();
  return dbDateTime::fromDate(t.year(), t.month(), std::min(day, last), 23, 50);
}

}  // namespace

dbDateTime todayAt(const char* hoursMinutes, dbDateTime now) {
  dbDateTime t = dateOf(now);
  t.setTimeOfDay(hoursMinutes);
  return t;
}

// Just the hours and minutes of `time` count, not its date. At 22:00, a time of 23:30 gives today
// and 21:00 gives tomorrow. A moment equal to now also moves to tomorrow, so a run that starts
// exactly on time does not aim at itself again.
dbDateTime nextAtTimeOf(const dbDateTime& time, dbDateTime now) {
  dbDateTime t = todayAt(formatTimeHm(time).c_str(), now);
  if (now.stamp >= t.stamp) t = plusSeconds(t, secondsPerDay);
  return t;
}

// The result is in milliseconds. The extra second lets the timer fire after the moment and not
// just before it, when nextAtTimeOf would choose the same moment again. A moment 60 seconds ahead
// gives 61000; one already past gives 1000, so the interval is never zero or negative.
unsigned timerIntervalTo(dbDateTime moment, dbDateTime now) {
  const std::int64_t seconds = std::int64_t(moment.stamp) - now.stamp + 1;
  return static_cast<unsigned>(std::max<std::int64_t>(seconds, 1) * 1000);
}

dbDateTime firstDailyMoment(dbDateTime now) {
  // The later checks override the earlier ones: the coming midnight is the default, the end time
  // replaces it when order numbers are reset, and a backup server's update time wins over both.
  dbDateTime moment = plusSeconds(dateOf(now), secondsPerDay);
  {
    dbCursor<SystemOption> options;
    if (options.selectAll() != 0 && options.current()->resetInvoice)
      moment = nextAtTimeOf(options.current()->endTime, now);
  }
  dbCursor<ServerSetup> setups;
  if (setups.selectAll() != 0 && setups.current()->backupServer) moment = nextAtTimeOf(setups.current()->updateDate, now);
  return moment;
}

// ---- order numbers -------------------------------------------------------------------------

std::int32_t resetOrderNumber(std::int32_t soId, bool reset100) {
  // Moves to the start of the next block of 10000: 123456 becomes 130001, or 130100 with reset100.
  // The sum is made in 64 bits because near the top it no longer fits 32: 2147483647 would give
  // 2147490001, so the result is 1 or 100 instead.
  const std::int64_t next = std::int64_t(soId) - soId % 10000 + (reset100 ? 10100 : 10001);
  // The last block of the number range starts again from the first.
  if (next > std::numeric_limits<std::int32_t>::max()) return reset100 ? 100 : 1;
  return static_cast<std::int32_t>(next);
}

void resetOrderNumbersOfEveryBranch(bool reset100) {
  data_patch::changeEvery<Branch>([&](Branch& b) {
    b.soId = resetOrderNumber(b.soId, reset100);
    return true;
  });
}

std::optional<dbDateTime> runDailyOptionsWork(dbDateTime now) {
  std::optional<dbDateTime> aim;
  bool clearHeldOrders = false;
  {
    dbCursor<SystemOption> options(dbCursorForUpdate);
    if (options.selectAll() == 0) return aim;
    SystemOption& o = *options.current();
    if (o.resetInvoice) {
      aim = nextAtTimeOf(o.endTime, now);
      // Storing the coming moment marks the present one as handled. Otherwise
      // resetOrderNumbersIfDue would find an old date at its next call and move every branch on by
      // another block.
      o.resetDate = *aim;
      resetOrderNumbersOfEveryBranch(o.reset100);
    }
    o.takeawayCount = 500;
    clearHeldOrders = o.clearTO;
    options.update();
  }
  if (clearHeldOrders) {
    data_patch::removeEvery<TO>();
    data_patch::removeEvery<TItem>();
  }
  return aim;
}

void resetOrderNumbersIfDue() {
  const dbDateTime now = dbDateTime::current();
  dbCursor<SystemOption> options(dbCursorForUpdate);
  if (options.selectAll() == 0 || !options.current()->resetInvoice) return;
  SystemOption& o = *options.current();
  // A resetDate before 2001 was never set by a reset.
  const dbDateTime everSet = dbDateTime::fromDate(2001, 1, 1);
  // A stored moment already past was missed, for example when the server stopped before 23:30 and
  // started again at 08:00. The date is moved on below whether or not numbers were reset, so a
  // first call with no date set merely schedules.
  if (o.resetDate.isAfter(everSet) && o.resetDate.isBefore(now)) resetOrderNumbersOfEveryBranch(o.reset100);
  dbDateTime next = todayAt(formatTimeHm(o.endTime).c_str(), now);
  if (next.isBefore(now)) next = plusSeconds(next, secondsPerDay);
  o.resetDate = next;
  options.update();
}

// ---- cash ----------------------------------------------------------------------------------

void runCashResetIfDue() {
  dbCursor<SystemOption> options;
  if (options.selectAll() == 0) return;
  const bool on = options.current()->cashReset;
  const int day = options.current()->resetDay;
  dbCursor<ServerSetup> setups(dbCursorForUpdate);
  if (setups.selectAll() == 0) return;

  const dbDateTime now = dbDateTime::current();
  ServerSetup& s = *setups.current();
  const dbDateTime scheduled = s.cashResetDate;
  // The stored date is replaced at each check, even with the reset turned off, so the old value
  // has to be copied into `scheduled` first: `s` refers to the record itself.
  s.cashResetDate = todayAt("23:50", now);
  setups.update();
  if (!on || !scheduled.isBefore(now)) return;
  if (day > 0) {
    // Once a month: only the first check after the month's moment resets.
    // The moment of the month before counts too, for a server that was
    // stopped over it.
    const dbDateTime thisMonth = monthlyCashResetMoment(now, day);
    // Counting back from day 1 avoids dates that do not exist: a month before 31 March would be 31
    // February, which carries over into March again. In January the month passed is 0, meaning
    // December of the year before.
    const dbDateTime lastMonth = monthlyCashResetMoment(dbDateTime::fromDate(now.year(), now.month() - 1, 1), day);
    auto passedSinceLastCheck = [&](dbDateTime moment) {
      return scheduled.isAtOrBefore(moment) && moment.isBefore(now);
    };
    // With day 31, a stored date of 30 April 23:50 and a check on 2 May at 09:00, this month's
    // moment (31 May) is still ahead, but last month's (30 April 23:50) lies between the two, so
    // the reset goes on.
    if (!passedSinceLastCheck(thisMonth) && !passedSinceLastCheck(lastMonth)) return;
  }
  dbCursor<Employee> employees;
  if (employees.selectAll() == 0) return;  // nobody to book the entries on
  resetCashOfEveryBranch(theDatabase, employees.currentId());
}

// ---- staff messages ------------------------------------------------------------------------

void purgeOldStaffMessages(dbDateTime now) {
  std::int32_t days = 0;
  {
    dbCursor<ServerSetup> setups;
    if (setups.selectAll() == 0) return;
    days = setups.current()->remainDay;
  }
  // Zero or a negative number of days keeps all messages; the cutoff would otherwise be now or
  // later and take messages just sent.
  if (days <= 0) return;
  const dbDateTime cutoff = plusSeconds(now, -std::int64_t(days) * secondsPerDay);
  dbQuery older;
  older.assignSubexpression(dbDateTime::beforeCondition("transDate", cutoff));
  dbCursor<EmpMsg> messages(dbCursorForUpdate);
  if (messages.select(older) != 0) messages.removeAllSelected();
}

// ---- statistics ----------------------------------------------------------------------------

namespace {

// The lowest purchase price of each product over the goods received since
// the query's date, as the notes are visited: a line takes the product
// while it has no supplier or when its price is lower.
struct Lowest {
  oid_t supplier = 0;
  float cost = 0;
};

std::unordered_map<oid_t, Lowest> lowestPurchasePrices(dbQuery& recent, const LiveRecords& products) {
  std::unordered_map<oid_t, Lowest> lowest;
  LiveRecords lines = LiveRecords::of<PItem>();
  dbCursor<PO> notes;
  dbCursor<PItem> line;
  if (notes.select(recent) == 0) return lowest;
  do {
    const PO& note = *notes.current();
    for (std::size_t i = 0; i < note.pItems.length(); ++i) {
      // A note can still refer to a line, and a line to a product, that has been deleted, so each
      // id is looked up among the live records before it is used.
      if (!lines.contains(note.pItems[i].getOid())) continue;
      const PItem& l = *line.at(note.pItems[i]);
      const oid_t product = l.product.getOid();
      if (!products.contains(product)) continue;
      auto [at, added] = lowest.try_emplace(product);
      // For prices of 12, 9.5 and 9.5 from three suppliers, the second is kept: an equal price
      // does not replace an earlier one.
      if (added || at->second.supplier == 0 || at->second.cost > l.price) at->second = {note.supplier.getOid(), l.price};
    }
  } while (notes.next() != nullptr);
  return lowest;
}

void storeLowestPurchasePrices(const std::unordered_map<oid_t, Lowest>& lowest) {
  data_patch::changeEvery<Product>([&](Product& p, oid_t id) {
    auto found = lowest.find(id);
    // A product without a recent purchase loses its supplier but keeps its last known cost.
    const Lowest want = found != lowest.end() ? found->second : Lowest{0, p.lowestCost};
    if (p.lowestSupplier.getOid() == want.supplier && p.lowestCost == want.cost) return false;
    p.lowestSupplier = dbReference<Supplier>(want.supplier);
    p.lowestCost = want.cost;
    return true;
  });
}

// Units sold per stock line (BranchInfo object id) over the orders since the
// query's date: each line counts on its product's first stock line of the
// order's branch.
std::unordered_map<oid_t, std::int64_t> unitsSold(dbQuery& recent, const LiveRecords& products) {
  std::unordered_map<oid_t, std::int64_t> sold;
  LiveRecords lines = LiveRecords::of<SItem>();
  LiveRecords stockLines = LiveRecords::of<BranchInfo>();
  // Each product's stock lines as (branch, stock line), read once.
  std::unordered_map<oid_t, std::vector<std::pair<oid_t, oid_t>>> branchLines;
  dbCursor<SO> orders;
  dbCursor<SItem> line;
  dbCursor<Product> product;
  dbCursor<BranchInfo> stockLine;
  if (orders.select(recent) == 0) return sold;
  do {
    const SO& order = *orders.current();
    const oid_t branch = order.branch.getOid();
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      if (!lines.contains(order.items[i].getOid())) continue;
      const SItem& l = *line.at(order.items[i]);
      const oid_t p = l.product.getOid();
      if (!products.contains(p)) continue;
      // The stock lines are read when a product is first met; later order lines for it use the
      // stored list. An empty list is remembered too, and such lines count nowhere.
      auto [known, added] = branchLines.try_emplace(p);
      if (added) {
        const Product& rec = *product.at(l.product);
        for (std::size_t k = 0; k < rec.branchInfos.length(); ++k) {
          const oid_t id = rec.branchInfos[k].getOid();
          if (stockLines.contains(id)) known->second.emplace_back(stockLine.at(rec.branchInfos[k])->branch.getOid(), id);
        }
      }
      for (const auto& [lineBranch, id] : known->second) {
        if (lineBranch != branch) continue;
        sold[id] += l.quantity;
        // Stopping at the first match keeps the units from being counted twice when a product
        // lists two stock lines for one branch.
        break;
      }
    }
  } while (orders.next() != nullptr);
  return sold;
}

// Totals are summed in 64 bits but stored in 32, so 3000000000 becomes 2147483647 and does not
// wrap to a negative count.
std::int32_t clampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void storeUnitsSold(const std::unordered_map<oid_t, std::int64_t>& sold) {
  // The lines that hold a count now, then the ones that get one.
  std::vector<oid_t> done;
  {
    dbCursor<BranchInfo> stockLines(dbCursorForUpdate);
    if (stockLines.selectWhere("monthSale<>0") != 0) {
      do {
        auto found = sold.find(stockLines.currentId());
        const std::int32_t want = found != sold.end() ? clampToInt32(found->second) : 0;
        if (found != sold.end()) done.push_back(stockLines.currentId());
        // Here continue goes to the loop's condition, so the cursor still advances. The id was
        // noted before this test, so an unchanged line also counts as done.
        if (stockLines.current()->monthSale == want) continue;
        stockLines.current()->monthSale = want;
        stockLines.update();
      } while (stockLines.next() != nullptr);
    }
  }
  std::sort(done.begin(), done.end());
  dbCursor<BranchInfo> stockLine(dbCursorForUpdate);
  for (const auto& [id, units] : sold) {
    const std::int32_t want = clampToInt32(units);
    // Lines that are not in `done` held 0 before, so a count of 0 needs no write. The binary
    // search relies on the sort above.
    if (want == 0 || std::binary_search(done.begin(), done.end(), id)) continue;
    stockLine.at(dbReference<BranchInfo>(id))->monthSale = want;
    stockLine.update();
  }
}

}  // namespace

void runDailyStatistics() {
  const dbDateTime now = dbDateTime::current();
  // One condition for both passes; its date moves from 90 to 30 days back.
  dbDateTime since = plusSeconds(now, -90 * secondsPerDay);
  dbQuery recent;
  recent.assignSubexpression(dbDateTime::afterCondition("transDate", since)).add(" and cancel=false");

  const LiveRecords products = LiveRecords::of<Product>();
  storeLowestPurchasePrices(lowestPurchasePrices(recent, products));

  // Changing this variable is enough to move the condition inside `recent`, which is not built
  // again. The variable must therefore outlive both passes, and the purchase pass has to be
  // finished before this point.
  since = plusSeconds(now, -30 * secondsPerDay);
  storeUnitsSold(unitsSold(recent, products));

  removeOldSendOutStat();
  dbCursor<DeskTicket> tickets(dbCursorForUpdate);
  if (tickets.selectWhere("so=null") != 0) tickets.removeAllSelected();
}
