#pragma once
// The invoice number on its stored sale (UPDATE "SOInvoice" [sale's object
// id][track][number]), so that an issued number always reaches its sale and
// is never handed out twice.
//
// An issued invoice is kept in the terminal's local database (KeptInvoice,
// committed, after the number stock has been stored past it) before the
// record is sent, and dropped once the server recorded it. A record that
// cannot get through after a new login and a few tries stays kept, and the
// till settles it at the next login and at the next invoice it issues: the
// sale is first looked up (SELECT "SO") to be the same sale (number and
// branch) on the same server, then recorded. Recording is idempotent on the
// server, so a record whose answer was lost may be sent again.
#include <cstdint>
#include <functional>
#include <string>

class WWWconnection;
namespace ui {
class TComponent;
}

// A translated text of the screen the invoice is issued on: the key's text
// in its language file, else the default.
using InvoiceTexts = std::function<std::string(const char* key, const char* defaultText)>;

// The sale and the invoice a record carries.
struct InvoiceRecord {
  std::int32_t orderOid = 0;
  std::string saleId;  // the sale's number as printed ("" when unknown)
  std::int32_t branch = 0;
  std::string init;    // track ("" for no invoice)
  std::string count;   // number as an integer text ("-123" hand-written)
};

// How one record ended.
enum class InvoiceRecordAnswer {
  recorded,  // the server stored it on the sale
  saleGone,  // the server has no such sale (its text in `refusal`)
  refused,   // another refusal (its text in `refusal`)
  broken,    // the link broke: the server may or may not have it
};

// Sends of an issued invoice's record (a new login between them after a
// broken link) before it is kept on the till for the next contact.
inline constexpr int invoiceRecordTries = 3;

// One UPDATE "SOInvoice" and its answer.
InvoiceRecordAnswer sendInvoiceRecord(WWWconnection& link, const InvoiceRecord& record, std::string& refusal);

// Sends the record up to `tries` times; a broken link is given a new login
// (`reconnect`, when there is one; false when the server cannot be reached)
// before the next try. The last answer.
InvoiceRecordAnswer recordWithRetries(WWWconnection& link, const std::function<bool()>& reconnect,
                               const InvoiceRecord& record, int tries, std::string& refusal);

// An issued invoice as the cashier reads it: track and the number padded to
// 8 digits ("AB00000123", hand-written "AB-00000123").
std::string recordedInvoiceText(const InvoiceRecord& record);

// Records an issued (or hand-written) invoice that is kept under `kept`:
// up to `tries` sends, a new login after a broken link. Recorded, or the
// sale gone (told with the server's text): the row goes. Otherwise it
// stays kept for the next contact and the cashier is told once that the
// invoice is issued and will be recorded.
InvoiceRecordAnswer recordIssuedInvoice(ui::TComponent* owner, WWWconnection& link, const std::function<bool()>& reconnect,
                                 const InvoiceRecord& record, std::int64_t kept, int tries,
                                 const InvoiceTexts& texts);

// Keeps an issued invoice until it is recorded (committed): its key.
std::int64_t keepIssuedInvoice(const InvoiceRecord& record);
void dropKeptInvoice(std::int64_t key);
// The invoices kept for this server (address and backup mode).
int keptInvoiceCount();

// Records the kept invoices of this server on their sales; stops at the
// first broken link (the rest stay kept). A sale the server no longer has,
// or another sale under its object id, is told (`tell`) and its row
// dropped: there is nothing to record onto. The number recorded.
int settleKeptInvoices(WWWconnection& link, const InvoiceTexts& texts,
                       const std::function<void(const std::string&)>& tell);

// The server address and backup mode the till works against now (kept
// with each invoice, compared when settling).
std::string keptInvoiceServer();
bool keptInvoiceBackup();
