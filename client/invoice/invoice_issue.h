#pragma once
// The invoice of a sale at checkout, after the sale is stored and before
// its receipt prints: a paper roll, an e-invoice file, the outside
// program's files, a hand-written number, or none. One issue for every
// sales screen, over the sale's values as the order core holds them; the
// alternate layout's differences are a flag.
//
// The issue takes the invoice number from the terminal's stock or from the
// number-range service (through the hidden settings form, which stores the
// stock when it goes), checks it with the server (LISTRECORD "SOInvoice"),
// produces the invoice and records the number on the stored sale (UPDATE
// "SOInvoice"). It starts itself again from the beginning after a cancelled
// input or a failure the next attempt can overcome, but never for ever: a
// number service that keeps failing ends the issue without an invoice
// after a second try.
//
// An issued number is never handed out twice and always reaches its sale:
// the number stock is stored past it and the invoice kept on the till
// (invoice_record.h) before the record is sent; a record the server does
// not answer, also after a new login and a few tries, stays kept and is
// settled at the next contact, and the cashier is told once and sells on.
//
// The order core calls it through its invoice hook (registerInvoiceIssue).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/invoice/invoice_record.h"
#include "client/invoice/invoice_sale.h"

class WWWconnection;
class TInvoicePortForm;

namespace ui {
class TComponent;
}

class InvoiceIssue {
 public:
  InvoiceIssue(ui::TComponent* owner, WWWconnection& link, InvoiceSale& sale, bool alternate);
  // Runs the issue (again after each restart) until it ends.
  void run();

  // The donation and carrier codes last entered ("0" until one is).
  std::string donation = "0", carrier = "0";
  // A new login on the same link after it broke (false when the server
  // cannot be reached); none: the issue never logs in again.
  std::function<bool()> reconnect;
  // The screen's translated texts; none: the defaults.
  InvoiceTexts texts;

  // Tries of the number service in online mode before the sale goes
  // without an e-invoice; sends of a record before it is kept for later.
  static constexpr int serviceTries = 2, recordTries = invoiceRecordTries;

 private:
  enum class Step { end, restart };
  Step once();
  std::string tr(const char* key, const char* defaultText) const;
  // How many sales carry the number (LISTRECORD "SOInvoice"), asked again on
  // a new login after a broken link; none when the server cannot be asked.
  std::optional<std::int32_t> numberUses(const std::string& track, const std::string& number);
  // The text of the server's refusal to look a number up (a default when
  // it gave none).
  std::string refusalText() const;
  std::string refusal_;
  // The record on the stored sale (an issued or hand-written invoice kept
  // on the till first, `keptKey_`).
  void record();
  // The number stock stored and the invoice kept before anything can stop
  // the till.
  void keepIssued(TInvoicePortForm& port);
  std::int64_t keptKey_ = 0;
  int serviceFailures_ = 0;
  InvoiceSale& sale_;
  ui::TComponent* owner_;
  WWWconnection& link_;
  bool alternate_;
};

// Puts the issue behind the order core's invoice hook.
void registerInvoiceIssue();

namespace orders {
class OrderCore;
}
// The stored sale's values as the order core holds them (its amounts in
// the face's totals form).
InvoiceSale invoiceSaleOf(const orders::OrderCore& core);
