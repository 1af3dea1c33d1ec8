/*
 * Puts issued invoice numbers on their stored sales and holds each unconfirmed one in the local
 * table KeptInvoice. An invoice goes through keepIssuedInvoice first, which commits a row and
 * returns its key; recordIssuedInvoice then sends the record and drops that row once the server
 * has answered for good. Rows that survive are picked up by settleKeptInvoices, which checks the
 * sale's identity before sending again. Keeping must come before sending, or a broken link would
 * lose the number.
 */
#include "client/invoice/invoice_record.h"

#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "schema/client/local_tables.h"

namespace {

constexpr const char* keptForLaterText = "發票已開立, 但無法轉送到銷售單, 連線恢復後會自動轉送.";

// The answer text of a sale the server does not have.
constexpr const char* saleNotFoundText = "找不到銷售單";

// The sign is set aside so the zeros go between it and the digits: "-123" becomes "-00000123",
// "123" becomes "00000123". Eight or more digits pass unchanged, and an empty text gives eight
// zeros.
std::string padded(const std::string& number) {
  const bool negative = !number.empty() && number[0] == '-';
  const std::string digits = negative ? number.substr(1) : number;
  return (negative ? "-" : "") + (digits.size() >= 8 ? digits : std::string(8 - digits.size(), '0') + digits);
}

struct KeptRow {
  std::int64_t key = 0;
  InvoiceRecord record;
};

// Copies the matching rows out and ends the transaction before returning, so the caller can talk
// to the server and delete rows without a cursor open. A closed local database gives an empty
// list.
std::vector<KeptRow> keptRowsOfThisServer() {
  std::vector<KeptRow> out;
  if (!localDatabase().isOpen()) return out;
  const std::string server = keptInvoiceServer();
  const bool backup = keptInvoiceBackup();
  dbCursor<KeptInvoice> rows;
  if (rows.selectAll() > 0) {
    do {
      const KeptInvoice& r = *rows.current();
      // An object id means something only on the server that gave it, so rows of another address
      // or backup mode are passed over and stay in the table.
      if (server != r.server || backup != r.backup) continue;
      KeptRow k;
      k.key = static_cast<std::int64_t>(rows.currentId());
      k.record.orderOid = r.orderOid;
      k.record.saleId = r.saleId;
      k.record.branch = r.branch;
      k.record.init = r.init;
      k.record.count = std::to_string(r.count);
      out.push_back(std::move(k));
    } while (rows.next());
  }
  localDatabase().commit();
  return out;
}

// The stored sale under the record's object id is the record's sale.
enum class Identity { same, other, broken };
// Reads the reply in the order it arrives: status, record, then the sale's number. A refused
// lookup counts as `other`, which the caller treats like a missing sale; a reply cut short is
// `broken`, so nothing is decided on it.
Identity identityOf(WWWconnection& link, const InvoiceRecord& record) {
  putString(link, "SO");
  putValue<std::int32_t>(link, record.orderOid);
  if (!orders::exchange(link, SELECT)) return Identity::broken;
  try {
    if (getValue<std::int32_t>(link) == STATUS_REFUSED) return Identity::other;
    SO stored;
    readRecord(stored, link);
    const std::string number = getString(link);
    // A branch of 0 or an empty sale number means the value was not known when the invoice was
    // kept, so that comparison is skipped.
    if (record.branch != 0 && static_cast<std::int32_t>(stored.branch.getOid()) != record.branch)
      return Identity::other;
    if (!record.saleId.empty() && number != record.saleId) return Identity::other;
    return Identity::same;
  } catch (const LinkError&) {
    return Identity::broken;
  }
}

}  // namespace

std::string keptInvoiceServer() { return serverAddress; }
// Without a session link the till counts as not in backup mode.
bool keptInvoiceBackup() { return sessionLink() != nullptr && sessionLink()->offlineMode; }

InvoiceRecordAnswer sendInvoiceRecord(WWWconnection& link, const InvoiceRecord& record, std::string& refusal) {
  refusal.clear();
  putString(link, "SOInvoice");
  putValue<std::int32_t>(link, record.orderOid);
  putString(link, record.init.c_str());
  putString(link, record.count.c_str());
  if (!orders::exchange(link, UPDATE)) return InvoiceRecordAnswer::broken;
  try {
    const std::int32_t status = getValue<std::int32_t>(link);
    if (status == STATUS_DONE) return InvoiceRecordAnswer::recorded;
    if (bytesLeft(link) > 0) refusal = getString(link);
    // The two refusals differ only by their text, which must match saleNotFoundText exactly. Any
    // other wording, or none, is `refused` and leaves the row kept.
    return refusal == saleNotFoundText ? InvoiceRecordAnswer::saleGone : InvoiceRecordAnswer::refused;
  } catch (const LinkError&) {
    // An answer cut short: whether it was stored is not known.
    return InvoiceRecordAnswer::broken;
  }
}

