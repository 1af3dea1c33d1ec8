// Sales whose answer was lost: found on the server by their identity
// (number, branch, start time, employee; an update by its version) and then
// adopted, sent once more or renumbered — never stored twice.
#include <cstring>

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
    taken,        // another order holds the number: a fresh one
    changed,      // an update that met another change of the order
  } kind = unreachable;
  std::int32_t oid = 0;
  std::int32_t stamp = 0;
  std::string number;  // the stored order's number as printed
};

namespace {

// The number in the SO record of an INSERT request replaced: the rest of
// the bytes stay as they were.
std::string withNumber(const std::string& request, std::int32_t number) {
  WWWconnection scratch;
  scratch.receivePosition = 0;
  char* start = reserveIncoming(scratch, request.size());
  std::memcpy(start, request.data(), request.size());
  scratch.receiveLength = static_cast<std::uint32_t>(request.size());
  scratch.receivePosition = 0;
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

}  // namespace

OrderCore::Resolution OrderCore::resolvePending(const PendingSale& sale) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 && !session_.reconnect()) break;
    WWWconnection& con = session_.link();
    try {
      std::int32_t oid = sale.orderOid;
      if (!sale.update) {
        putString(con, "SO_ID");
        putValue<std::int32_t>(con, sale.number);
        putValue<std::int32_t>(con, sale.branch);
        if (!exchange(con, SELECT)) continue;
        oid = getValue<std::int32_t>(con);
        if (oid < 0) return {Resolution::absent};
      }
      putString(con, "SO");
      putValue<std::int32_t>(con, oid);
      if (!exchange(con, SELECT)) continue;
      Resolution r;
      r.oid = oid;
      r.stamp = getValue<std::int32_t>(con);
      if (r.stamp == STATUS_REFUSED) {
        r.kind = sale.update ? Resolution::changed : Resolution::absent;
        return r;
      }
      SO stored;
      readRecord(stored, con);
      r.number = getString(con);
      if (!sale.update) {
        const bool ours = stored.startDate.getStamp() == sale.startStamp &&
                          static_cast<std::int32_t>(stored.employee.getOid()) == sale.employee &&
                          static_cast<std::int32_t>(stored.branch.getOid()) == sale.branch;
        r.kind = ours ? Resolution::adopted : Resolution::taken;
      } else {
        const std::int8_t next = static_cast<std::int8_t>(static_cast<std::uint8_t>(sale.version) + 1);
        r.kind = stored.version == next            ? Resolution::adopted
                 : stored.version == sale.version ? Resolution::absent
                                                  : Resolution::changed;
      }
      return r;
    } catch (const LinkError&) {
      // A reply cut short: ask again on a new link.
    }
  }
  return {Resolution::unreachable};
}

bool OrderCore::numberTakenByOther(const PendingSale& sale) {
  return resolvePending(sale).kind == Resolution::taken;
}

bool OrderCore::renumber(PendingSale& sale) {
  const std::optional<std::int32_t> next = nextOrderNumber();
  if (!next || *next <= 0 || *next == sale.number) return false;
  try {
    sale.request = withNumber(sale.request, *next);
  } catch (const LinkError&) {
    return false;
  }
  sale.number = *next;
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
    case Resolution::taken:
      order.pendingKey = 0;
      if (!renumber(sale)) {
        pending.drop(sale.key);
        prompts_.showMessage(serverDisconnectedText);
        return SaveOutcome::refused;
      }
      pending.change(sale);
      return sendPending(sale, sale.checkout, 1);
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
    if (r.kind == Resolution::taken && !renumber(sale)) break;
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
  const std::optional<SaleReply> answer = transmitPending(sale);
  if (!answer) return SaveOutcome::inDoubt;
  session_.pendingSales().drop(sale.key);
  if (answer->status >= -1) {
    const std::int32_t n = sale.update ? 0 : orderNumberOf(answer->number);
    if (n > 0) session_.noteOrderNumber(n);
    return SaveOutcome::stored;
  }
  // The server's own answer: the cashier is told which order it was.
  prompts_.showMessage(tr("PendingSaleRefused", "未能儲存的銷售單: ") + std::to_string(sale.number) + " " +
                       answer->message);
  return SaveOutcome::refused;
}

}  // namespace orders
