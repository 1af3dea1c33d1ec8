// What the touch boards read: a set meal's items, the held-order lists and
// the pending-order taker's free seat. The order core's work with set meals
// and joined orders is in order_boards.cpp.
#include "client/orders/core/boards.h"

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"

namespace orders {

namespace {

// The set-meal lists send counts and ids as the number a text starts with
// ("2.00" is 2).
std::int32_t countOf(const std::string& text) { return wholeNumberOr(text, 0, WholeText::leading); }

// No floor is passed, so an open ticket at this cell counts whichever floor it is on.
bool isFree(const SeatGrid& seats, int col, int row) { return !seats.ticketAt(col, row, std::nullopt).has_value(); }

// The first free seat whose name passes `wanted`, row by row.
template <class Wanted>
std::optional<SeatSpot> firstFree(const SeatGrid& seats, Wanted wanted) {
  // Only the grid as it now stands is searched; floors are never switched here, so a caller that
  // wants another floor must show it first.
  for (int r = 0; r < seats.rowCount(); ++r) {
    for (int c = 0; c < seats.colCount(); ++c) {
      const std::string name = seats.seatName(c, r);
      // The name tests come first, so tickets are looked up only for cells that could be chosen.
      // An empty name is refused here, which keeps anyFreeSeat from returning a cell without a
      // seat.
      if (name.empty() || !wanted(name) || !isFree(seats, c, r)) continue;
      return SeatSpot{c, r, name};
    }
  }
  return std::nullopt;
}

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::optional<std::vector<PackageItem>> readPackageItems(WWWconnection& con, std::int32_t setMeal) {
  putString(con, "PackageItem");
  putValue<std::int32_t>(con, setMeal);
  // None means failure; a reply that starts with the empty end text gives an empty list instead.
  if (!exchange(con, LISTRECORD)) return std::nullopt;
  std::vector<PackageItem> items;
  try {
    for (;;) {
      // The first text of each line doubles as the end mark. The fields after it must be read in
      // exactly this order, or every later line shifts.
      const std::string first = getString(con);
      if (first.empty()) break;
      PackageItem item;
      item.product = countOf(first);
      item.id = getString(con);
      item.name = getString(con);
      item.quantity = getString(con);
      item.price = getString(con);
      item.amount = getString(con);
      item.brand = getString(con);
      item.hidden = std::string(getString(con)) == "是";
      const std::string sticker = getString(con);
      // Anything other than exactly "Y" becomes 'N'.
      item.sticker = sticker == "Y" ? 'Y' : 'N';
      items.push_back(std::move(item));
    }
  } catch (const LinkError&) {
    // The lines already read are dropped, so a set meal is never returned in part.
    return std::nullopt;
  }
  return items;
}

std::vector<std::string> heldOrderEntries(WWWconnection& con, std::int32_t branch, std::int8_t kind) {
  putString(con, "TO_Barcode");
  putValue<std::int32_t>(con, branch);
  putValue<std::int8_t>(con, kind);
  std::vector<std::string> entries;
  if (!exchange(con, LISTRECORD)) return entries;
  try {
    // Moving from e is fine because the loop step assigns it anew before it is tested.
    for (std::string e = getString(con); !e.empty(); e = getString(con)) entries.push_back(std::move(e));
  } catch (const LinkError&) {
    // A list cut short offers what came.
  }
  return entries;
}

std::vector<std::vector<std::string>> heldOrderRows(WWWconnection& con) {
  putString(con, "TO");
  std::vector<std::vector<std::string>> rows;
  if (!exchange(con, LISTRECORD)) return rows;
  try {
    for (std::string first = getString(con); !first.empty(); first = getString(con)) {
      std::vector<std::string> row{first};
      for (int i = 1; i < 6; ++i) row.emplace_back(getString(con));
      // A row is added only once its six texts are in: a break in the third row returns two whole
      // rows.
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
  }
  return rows;
}

std::optional<SeatSpot> freeSeatFor(const std::string& entry, const SeatGrid& seats) {
  // An entry holding both marks accepts either kind of place, whichever comes first in the walk.
  const bool delivery = holds(entry, "@%"), pickUp = holds(entry, "@#");
  if (delivery || pickUp) {
    auto place = firstFree(seats, [&](const std::string& name) {
      return (delivery && holds(name, "外賣")) || (pickUp && holds(name, "自取"));
    });
    if (place) return place;
  }
  // Reached by entries with neither mark, and by deliveries and pick-ups whose own places are all
  // taken.
  return firstFree(seats, [](const std::string& name) { return holds(name, "堂食"); });
}

std::optional<SeatSpot> anyFreeSeat(const SeatGrid& seats) {
  return firstFree(seats, [](const std::string&) { return true; });
}

}  // namespace orders