// Only a broken link calls for a new login; a refusal is sent again on the same link. With 3 tries
// and a link that breaks each time, there are 3 sends and 2 logins. With `tries` at 0 nothing is
// sent and the answer is `broken`.
InvoiceRecordAnswer recordWithRetries(WWWconnection& link, const std::function<bool()>& reconnect,
                               const InvoiceRecord& record, int tries, std::string& refusal) {
  InvoiceRecordAnswer answer = InvoiceRecordAnswer::broken;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0 && answer == InvoiceRecordAnswer::broken && (!reconnect || !reconnect())) break;
    answer = sendInvoiceRecord(link, record, refusal);
    if (answer == InvoiceRecordAnswer::recorded || answer == InvoiceRecordAnswer::saleGone) break;
  }
  return answer;
}

// Returns 0 when the local database is closed; dropKeptInvoice takes that key as "no row", so
// callers can pass it on unchecked.
std::int64_t keepIssuedInvoice(const InvoiceRecord& record) {
  if (!localDatabase().isOpen()) return 0;
  // Held in a local so the pointer given to row.server stays valid until the insert.
  const std::string server = keptInvoiceServer();
  KeptInvoice row;
  row.orderOid = record.orderOid;
  row.saleId = record.saleId.c_str();
  row.branch = record.branch;
  row.server = server.c_str();
  row.backup = keptInvoiceBackup();
  row.init = record.init.c_str();
  try {
    row.count = std::stoi(record.count);
  } catch (const std::exception&) {
    // A count that is no number, or too large for an int, must not stop the row from being kept.
    row.count = 0;
  }
  const oid_t key = insert(row).getOid();
  localDatabase().commit();
  return static_cast<std::int64_t>(key);
}

// A row that is already gone is no error, so dropping the same key twice does no harm.
void dropKeptInvoice(std::int64_t key) {
  if (key == 0 || !localDatabase().isOpen()) return;
  dbCursor<KeptInvoice> rows(dbCursorForUpdate);
  if (rows.at(dbReference<KeptInvoice>(static_cast<oid_t>(key))) != nullptr) rows.removeCurrent();
  localDatabase().commit();
}

std::string recordedInvoiceText(const InvoiceRecord& record) { return record.init + padded(record.count); }

InvoiceRecordAnswer recordIssuedInvoice(ui::TComponent* owner, WWWconnection& link, const std::function<bool()>& reconnect,
                                 const InvoiceRecord& record, std::int64_t kept, int tries,
                                 const InvoiceTexts& texts) {
  std::string refusal;
  const InvoiceRecordAnswer answer = recordWithRetries(link, reconnect, record, tries, refusal);
  if (answer == InvoiceRecordAnswer::recorded) {
    dropKeptInvoice(kept);
  } else if (answer == InvoiceRecordAnswer::saleGone) {
    // Nothing to record onto; the number stays used.
    dropKeptInvoice(kept);
    showMessageBox(refusal + ": " + recordedInvoiceText(record), owner);
  } else {
    // `texts` may be empty, and calling an empty std::function throws, so the default is used
    // then. A refusal and a broken link get the same message, since the row stays kept in both
    // cases.
    const std::string text =
        texts ? texts("InvoiceKeptForLater", keptForLaterText) : std::string(keptForLaterText);
    showMessageBox(recordedInvoiceText(record) + " " + text, owner);
  }
  return answer;
}

int keptInvoiceCount() { return static_cast<int>(keptRowsOfThisServer().size()); }

// Works on a copied list, so rows can be dropped while it runs. The result counts only invoices
// recorded now, not those dropped for want of a sale.
int settleKeptInvoices(WWWconnection& link, const InvoiceTexts& texts,
                       const std::function<void(const std::string&)>& tell) {
  if (link.socket == nullptr) return 0;
  int recorded = 0;
  for (const KeptRow& kept : keptRowsOfThisServer()) {
    const InvoiceRecord& r = kept.record;
    const std::string invoice = recordedInvoiceText(r);
    const Identity identity = identityOf(link, r);
    if (identity == Identity::broken) break;
    std::string refusal;
    // A different sale under the object id gets no UPDATE at all, since that would put this number
    // on someone else's sale.
    const InvoiceRecordAnswer answer =
        identity == Identity::same ? sendInvoiceRecord(link, r, refusal) : InvoiceRecordAnswer::saleGone;
    if (answer == InvoiceRecordAnswer::broken) break;
    if (answer == InvoiceRecordAnswer::refused) continue;  // kept for the next contact
    dropKeptInvoice(kept.key);
    if (answer == InvoiceRecordAnswer::recorded) {
      ++recorded;
    } else if (tell) {
      // `texts` is called unchecked here, so a caller that passes `tell` must pass a callable
      // `texts` too.
      tell(texts("KeptInvoiceNoSale", "發票無法記錄到銷售單, 找不到銷售單: ") + r.saleId + " " + invoice);
    }
  }
  return recorded;
}
