#pragma once
// The paper invoice roll: the items an invoice printer prints for a sale,
// the warning when the roll nears its end, and the night market's own
// invoice at checkout, which prints on the roll (or records a hand-written
// number, or none) and records the number on the stored sale.
#include <cstdint>
#include <functional>
#include <string>

#include "client/invoice/invoice_record.h"
#include "client/invoice/invoice_sale.h"

class TInvoicePortForm;
class WWWconnection;

namespace ui {
class TComponent;
}

// How the sale's lines become the roll's items.
struct RollItems {
  // A line of a category already printed joins that row (the sales
  // screen: any earlier row; false: only the row just above it).
  bool joinAnyEarlierRow = true;
  // A discount off the total prints as an item of its own ("折讓").
  bool discountRow = true;
};

// The sale's items on the roll form's grid (row 0 its titles): one item of
// the form's oneLine text and `oneLineAmount`, or a row per line (the name
// and the floored amount; in two-line mode also "price Xquantity"); with
// printCategory the product's category in place of its name, lines of one
// category joined into one row in one-line mode; then the fee.
void fillRollItems(TInvoicePortForm& port, WWWconnection& link, const InvoiceSale& sale,
                   const std::string& oneLineAmount, const RollItems& rules);
// The roll's numbers a printed invoice of `items` rows takes: one per
// started group of `perNumber` rows.
std::int32_t rollNumbersUsed(int items, int perNumber);
// "發票編號已經用到N, 請更換." when the next number lies in the last six of
// a block of 250 (244 to 249, 494 to 499, ...).
void warnIfRollEnding(ui::TComponent* owner, std::int32_t next, const InvoiceTexts& texts = {});
// The remark's bytes but the last four hidden ("1234567890" -> "******7890").
std::string maskedCard(const std::string& remark);
// The invoice's texts as numbers: an amount, a whole number (0 when the
// text is none).
double invoiceAmountOf(const std::string& text);
std::int32_t invoiceNumberOf(const std::string& text);
// A request's int32 status; refused when the link broke.
std::int32_t invoiceReplyStatus(WWWconnection& link, std::int32_t command);

// The night market's invoice of a stored sale (sale.orderOid, its texts):
// the invoice dialog, then the roll ("列印"), a hand-written number (kept
// negated) or none; the number recorded with "SOInvoice" as the sales
// screens record theirs (kept on the till until the server has it, a new
// login through `reconnect` when the link broke). The roll moves on only by
// what was printed: without a printer the sale keeps no invoice.
// sale.init and sale.count hold the order's invoice afterwards.
void issueNightInvoice(ui::TComponent* owner, WWWconnection& link, InvoiceSale& sale,
                       const std::function<bool()>& reconnect = {}, const InvoiceTexts& texts = {});
