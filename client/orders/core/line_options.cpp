// A line's options: the choices of its product category, and the price
// effect of each choice on the line.
#include <set>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

namespace orders {

// Asks the server in turn for each option on the line, the product and its category, all on the
// one session link. Each reply has to be read in wire order before the next request goes out. A
// broken link, an unreadable product or an unreadable category gives no value, which differs from
// the empty list of a category without options.
std::optional<std::vector<std::string>> OrderCore::optionCells(int i) {
  if (i < 0 || i >= static_cast<int>(order.lines.size()) || order.lines[i].product == 0) return std::nullopt;
  const OrderLine& l = order.lines[i];
  WWWconnection& con = session_.link();
  try {
    // The groups already chosen on the line exclude their other options.
    std::set<int> chosenGroups;
    for (std::int32_t id : optionIdsOf(l.optionIds)) {
      putString(con, "ProductCategoryOption");
      putValue<std::int32_t>(con, id);
      // An option that cannot be read is passed over, so it excludes no group.
      if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) continue;
      ProductCategoryOption o;
      readRecord(o, con);
      if (o.category != 0) chosenGroups.insert(o.category);
    }
    putString(con, "Product");
    putValue<std::int32_t>(con, l.product);
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    Product p;
    readRecord(p, con);
    const std::int32_t category = static_cast<std::int32_t>(p.category.getOid());
    putString(con, "ProductCategory");
    putValue<std::int32_t>(con, category);
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    ProductCategory c;
    readRecord(c, con);
    const std::int32_t n = getValue<std::int32_t>(con);
    std::vector<std::string> cells{"0;清除選項"};
    for (std::int32_t k = 0; k < n; ++k) {
      const std::string name = getString(con);
      const std::int32_t wide = getValue<std::int32_t>(con);
      // These bytes are unused but must be consumed, because the price, id and group follow them
      // in the same reply.
      for (std::int32_t b = 0; b < wide; ++b) getValue<std::int8_t>(con);
      const Money price = fromWire(getValue<float>(con));
      const std::int32_t oid = getValue<std::int32_t>(con);
      const std::int8_t group = getValue<std::int8_t>(con);
      getValue<std::int8_t>(con);
      // Group 0 excludes nothing. With an option of group 2 chosen, every row of group 2 is left
      // out, the chosen one included.
      if (group != 0 && chosenGroups.count(group) != 0) continue;
      cells.push_back(std::to_string(oid) + ";" + formatNumber(price, -1) + "@" + name);
    }
    // Tests the server's count, not the cells kept: when all options were filtered out, the
    // clearing cell still stands alone.
    if (n == 0) cells.clear();
    return cells;
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

// Splits the cell at the first ";" and then at the first "@", so a name may itself contain either.
// A malformed cell returns before anything on the line changes.
void OrderCore::chooseOption(int i, const std::string& cell) {
  if (i < 0 || i >= static_cast<int>(order.lines.size()) || cell.empty()) return;
  OrderLine& l = order.lines[i];
  const std::size_t semi = cell.find(';');
  if (semi == std::string::npos) return;
  const std::string id = cell.substr(0, semi), rest = cell.substr(semi + 1);
  if (id == "0") {
    l.optionNames.clear();
    l.optionIds.clear();
    if (!settings_.face.optionClearAsksPrice) {
      l.price = l.listPrice;
      computeTotals();
      return;
    }
    // Set before the request so that the line has a price even when the server gives none.
    l.price = l.listPrice = l.actualPrice;
    if (l.package == 0) {
      // The branch's price of today, when it has one.
      WWWconnection& con = session_.link();
      putString(con, "ProductPrice");
      putValue<std::int32_t>(con, l.product);
      putValue<std::int32_t>(con, order.branch);
      if (exchange(con, SELECT)) {
        try {
          const std::string text = getString(con);
          // The text is parsed before any assignment, so a bad text leaves all three prices as
          // they were.
          if (!text.empty()) l.price = l.actualPrice = l.listPrice = Money::parse(text);
        } catch (const LinkError&) {
        } catch (const MoneyTextError&) {
        }
      }
    }
    computeTotals();
    return;
  }
  const std::size_t at = rest.find('@');
  if (at == std::string::npos) return;
  Money p;
  try {
    p = Money::parse(rest.substr(0, at));
  } catch (const MoneyTextError&) {
    return;
  }
  const std::string name = rest.substr(at + 1);
  // These bounds sort the effect: -0.02 and below or 1 and above is an amount, exactly -0.01 makes
  // the line free, 0 changes nothing, and a value between is a factor. So 5.00 adds 5 and 0.50
  // halves.
  const Money one = Money::whole(1), small = Money::parse("-0.02"), free = Money::parse("-0.01");
  if (settings_.face.optionOnEveryPrice) {
    // The price, the surcharge and the list price move together, so that
    // clearing the options (the list price back) keeps every amount added.
    for (Money* m : {&l.price, &l.actualPrice, &l.listPrice}) {
      // Here all three prices change whatever optionFeeAdd says.
      if (p <= small || p >= one) *m = *m + p;
      else if (p == free) *m = Money();
      else if (!p.isZero()) *m = Money::mulDiv(*m, p, one, 0);
    }
  } else if (p <= small || p >= one) {
    l.price = l.price + p;
    if (settings_.discountMax0 && l.price < Money()) l.price = Money();
    if (settings_.optionFeeAdd) {
      l.listPrice = l.listPrice + p;
      if (settings_.face.optionFeeAddsToActual) l.actualPrice = l.actualPrice + p;
    }
  } else if (p == free) {
    l.price = l.actualPrice = l.listPrice = Money();
  } else if (!p.isZero()) {
    // Factors round to whole units: 35 at 0.50 is 17.5 and becomes 18. They act on the price so
    // far, so tapping order matters: 100 plus 10, then halved, is 55, but halved first it is 60.
    l.price = Money::mulDiv(l.price, p, one, 0);
    if (settings_.optionFeeAdd) {
      l.listPrice = Money::mulDiv(l.listPrice, p, one, 0);
      if (settings_.face.optionFeeAddsToActual) l.actualPrice = Money::mulDiv(l.actualPrice, p, one, 0);
    }
  }
  if (l.optionNames.empty()) {
    l.optionNames = name;
    l.optionIds = id;
  } else {
    l.optionNames += " " + name;
    // The ids are joined with ";", the form optionIdsOf splits again in optionCells.
    l.optionIds += ";" + id;
  }
  computeTotals();
}

}  // namespace orders
