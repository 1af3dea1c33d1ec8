// B_TURNOVER, TURNOVER: the figures of a business summary (profit and
// loss) of a period, for one branch or for every branch side by side. The
// screens work out the derived lines (gross profit, profit or loss, the
// totals column) themselves; the server sends the sums.
//
// Requests: B_TURNOVER [int32 branch][int32 from][int32 to]; TURNOVER
// [int32 from][int32 to] (stamps, both included).
//
// The period's orders, goods-received notes and adjustments that were not
// cancelled, its expenses and advanced expenses; the unpaid goods received
// (notes not cancelled whose pay date is unset, stamp 0, or later than now,
// whatever their date) and the stock value (positive stock lines x the
// product's average cost) are taken as of now. A record counts for the
// branch it names; one naming no Branch record counts nowhere.
//
// Both replies come from one computation: B_TURNOVER narrows every
// selection to its branch, so the two agree on the same records (the
// expenses travel as a whole number in B_TURNOVER's reply, rounded once
// from the full sum).
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "schema/cash.h"
#include "schema/goods_received.h"
#include "schema/stock.h"
#include "server/reports/report_builders.h"
#include "server/reports/report_runs.h"
#include "server/reports/stock_kit.h"

namespace {

enum Figure : std::size_t {
  sales,
  serviceFees,
  costOfSales,
  returnsAmount,  // always 0
  returnsCost,    // always 0
  expenses,
  advancedExpenses,
  goodsReceived,
  adjustments,
  unpaidGoods,
  stockValue,
  figureCount
};
using Figures = std::array<double, figureCount>;

// The figures of every branch of the list, in its slots. With `only`, the
// selections hold that branch's records alone (the others' slots stay 0).
class Summary {
 public:
  Summary(Report& report, const ListedRecords& branches, std::optional<std::int32_t> only)
      : report_(report), branches_(branches), only_(only.value_or(0)), narrowed_(only.has_value()),
        figures_(branches.size(), Figures{}) {}

  std::vector<Figures> compute(const dbDateTime& from, const dbDateTime& to) {
    SlicedRead& read = report_.read();
    // Records without a date index are few (expenses) or have no period
    // (unpaid notes): each is one selection in the current hold.
    dbQuery expenseQuery, advancedQuery, unpaidQuery;
    expenseQuery.appendSubexpression(dbDateTime::betweenCondition("transDate", from, to));
    narrow(expenseQuery);
    advancedQuery.appendSubexpression(dbDateTime::betweenCondition("transDate", from, to));
    narrow(advancedQuery);
    const dbDateTime now = dbDateTime::current();
    unpaidQuery.add("cancel=false and (payDate.stamp=0 or ");
    unpaidQuery.appendSubexpression(dbDateTime::afterCondition("payDate", now));
    unpaidQuery.add(")");
    narrow(unpaidQuery);
    const std::vector<oid_t> expenseIds = read.fix<Expense>(expenseQuery);
    const std::vector<oid_t> advancedIds = read.fix<AExpense>(advancedQuery);
    const std::vector<oid_t> unpaidIds = read.fix<PO>(unpaidQuery);

    dbQuery orders, notes, stock;
    for (dbQuery* q : {&orders, &notes, &stock}) {
      q->appendSubexpression(read.inPiece("transDate"));
      q->add(" and cancel=false");
      narrow(*q);
    }
    auto period = read.fixPeriod(from, to, {{SO::dbDescriptor, orders}, {PO::dbDescriptor, notes},
                                            {Stock::dbDescriptor, stock}});

    // The orders' and lines' few figures, read where they lie.
    SoldLineFields sold;
    const FixedField<SO, float> totalFee(&SO::totalFee);
    sold.alsoRead(totalFee);
    sold.walk(read, period[0], [&](oid_t branch, std::span<const SoldLineFigures> lines, const char* order) {
      Figures* f = slot(dbReference<Branch>(branch));
      if (f == nullptr) return;
      for (const SoldLineFigures& line : lines) {
        (*f)[sales] += static_cast<double>(line.quantity) * line.price;
        (*f)[costOfSales] += line.quantity * line.cost;
      }
      (*f)[serviceFees] += totalFee(order);
    });
    read.walk<Expense>(expenseIds, [&](Expense& e) { add(e.branch, expenses, e.amount); });
    read.walk<AExpense>(advancedIds, [&](AExpense& e) { add(e.branch, advancedExpenses, e.amount); });
    LinesOf<PItem> received;
    auto addNote = [&](Figure figure) {
      return [&, figure](PO& note) {
        Figures* f = slot(note.branch);
        if (f == nullptr) return;
        received.each(note.pItems, [&](const PItem& line) {
          (*f)[figure] += static_cast<double>(line.quantity) * line.price;
        });
      };
    };
    read.walk<PO>(period[1], addNote(goodsReceived));
    read.walk<Stock>(period[2], [&](Stock& s) { add(s.branch, adjustments, s.quantity * s.cost); });
    read.walk<PO>(unpaidIds, addNote(unpaidGoods));

    // The stock value: one pass over the products and their stock lines,
    // each read for the two or three numbers it gives, in runs on the
    // report threads (a million and a half lines of a big chain, a fifth of
    // a second on one thread whatever the period). Each run keeps its
    // lines' values in order and the report's thread adds them up in the
    // products' order, so every sum is added as a walk on one thread adds
    // it and the reply does not move.
    const FixedField<Product, double> averageCost(&Product::averageCost);
    const RefArrayField<Product, BranchInfo> stockLinesOf(&Product::branchInfos);
    const StockLineFields stockLines;
    const std::vector<oid_t> products = read.fixAll<Product>();
    constexpr std::size_t productsPerRun = 1024;
    struct Worth {
      std::uint32_t slot;
      double value;
    };
    std::vector<std::vector<Worth>> runWorth(reportRunCount(read, products.size(), productsPerRun));
    inReportRuns(read, products.size(), productsPerRun, [&](const ReportRun& run) {
      std::vector<Worth>& worth = runWorth[run.index];
      const auto walk = [&](const char* product, oid_t, std::size_t k) {
        stockLines.prefetchAhead(read, products, k, run.end);
        const double cost = averageCost(product);
        if (cost == 0) return;  // its lines are worth nothing: not read
        stockLines.each(stockLinesOf.of(product), [&](const StockLineFigures& line) {
          if (line.quantity <= 0) return;
          const std::optional<std::size_t> s = slotIndex(dbReference<Branch>(line.branch));
          if (s) worth.push_back(Worth{static_cast<std::uint32_t>(*s), line.quantity * cost});
        });
      };
      walkStoredRun<Product>(read, products, run.begin, run.end, run.shared, walk);
    });
    for (const std::vector<Worth>& worth : runWorth) {
      for (const Worth& w : worth) figures_[w.slot][stockValue] += w.value;
    }
    return std::move(figures_);
  }

