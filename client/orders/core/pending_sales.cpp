// Sales whose answer was lost: found on the server by their identity
// (branch, employee, start time and what was tendered, never by a number the
// server may have given; an update by its version) and then adopted or sent
// once more — never stored twice.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

namespace orders {

struct OrderCore::Resolution {
  enum Kind {
    unreachable,  // no answer from the server, also after a new login
    adopted,      // the server holds this very order (or update)
    absent,       // the server never got it: the same request again
    changed,      // an update that met another change of the order
  } kind = unreachable;
  std::int32_t oid = 0;
  std::int32_t stamp = 0;
  std::string number;  // the stored order's number as printed
};

namespace {

// What a stored order is compared on, from the SO record of an INSERT
// request, and the request's line count.
struct SentOrder {
  float receive1 = 0, receive2 = 0, receive3 = 0;
  std::int8_t personCount = 0;
  std::string seatNo, remark;
  std::int32_t lines = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> products;  // product, quantity per line
};

// The request's bytes read back into a connection's incoming buffer.
void readBack(WWWconnection& scratch, const std::string& request) {
  scratch.receivePosition = 0;
  char* start = reserveIncoming(scratch, request.size());
  std::memcpy(start, request.data(), request.size());
  scratch.receiveLength = static_cast<std::uint32_t>(request.size());
  scratch.receivePosition = 0;
}

SentOrder sentOrderOf(const std::string& request) {
  WWWconnection scratch;
  readBack(scratch, request);
  getString(scratch);  // "SO"
  SO so;
  readRecord(so, scratch);
  SentOrder sent;
  sent.receive1 = so.receive1;
  sent.receive2 = so.receive2;
  sent.receive3 = so.receive3;
  sent.personCount = so.personCount;
  sent.seatNo = so.seatNo;
  sent.remark = so.remark;
  sent.lines = getValue<std::int32_t>(scratch);
  for (std::int32_t i = 0; i < sent.lines; ++i) {
    SItem line;
    readRecord(line, scratch);
    sent.products.emplace_back(static_cast<std::int32_t>(line.product.getOid()), line.quantity);
    while (getValue<std::int32_t>(scratch) > 0) {
      // the line's options
    }
  }
  return sent;
}

// The number in the SO record of an INSERT request replaced: the rest of
// the bytes stay as they were.
std::string withNumber(const std::string& request, std::int32_t number) {
  WWWconnection scratch;
  readBack(scratch, request);
  getString(scratch);  // "SO"
  SO so;
  readRecord(so, scratch);
  so.id = number;
  putString(scratch, "SO");
  writeRecord(so, scratch);
  const std::size_t rest = bytesLeft(scratch);
  putBytes(scratch, request.data() + (request.size() - rest), rest);
  return std::string(scratch.sendBuffer.get(), scratch.sendLength);
}

// A stored order is the one sent: opened at the same moment by the same
// employee at the same branch (the server looked for those), with the same
// tender, guests, seat, remark and as many lines; numbered as sent when the
// till gave the number. Fields the server fills (number, points, time, the
// buyer's number set after the checkout) are not compared.
bool sameOrder(const SO& stored, std::int32_t storedLines, const SentOrder& sent, const PendingSale& sale) {
  if (sale.ownNumber && stored.id != sale.number) return false;
  if (!sale.ownNumber && stored.id < sale.number) return false;
  return stored.startDate.getStamp() == sale.startStamp &&
         static_cast<std::int32_t>(stored.employee.getOid()) == sale.employee &&
         static_cast<std::int32_t>(stored.branch.getOid()) == sale.branch && stored.receive1 == sent.receive1 &&
         stored.receive2 == sent.receive2 && stored.receive3 == sent.receive3 &&
         stored.personCount == sent.personCount && sent.seatNo == stored.seatNo && sent.remark == stored.remark &&
         storedLines <= sent.lines;
}

}  // namespace

OrderCore::Resolution OrderCore::resolvePending(const PendingSale& sale) {
  SentOrder sent;
  if (!sale.update) {
    try {
      sent = sentOrderOf(sale.request);
    } catch (const LinkError&) {
      return {Resolution::absent};  // a request that cannot be read was never sent whole
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 && !session_.reconnect()) break;
    WWWconnection& con = session_.link();
    try {
      std::vector<std::int32_t> candidates;
      if (sale.update) {
        candidates.push_back(sale.orderOid);
      } else {
        // The orders of the branch this employee opened at that moment,
        // numbered at or above what the order could get (exactly its own
        // when it carries one).
        putString(con, "SO_Start");
        putValue<std::int32_t>(con, sale.branch);
        putValue<std::int32_t>(con, sale.startStamp);
        putValue<std::int32_t>(con, sale.employee);
        putValue<std::int32_t>(con, sale.number);
        putValue<std::int32_t>(con, 0);  // the server stamps the order's time
        putValue<std::int8_t>(con, sale.ownNumber ? 1 : 0);
        if (!exchange(con, SELECT)) continue;
        const std::int32_t n = getValue<std::int32_t>(con);
        for (std::int32_t i = 0; i < n; ++i) {
          candidates.push_back(getValue<std::int32_t>(con));
          getValue<std::int8_t>(con);
        }
      }
      bool lost = false;
      for (std::int32_t oid : candidates) {
        putString(con, "SO");
        putValue<std::int32_t>(con, oid);
        if (!exchange(con, SELECT)) {
          lost = true;
          break;
        }
        Resolution r;
        r.oid = oid;
        r.stamp = getValue<std::int32_t>(con);
        if (r.stamp == STATUS_REFUSED) {
          if (sale.update) return {Resolution::changed};
          continue;
        }
        SO stored;
        readRecord(stored, con);
        r.number = getString(con);
        if (sale.update) {
          const std::int8_t next = static_cast<std::int8_t>(static_cast<std::uint8_t>(sale.version) + 1);
          r.kind = stored.version == next            ? Resolution::adopted
                   : stored.version == sale.version ? Resolution::absent
                                                    : Resolution::changed;
          return r;
        }
        if (!sameOrder(stored, static_cast<std::int32_t>(stored.items.length()), sent, sale)) continue;
        // And the same lines: each stored one is one that was sent (the
        // server leaves out a line whose product is gone).
        const std::optional<std::vector<OrderLine>> lines = readStoredLines(con, oid, settings_.decimals);
        if (!lines) {
          lost = true;
          break;
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> unmatched = sent.products;
        bool same = true;
        for (const OrderLine& l : *lines) {
          const auto at = std::find(unmatched.begin(), unmatched.end(), std::make_pair(l.product, l.quantity));
          if (at == unmatched.end()) {
            same = false;
            break;
          }
          unmatched.erase(at);
        }
        if (same) {
          r.kind = Resolution::adopted;
          return r;
        }
      }
      if (lost) continue;
      return {Resolution::absent};
    } catch (const LinkError&) {
      // A reply cut short: ask again on a new link.
    }
  }
  return {Resolution::unreachable};
}

bool OrderCore::renumber(PendingSale& sale) {
  // The server numbers the order; the branch's next number now is the
  // lowest it can give.
  const std::optional<std::int32_t> next = nextOrderNumber();
  if (!next) return false;
  try {
    sale.request = withNumber(sale.request, 0);
  } catch (const LinkError&) {
    return false;
  }
  sale.number = *next;
  sale.ownNumber = false;
  sale.sent = false;
  return true;
}

SaveOutcome OrderCore::settleInDoubt(bool checkout) {
  PendingSales& pending = session_.pendingSales();
  PendingSale sale;
  bool found = false;
  for (const PendingSale& s : pending.all()) {
    if (s.key == order.pendingKey) {
      sale = s;
      found = true;
    }
  }
  if (!found) {
    order.pendingKey = 0;
    return order.orderOid == 0 ? insertOrder(checkout) : updateOrder();
  }
  // A backup server never learns of a sale the main server may hold.
  if (session_.onBackupServer()) {
    prompts_.showMessage(tr("SaleInDoubtBackup", "銷售單未確認, 必須連線到主伺服器才能確認."));
    return SaveOutcome::inDoubt;
  }
  const Resolution r = resolvePending(sale);
  switch (r.kind) {
    case Resolution::unreachable:
      prompts_.showMessage(tr("SaleStillInDoubt", "仍然無法連線到伺服器, 銷售單未確認."));
      return SaveOutcome::inDoubt;
    case Resolution::adopted:
      pending.drop(sale.key);
      order.pendingKey = 0;
      return sale.update ? acceptUpdate(r.stamp) : acceptInsert(r.oid, r.stamp, r.number, sale.checkout);
    case Resolution::absent:
      order.pendingKey = 0;
      return sendPending(sale, sale.checkout, 0);
    case Resolution::changed:
      break;
  }
  pending.drop(sale.key);
  order.pendingKey = 0;
  prompts_.showMessage(tr("ChangedByOther", "銷售單已被其他人更改, 請重新開啟."));
  return SaveOutcome::refused;
}

int OrderCore::settlePendingSales() {
  PendingSales& pending = session_.pendingSales();
  int settled = 0;
  for (PendingSale sale : pending.all()) {
    if (sale.key == order.pendingKey) continue;  // the order on screen settles itself
    if (sale.sent && session_.onBackupServer()) continue;
    Resolution r{Resolution::absent};
    if (sale.sent) r = resolvePending(sale);
    if (r.kind == Resolution::unreachable) break;
    if (r.kind == Resolution::adopted) {
      pending.drop(sale.key);
      ++settled;
      continue;
    }
    if (r.kind == Resolution::changed) {
      pending.drop(sale.key);
      continue;
    }
    // Sent once more as it was built. No seat ticket is kept for it: the
    // screen that held it is gone, and the seat map reads the open orders
    // from the server.
    const Order kept = order;
    const SaveOutcome outcome = sendPendingQuietly(sale);
    order = kept;
    if (outcome == SaveOutcome::inDoubt) break;
    ++settled;
  }
  return settled;
}

SaveOutcome OrderCore::sendPendingQuietly(PendingSale& sale) {
  for (int tries = 0;; ++tries) {
    const std::optional<SaleReply> answer = transmitPending(sale);
    if (!answer) return SaveOutcome::inDoubt;
    session_.pendingSales().drop(sale.key);
    if (answer->status >= -1) {
      const std::int32_t n = sale.update ? 0 : orderNumberOf(answer->number);
      if (n > 0) session_.noteOrderNumber(n);
      return SaveOutcome::stored;
    }
    // A number another order holds: the server numbers it, once.
    if (!sale.update && answer->status == STATUS_NOT_FOUND && sale.ownNumber && tries == 0 && renumber(sale)) {
      sale.key = session_.pendingSales().keep(sale);
      continue;
    }
    // The server's own answer: the cashier is told which order it was.
    prompts_.showMessage(tr("PendingSaleRefused", "未能儲存的銷售單: ") + std::to_string(sale.number) + " " +
                         answer->message);
    return SaveOutcome::refused;
  }
}

}  // namespace orders
