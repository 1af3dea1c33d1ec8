// The order core's work with the touch boards: a set meal added to the
// order, its choices substituted, the deals reset, held orders joined to
// a seat's order (the boards' own lists are in boards.cpp).
#include "client/orders/core/boards.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"

namespace orders {

namespace {

// The set-meal lists send counts and ids as the number a text starts with
// ("2.00" is 2).
std::int32_t countOf(const std::string& text) { return wholeNumberOr(text, 0, WholeText::leading); }
Money amountOf(const std::string& text) { return amountOrZero(text); }

// SELECT of a record by object id; false when refused or cut short.
template <class Record>
bool selectRecord(WWWconnection& con, const char* table, std::int32_t oid, Record& record) {
  putString(con, table);
  putValue<std::int32_t>(con, oid);
  try {
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return false;
    readRecord(record, con);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}


}  // namespace

int OrderCore::addPackage(const std::vector<PackageItem>& items, std::int32_t quantity, PackagePlacement placement,
                          bool stickerPrinting) {
  auto& lines = order.lines;
  if (!nextSetNumberFree()) return -1;
  ++order.lastPackageNo;
  int first = -1;
  std::size_t next = 0;  // where the search for a free line goes on
  for (const PackageItem& item : items) {
    if (item.hidden) continue;  // neither shown nor charged
    OrderLine l;
    l.product = item.product;
    l.name = item.name;
    l.quantity = countOf(item.quantity) * quantity;
    l.price = l.actualPrice = l.listPrice = amountOf(item.price);
    l.mark = placement == PackagePlacement::append ? -1 : 0;
    l.ticketMark = 'Y';
    l.stickerMark = placement == PackagePlacement::append && !stickerPrinting ? 'N' : item.sticker;
    // A face without the set column keeps a set's lines as lines of their
    // own: they show, go away and are stored (package 0) one by one.
    l.package = settings_.face.setMealColumn ? order.lastPackageNo : 0;
    int at;
    if (placement == PackagePlacement::freeLines) {
      // Only free lines are taken: a line that holds a product stays.
      while (next < lines.size() && lines[next].product != 0) ++next;
      if (next == lines.size()) lines.emplace_back();
      at = static_cast<int>(next++);
      lines[static_cast<std::size_t>(at)] = l;
    } else {
      lines.push_back(l);
      at = static_cast<int>(lines.size()) - 1;
    }
    if (first < 0) first = at;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].item = static_cast<std::int32_t>(i + 1);
  return first;
}

void OrderCore::markLineCategories(int from) {
  WWWconnection& con = session_.link();
  for (std::size_t i = static_cast<std::size_t>(std::max(0, from)); i < order.lines.size(); ++i) {
    OrderLine& l = order.lines[i];
    Product p;
    if (l.product == 0 || !selectRecord(con, "Product", l.product, p)) continue;
    ProductCategory c;
    const std::int32_t category = static_cast<std::int32_t>(p.category.getOid());
    if (!selectRecord(con, "ProductCategory", category, c)) continue;
    l.mark = c.noDiscount ? -category : category;
  }
}

void OrderCore::resetDeals() {
  std::erase_if(order.lines, [](const OrderLine& l) { return l.product != 0 && l.mark == -1; });
  WWWconnection& con = session_.link();
  for (std::size_t i = 0; i < order.lines.size(); ++i) {
    OrderLine& l = order.lines[i];
    l.item = static_cast<std::int32_t>(i + 1);
    Product p;
    if (l.product == 0 || !selectRecord(con, "Product", l.product, p)) continue;
    l.mark = static_cast<std::int32_t>(p.category.getOid());
  }
  computeTotals();
}

void OrderCore::substituteChoice(int line, const PackageChoice& choice, bool stickerPrinting, bool categorise) {
  if (line < 0 || line >= static_cast<int>(order.lines.size())) return;
  OrderLine& l = order.lines[static_cast<std::size_t>(line)];
  l.product = choice.product;
  l.item = line + 1;
  l.name = choice.name;
  if (settings_.face.swapKeepsLine) return;
  l.price = l.listPrice = l.actualPrice + choice.surcharge;
  l.mark = -1;
  l.optionNames.clear();
  l.optionIds.clear();
  WWWconnection& con = session_.link();
  Product p;
  if (!selectRecord(con, "Product", choice.product, p)) return;
  l.ticketMark = 'Y';
  l.stickerMark = p.printBar && stickerPrinting ? 'Y' : 'N';
  if (!categorise) return;
  const std::int32_t category = static_cast<std::int32_t>(p.category.getOid());
  ProductCategory c;
  if (selectRecord(con, "ProductCategory", category, c)) l.mark = c.noDiscount ? -category : category;
}

void OrderCore::appendJoinedLines(std::vector<OrderLine> held) {
  // Each set of the held order becomes a set of its own after the seat
  // order's sets.
  std::int32_t current = 0;
  for (OrderLine& l : held) {
    if (l.product == 0) continue;
    if (l.package != 0) {
      if (l.package != current) {
        current = l.package;
        ++order.lastPackageNo;
      }
      l.package = order.lastPackageNo;
    }
    order.lines.push_back(std::move(l));
  }
  for (std::size_t i = 0; i < order.lines.size(); ++i) order.lines[i].item = static_cast<std::int32_t>(i + 1);
}

OrderCore::Join OrderCore::joinSeatOrder(std::int32_t soOid) {
  WWWconnection& con = session_.link();
  SO so;
  std::int32_t stamp = STATUS_REFUSED;
  std::string number;
  putString(con, "SO");
  putValue<std::int32_t>(con, soOid);
  try {
    if (!exchange(con, SELECT)) return Join::lost;
    stamp = getValue<std::int32_t>(con);
    if (stamp == STATUS_REFUSED) return Join::refused;
    readRecord(so, con);
    number = getString(con);
  } catch (const LinkError&) {
    return Join::lost;
  }
  std::vector<OrderLine> held = order.lines;
  const Order before = order;
  order.orderOid = soOid;
  order.savedStamp = dbDateTime::fromTime(stamp);
  order.id = number;
  order.completed = so.completed;
  showOrder(so);
  if (!loadOrderLines(soOid)) {
    order = before;
    return Join::lost;
  }
  appendJoinedLines(std::move(held));
  order.orderOid = soOid;
  computeTotals();
  return Join::joined;
}

}  // namespace orders