 private:
  void narrow(dbQuery& query) {
    if (narrowed_) query.add(" and branch=").bind(only_);
  }
  // The branch's slot, none for a branch not listed or (narrowed) not
  // the one asked for. (Read on the report threads too: it changes nothing.)
  std::optional<std::size_t> slotIndex(const dbReference<Branch>& branch) const {
    if (narrowed_ && branch.getOid() != static_cast<oid_t>(only_)) return std::nullopt;
    const int s = branches_.slotOf(branch.getOid());
    if (s < 0) return std::nullopt;
    return static_cast<std::size_t>(s);
  }
  Figures* slot(const dbReference<Branch>& branch) {
    const std::optional<std::size_t> s = slotIndex(branch);
    return s ? &figures_[*s] : nullptr;
  }
  void add(const dbReference<Branch>& branch, Figure figure, double value) {
    if (Figures* f = slot(branch)) (*f)[figure] += value;
  }

  Report& report_;
  const ListedRecords& branches_;
  std::int32_t only_;  // bound by the queries
  bool narrowed_;
  std::vector<Figures> figures_;
};

// The expenses as a whole number: the full sum rounded once (21.8 is 22).
std::int32_t wholeExpenses(double sum) {
  const double r = std::round(sum);
  if (!(r > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

void branchTurnoverReport(Report& report) {
  const BranchPeriod p = readBranchPeriod(report);
  const ListedRecords branches = ListedRecords::of<Branch>();
  const int slot = branches.slotOf(static_cast<oid_t>(p.branch));
  Figures f{};
  if (slot >= 0) f = Summary(report, branches, p.branch).compute(p.from, p.to)[static_cast<std::size_t>(slot)];
  WWWconnection& con = report.con();
  for (Figure figure : {sales, serviceFees}) putValue(con, f[figure]);
  putValue(con, report.cost(f[costOfSales]));
  putValue(con, wholeExpenses(f[expenses]));
  putValue(con, f[advancedExpenses]);
  // What the goods cost: received, corrected, owed and in stock.
  for (Figure figure : {goodsReceived, adjustments, unpaidGoods, stockValue}) putValue(con, report.cost(f[figure]));
}

void turnoverReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  const ListedRecords branches = ListedRecords::of<Branch>();
  WWWconnection& con = report.con();
  putValue(con, static_cast<std::int32_t>(branches.size()));
  if (branches.size() == 0) return;
  for (std::size_t b = 0; b < branches.size(); b++) putText(con, branches.name(b));
  for (const Figures& f : Summary(report, branches, std::nullopt).compute(from, to)) {
    for (double v : f) putValue(con, v);
  }
}
