#pragma once
// Table service on an order: the call number on the customer display, a
// checkout that keeps the seat and its undo, and the split of a bill (some
// lines to the order of another seat, or settled on their own). Every sales
// screen runs these through its order core; the screen only shows the
// dialogs (the split dialog, the seat picker, the second screen).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/orders/core/order.h"

namespace orders {

// ---- call number ----
// The number called for an order: the `tid` text when it has exactly four
// characters, else the last three characters of the order number text.
std::string callNumberOf(const std::string& tid, const std::string& id);
// Sends the call (INSERT "CompleteOrder" number + "U00"): true when the
// number now shows, false when it no longer shows (a second call takes it
// back; a broken link reads the same).
bool callNumber(OrderCore& core, const std::string& number);

// ---- hold seat ----
enum class HoldSeat {
  keptSeat,     // settled, the seat stays taken by the order: result 9
  settledOnly,  // settled, but the seat's ticket was refused ("無法加入" shown): result 6
  notSettled,   // checkout was refused or given up: the screen stays
};
// Checkout that keeps the seat: the seat's ticket stays (a stored order's)
// or is inserted for the order just stored (a new one). The order's
// `orderOid` is the settled order's object id for keptSeat, negated for
// settledOnly (settled, as after any checkout).
HoldSeat settleKeepingSeat(OrderCore& core, CheckoutFace& face);
// Releases the seat a settled order kept (REMOVE "DeskTicket"). False
// after "無法埋單" was shown: the seat stays taken.
bool releaseKeptSeat(OrderCore& core);

// ---- lines as the line grid shows them ----
// A line from its 16 grid texts (the inverse of lineCells); quantities and
// amounts may carry thousands separators. Throws MoneyTextError on a text
// that is no amount.
OrderLine lineFromCells(const std::array<std::string, 16>& cells);
// The highest set-meal group of the lines, read as a signed byte as the
// set numbers are stored.
std::int32_t highestSet(const std::vector<OrderLine>& lines);
// The order keeps these lines (renumbered), its set counter follows their
// highest set, and the totals are recomputed.
void keepLines(OrderCore& core, std::vector<OrderLine> lines);
// Lines that came back to the order: appended, each of their sets a new
// set after lastPackageNo; the totals recomputed.
void returnLines(OrderCore& core, std::vector<OrderLine> lines);

// ---- split ----
// The lines leaving for the order of another seat.
enum class SplitMove {
  moved,        // the target order holds them; this order holds the others
  notSaved,     // this order could not be saved without them: it keeps all its lines
  refused,      // the target refused them: they came back, this order was saved again ("無法併單" shown)
  unconfirmed,  // the link broke and the server could not be asked again: this order holds
                // the lines that stay; where the others are was told to the cashier
};
// Moves `leave` to the stored order `target` (UPDATE "SOItem") after this
// order was saved with `stay` alone. Only a refusal brings the lines back; a
// broken link reloads both orders from the server before anything is sent
// again, so the lines never end up on both orders.
SplitMove splitToOrder(OrderCore& core, std::vector<OrderLine> stay, std::vector<OrderLine> leave,
                       std::int32_t target);
// After a second screen settled the leaving lines as an order of their own:
// this order is saved with `stay` alone, asked again until the server takes
// it; when the cashier gives up, told that the lines are on both orders.
// True when saved.
bool saveAfterSplitSettle(OrderCore& core, std::vector<OrderLine> stay);

// The lines of one SItem per line of an UPDATE "SOItem" (product, quantity,
// price, fee, remark, package and the option ids) after the order's object id.
void putMovedLines(WWWconnection& con, std::int32_t target, const std::vector<OrderLine>& lines);

}  // namespace orders
