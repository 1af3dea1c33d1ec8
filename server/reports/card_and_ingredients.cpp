// Two reports of the branch screen over a branch's orders not cancelled in
// a period: Octopus (the orders that touched the stored-value card: paid
// with it, or selling a top-up) and B_SO_BOM (how much of each ingredient
// the sales used up through the products' bills of materials).
//
// Requests of both: [int32 branch][int32 from][int32 to].
//
// Octopus reply: per order, oldest first, five texts (date and time, the
// order's number, its remark, "付款" or "增值", the amount received with
// its first payment, negated for a top-up), then one empty text. An order
// paid with a method marked as the card is a payment, listed once even when
// it also sells a top-up; otherwise an order whose first line sells a
// product named "八達通增值服務..." is a top-up.
//
// B_SO_BOM reply: per ingredient in the order first met, five texts (oid,
// category name, name, barcode, quantity used), then one empty text. A line
// of n units of a product whose bill of materials uses m of an ingredient
// uses n x m of it; an ingredient's own bill of materials is not broken down.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "common/db_date_time.h"
#include "schema/product.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {

std::vector<oid_t> branchSales(Report& report, BranchPeriod& p, bool oldestFirst) {
  return report.read().fixPeriod<SO>("transDate", p.from, p.to, [&](dbQuery& q) {
    q.add(" and cancel=false and branch=").bind(p.branch);
    if (oldestFirst) dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

// The name the tills give the product that tops a card up.
constexpr std::string_view topUpName = "八達通增值服務";

}  // namespace

void storedValueCardReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  const std::vector<oid_t> orders = branchSales(report, p, true);
  WWWconnection& con = report.con();
  // A method that no longer exists is no card.
  ReferencedValues<PaymentMethod, bool> cardMethods;
  HeldRecords<SItem> lines;
  Names<Product> products;
  walkFixed<SO>(report.read(), orders, [&](SO& order) {
    const bool* card = cardMethods.get(order.payment, [](PaymentMethod& m) { return m.octopus; });
    bool topUp = false;
    if (card == nullptr || !*card) {
      if (order.items.length() == 0) return;
      const SItem* first = lines.at(order.items[0]);
      if (first == nullptr) dbThrowInternalError();
      topUp = std::string_view(products.of(first->product)).starts_with(topUpName);
      if (!topUp) return;
    }
    putText(con, formatDateSlashed(order.transDate) + " " + formatTimeHm(order.transDate));
    putNumberText(con, order.id);
    putText(con, order.remark);
    putText(con, topUp ? "增值" : "付款");
    putCompactAmount(con, topUp ? -static_cast<double>(order.receive1) : order.receive1);
  });
  report.endList();
}

void ingredientUsageReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  const std::vector<oid_t> orders = branchSales(report, p, false);
  // Each sold product's bill of materials, read once: (ingredient, units
  // of it in one unit of the product).
  using Materials = std::vector<std::pair<oid_t, std::int32_t>>;
  ReferencedValues<Product, Materials> billsOfMaterials;
  LinesOf<ProductDeduce> deduces;
  OrderLines lines;
  // Whole units in a double: a 4-byte real would drop units once a busy
  // branch's sum of a gram-counted ingredient passes 16 million.
  KeyedRows<oid_t, double> used;
  walkFixed<SO>(report.read(), orders, [&](SO& order) {
    lines.each(order, [&](const SItem& line) {
      const Materials* materials = billsOfMaterials.get(line.product, [&](Product& product) {
        Materials m;
        deduces.each(product.deduces, [&](const ProductDeduce& d) { m.emplace_back(d.product.getOid(), d.quantity); });
        return m;
      });
      if (materials == nullptr) dbThrowInternalError();  // the rules keep a line's product
      for (const auto& [ingredient, units] : *materials)
        used[ingredient] += static_cast<double>(static_cast<std::int64_t>(line.quantity) * units);
    });
  });
  WWWconnection& con = report.con();
  SoldProducts ingredients;
  for (const auto& [oid, quantity] : used) {
    report.read().step();  // an ingredient is read on its own
    const SoldProduct& ingredient = ingredients.of(dbReference<Product>(oid));
    putOidText(con, oid);
    putText(con, ingredients.categoryName(ingredient));
    putText(con, ingredients.texts(ingredient).name);
    putText(con, ingredients.texts(ingredient).barcode);
    putCompactAmount(con, quantity);
  }
  report.endList();
}
