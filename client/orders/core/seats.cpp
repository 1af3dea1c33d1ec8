// Table service on an order: the call number, the checkout that keeps the
// seat, and the split of a bill between two orders without a line ever
// landing on both or on neither.
#include "client/orders/core/seats.h"

#include <algorithm>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

namespace orders {
namespace {

// A whole number of a grid cell ("1,000" reads 1000, an empty cell 0).
std::int32_t wholeOf(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ',') digits += c;
  if (digits.empty()) return 0;
  const std::optional<std::int32_t> n = wholeNumberOf(digits);
  if (!n) throw MoneyTextError(text);
  return *n;
}

// The reply's first number; nothing when the reply did not come whole.
std::optional<std::int32_t> statusOf(WWWconnection& con, std::int32_t command) {
  if (!exchange(con, command)) return std::nullopt;
  try {
    return getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

// Whether the lines added to an order after `before` hold every one of
// `moved` (product, quantity and price): the server appends the lines of
// one UPDATE "SOItem" together, in the order sent.
bool linesArrived(const std::vector<OrderLine>& before, const std::vector<OrderLine>& after,
                  const std::vector<OrderLine>& moved) {
  if (after.size() < before.size()) return false;
  std::vector<const OrderLine*> added;
  for (std::size_t i = before.size(); i < after.size(); ++i) added.push_back(&after[i]);
  for (const OrderLine& m : moved) {
    if (m.product == 0) continue;
    auto same = std::find_if(added.begin(), added.end(), [&m](const OrderLine* a) {
      return a->product == m.product && a->quantity == m.quantity && a->price == m.price;
    });
    if (same == added.end()) return false;
    added.erase(same);
  }
  return true;
}

}  // namespace

// ---- call number --------------------------------------------------------------------------

std::string callNumberOf(const std::string& tid, const std::string& id) {
  // A held order's number of four digits (the texts are the till's bytes).
  if (tid.size() == 4) return tid;
  return id.size() > 3 ? id.substr(id.size() - 3) : id;
}

bool callNumber(OrderCore& core, const std::string& number) {
  WWWconnection& con = core.link();
  putString(con, "CompleteOrder");
  putString(con, (number + "U00").c_str());
  return statusOf(con, INSERT) == STATUS_DONE;
}

// ---- hold seat ----------------------------------------------------------------------------

HoldSeat settleKeepingSeat(OrderCore& core, CheckoutFace& face) {
  Order& o = core.order;
  const bool stored = o.orderOid != 0;
  // While the button reads "佔位" the checkout keeps the seat's ticket.
  o.holdSeatShown = true;
  const SaveOutcome settled = core.checkout(face);
  o.holdSeatShown = false;
  if (settled != SaveOutcome::stored) return HoldSeat::notSettled;
  // Checkout negated the object id; the seat needs the order's own.
  o.orderOid = -o.orderOid;
  if (!stored) {
    // The seat had no ticket yet (a new order is stored only now): the
    // ticket names the settled order, so the seat shows it taken.
    o.seatTicket.so = dbReference<SO>(static_cast<oid_t>(o.orderOid));
    WWWconnection& con = core.link();
    putString(con, "DeskTicket");
    writeRecord(o.seatTicket, con);
    if (statusOf(con, INSERT).value_or(STATUS_REFUSED) == STATUS_REFUSED) {
      core.prompts().showMessage(core.prompts().text("FailInsert", "無法加入"));
      // Settled without a seat: the opener reads a settled order.
      o.orderOid = -o.orderOid;
      return HoldSeat::settledOnly;
    }
  }
  return HoldSeat::keptSeat;
}

bool releaseKeptSeat(OrderCore& core) {
  Order& o = core.order;
  DeskTicket ticket = o.seatTicket;
  ticket.so = dbReference<SO>(static_cast<oid_t>(o.orderOid > 0 ? o.orderOid : 0));
  WWWconnection& con = core.link();
  putString(con, "DeskTicket");
  putValue<std::int32_t>(con, o.orderOid);
  writeRecord(ticket, con);
  if (statusOf(con, REMOVE) == STATUS_DONE) {
    o.hasTicket = false;
    return true;
  }
  core.prompts().showMessage(core.prompts().text("FailComplete", "無法埋單"));
  return false;
}

// ---- lines ----------------------------------------------------------------------------------

OrderLine lineFromCells(const std::array<std::string, 16>& c) {
  OrderLine l;
  l.product = wholeOf(c[0]);
  l.item = wholeOf(c[1]);
  l.name = c[2];
  // A quantity is whole: a fraction typed into the grid is dropped.
  const Money quantity = c[3].empty() ? Money() : Money::parse(c[3]);
  l.quantity = static_cast<std::int32_t>(quantity.units() / Money::scale);
  l.price = c[4].empty() ? Money() : Money::parse(c[4]);
  l.amount = c[5].empty() ? Money() : Money::parse(c[5]);
  l.mark = wholeOf(c[6]);
  l.actualPrice = c[7].empty() ? Money() : Money::parse(c[7]);
  l.listPrice = c[8].empty() ? Money() : Money::parse(c[8]);
  l.discountRate = c[9];
  l.barcode = c[10];
  l.optionNames = c[11];
  l.optionIds = c[12];
  l.ticketMark = c[13].empty() ? 'Y' : c[13][0];
  l.stickerMark = c[14].empty() ? 'Y' : c[14][0];
  l.package = wholeOf(c[15]);
  return l;
}

std::int32_t highestSet(const std::vector<OrderLine>& lines) {
  std::int32_t highest = 0;
  for (const OrderLine& l : lines) highest = std::max<std::int32_t>(highest, static_cast<std::int8_t>(l.package));
  return highest;
}

void keepLines(OrderCore& core, std::vector<OrderLine> lines) {
  Order& o = core.order;
  o.lines = std::move(lines);
  for (std::size_t i = 0; i < o.lines.size(); ++i) o.lines[i].item = static_cast<std::int32_t>(i + 1);
  o.lastPackageNo = highestSet(o.lines);
  if (o.currentLine >= static_cast<int>(o.lines.size())) o.currentLine = o.lines.empty() ? -1 : 0;
  core.computeTotals();
}

void returnLines(OrderCore& core, std::vector<OrderLine> lines) {
  core.appendJoinedLines(std::move(lines));
  core.computeTotals();
}

// ---- split ----------------------------------------------------------------------------------

SplitMove splitToOrder(OrderCore& core, std::vector<OrderLine> stay, std::vector<OrderLine> leave,
                       std::int32_t target) {
  Order& o = core.order;
  OrderPrompts& prompts = core.prompts();
  const int d = core.settings().decimals;
  // The target's lines before the move: after a broken link they tell
  // whether the server stored the moved ones.
  const std::optional<std::vector<OrderLine>> before = readStoredLines(core.link(), target, d);
  if (!before) {
    prompts.showMessage(prompts.text("FailJoin", "無法併單"));
    return SplitMove::notSaved;
  }
  std::vector<OrderLine> all = o.lines;
  const std::int32_t lastWas = o.lastPackageNo;
  keepLines(core, stay);
  if (core.storeOrder(false) != SaveOutcome::stored) {
    // The stored order still holds every line (or its save is being
    // settled): the screen shows them all again.
    o.lines = std::move(all);
    o.lastPackageNo = lastWas;
    core.computeTotals();
    return SplitMove::notSaved;
  }

  WWWconnection& con = core.link();
  putMovedLines(con, target, leave);
  if (const std::optional<std::int32_t> reply = statusOf(con, UPDATE)) {
    if (*reply == STATUS_DONE) return SplitMove::moved;
    // Refused: the lines come back to this order.
    returnLines(core, std::move(leave));
    core.storeOrder(false);
    prompts.showMessage(prompts.text("FailJoin", "無法併單"));
    return SplitMove::refused;
  }

  // The link broke: the server may hold the lines on the target already.
  // Both orders are read again before anything is sent.
  const std::int32_t own = o.orderOid;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 && !core.session().reconnect()) break;
    const std::optional<std::vector<OrderLine>> after = readStoredLines(core.link(), target, d);
    if (!after) continue;
    const bool arrived = linesArrived(*before, *after, leave);
    if (!core.openOrder(own)) break;
    if (arrived) return SplitMove::moved;
    returnLines(core, std::move(leave));
    core.storeOrder(false);
    prompts.showMessage(prompts.text("FailJoin", "無法併單"));
    return SplitMove::refused;
  }
  prompts.showMessage(prompts.text("SplitUnconfirmed",
                                   "與伺服器的連線中斷, 未能確認分單的貨品是否已轉到另一座位. 請先查看該座位的單, "
                                   "不要再加入這些貨品."));
  return SplitMove::unconfirmed;
}

bool saveAfterSplitSettle(OrderCore& core, std::vector<OrderLine> stay) {
  OrderPrompts& prompts = core.prompts();
  keepLines(core, std::move(stay));
  for (;;) {
    if (core.storeOrder(false) == SaveOutcome::stored) return true;
    if (!prompts.askYesNo(prompts.text("SplitSaveAgain", "本單未能儲存, 是否再試?"))) break;
  }
  prompts.showMessage(prompts.text("SplitOnBoth",
                                   "分單的貨品已在另一張單結帳, 但伺服器上本單仍然有這些貨品. 請再儲存本單."));
  return false;
}

}  // namespace orders
