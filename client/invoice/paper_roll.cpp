/*
 * Turns a stored sale into rows on the paper roll and runs the night market's invoice from dialog
 * to server. issueNightInvoice settles older kept invoices, asks for the kind of invoice, has
 * fillRollItems build the grid, prints it and moves the roll's next number on. Only then does
 * recordSaleInvoice send the result, so the roll's position is stored before the server is
 * involved. The small conversions turn unreadable text into 0 instead of throwing.
 */
#include "client/invoice/paper_roll.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_port_form.h"
#include "client/orders/core/link_exchange.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

using namespace ui;

namespace {

// Passed to rollNumbersUsed: 17 rows take one number, 18 take two.
constexpr int itemsPerNumber = 17;

// The night market's invoice on its stored sale: an issued or hand-written
// one kept on the till until the server has it; none sent once.
void recordSaleInvoice(TComponent* owner, WWWconnection& link, const InvoiceSale& sale,
                       const std::function<bool()>& reconnect, const InvoiceTexts& texts);

// Rounds towards minus infinity: 12.9 gives "12", -2.5 gives "-3".
std::string floored(double amount) { return std::to_string(static_cast<long long>(std::floor(amount))); }

// The line's product category name (SELECT "Product", then
// "ProductCategory"); false when either is not found.
bool categoryOfProduct(WWWconnection& link, std::int32_t product, std::string& name) {
  // Two exchanges on the link, the second using the category id read from the first. `name` is set
  // only on success, so the caller can keep the product's name otherwise.
  putString(link, "Product");
  putValue<std::int32_t>(link, product);
  if (invoiceReplyStatus(link, SELECT) != STATUS_DONE) return false;
  std::int32_t category = 0;
  try {
    Product p;
    readRecord(p, link);
    category = static_cast<std::int32_t>(p.category.getOid());
  } catch (const LinkError&) {
    return false;
  }
  putString(link, "ProductCategory");
  putValue<std::int32_t>(link, category);
  if (invoiceReplyStatus(link, SELECT) != STATUS_DONE) return false;
  try {
    ProductCategory c;
    readRecord(c, link);
    name = c.name;
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

}  // namespace

double invoiceAmountOf(const std::string& text) {
  try {
    return parseAmount(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

std::int32_t invoiceNumberOf(const std::string& text) {
  try {
    return parseIntText(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

// Folds a broken link and a cut reply into STATUS_REFUSED, so callers need to test only for
// STATUS_DONE. The rest of the reply is still unread on the link, and the caller must read it.
std::int32_t invoiceReplyStatus(WWWconnection& link, std::int32_t command) {
  if (!orders::exchange(link, command)) return STATUS_REFUSED;
  try {
    return getValue<std::int32_t>(link);
  } catch (const LinkError&) {
    return STATUS_REFUSED;
  }
}

// Counts bytes, not characters; a remark of four bytes or fewer comes back unmasked.
std::string maskedCard(const std::string& remark) {
  if (remark.size() <= 4) return remark;
  return std::string(remark.size() - 4, '*') + remark.substr(remark.size() - 4);
}

// An invoice without rows still takes one number. With 17 per number, 34 rows give 33 / 17 + 1 = 2
// and 35 give 3. `perNumber` must not be 0.
std::int32_t rollNumbersUsed(int items, int perNumber) {
  return items <= 0 ? 1 : (items - 1) / perNumber + 1;
}

void warnIfRollEnding(TComponent* owner, std::int32_t next, const InvoiceTexts& texts) {
  const auto tr = [&texts](const char* key, const char* def) { return texts ? texts(key, def) : std::string(def); };
  // Only the last three digits count, and they are what the message shows: 12345247 warns with
  // 247.
  const int m = next % 1000;
  if ((m >= 244 && m <= 249) || (m >= 494 && m <= 499) || (m >= 744 && m <= 749) || (m >= 994 && m <= 999))
    showMessageBox(tr("InvoiceUseTo", "發票編號已經用到") + std::to_string(m) + tr("InvoiceUseChange", ", 請更換."),
                   owner);
}

void fillRollItems(TInvoicePortForm& port, WWWconnection& link, const InvoiceSale& sale,
                   const std::string& oneLineAmount, const RollItems& rules) {
  const bool twoLines = port.UseTwoLines.Checked();
  TStringGrid& items = port.grid;
  items.setColCount(twoLines ? 3 : 2);
  // Cuts the grid back to its title row, so filling the same form again leaves no old items
  // behind.
  items.setRowCount(1);
  const auto addRow = [&](const std::string& name, const std::string& amount, const std::string& detail) {
    const int r = items.RowCount();
    items.setRowCount(r + 1);
    items.Cells[0][r] = name;
    items.Cells[1][r] = amount;
    if (twoLines) items.Cells[2][r] = detail;
    return r;
  };
  // The one-line text replaces the sale's lines only; the fee and discount rows below are still
  // added.
  if (!port.oneLine.Text().empty()) {
    addRow(port.oneLine.Text(), oneLineAmount, "");
  } else {
    for (std::size_t i = 0; i < sale.lines.size(); ++i) {
      const InvoiceSale::Line& l = sale.lines[i];
      const double amount = invoiceAmountOf(l.amount);
      // The row goes in under the product's name first, so a failed category lookup leaves a
      // complete item. The lookup costs link exchanges and is made only when categories are
      // printed.
      const int row = addRow(l.name, floored(amount), l.price + " X" + l.quantity);
      std::string category;
      if (!port.printCategory.Checked() || !categoryOfProduct(link, l.product, category)) continue;
      if (twoLines && i == 0) {
        items.Cells[0][row] = category;
        continue;
      }
      // 0 stands for "no earlier row", which works because row 0 holds the titles. For categories
      // A, B, A, joinAnyEarlierRow gives the rows A, B; without it the second A is not next to the
      // first and stays a row of its own.
      int earlier = 0;
      if (rules.joinAnyEarlierRow) {
        for (int r = 1; r < row && earlier == 0; ++r)
          if (items.cell(0, r) == category) earlier = r;
      } else if (row > 1 && items.cell(0, row - 1) == category) {
        earlier = row - 1;
      }
      // In two-line mode each row carries its own price and quantity, so rows of one category are
      // not joined.
      if (earlier != 0 && !twoLines) {
        // The earlier cell is already floored: 10.6 followed by 5.6 adds 5.6 to 10 and prints 15.
        // The row just added is the last one, so setting the row count to its index removes it.
        items.Cells[1][earlier] = floored(invoiceAmountOf(items.cell(1, earlier)) + amount);
        items.setRowCount(row);
      } else {
        items.Cells[0][row] = category;
      }
    }
  }
  // The fee and discount are compared as text with "0" and printed as they stand, without
  // flooring.
  if (sale.totalFee != "0") addRow("服務費", sale.totalFee, "");
  if (rules.discountRow && sale.discountAmount != "0") addRow("折讓", "-" + sale.discountAmount, "");
}

void issueNightInvoice(TComponent* owner, WWWconnection& link, InvoiceSale& sale,
                       const std::function<bool()>& reconnect, const InvoiceTexts& texts) {
  // settleKeptInvoices calls its texts unchecked, so an empty `texts` is replaced by one that
  // returns the defaults.
  settleKeptInvoices(link, texts ? texts : InvoiceTexts([](const char*, const char* d) { return std::string(d); }),
                     [owner](const std::string& text) { showMessageBox(text, owner); });
  auto dialog = std::make_unique<TInvoiceForm>(owner);
  if (texts) dialog->texts = texts;
  dialog->uid.setText(sale.uid);
  const int choice = dialog->ShowModal();
  // Cleared before the choice is looked at, so closing the dialog, a missing printer or a failed
  // print all end as "no invoice": an empty track and "0".
  sale.init.clear();
  sale.count = "0";
  if (choice == mrYes) {
    auto port = std::make_unique<TInvoicePortForm>(owner);
    port->edBuyer.setText(dialog->uid.Text() + " " + sale.customer);
    port->edDateTime.setText(formatDateSlashed(sale.transDate) + " " + formatTimeHm(sale.transDate));
    port->receivedText = formatAmount(invoiceAmountOf(sale.receive) + invoiceAmountOf(sale.receive2) + invoiceAmountOf(sale.receive3));
    port->changeText = sale.change;
    port->paymentText = sale.payment;
    port->edCreditNo.setText(maskedCard(sale.remark));
    // Here only neighbouring lines of one category join, and a discount gets no row.
    fillRollItems(*port, link, sale, sale.totalAmount, RollItems{false, false});
    // Without a printer nothing is printed: the roll keeps its number and
    // the sale records no invoice.
    bool printed = !port->ListBox1.Items.empty();
    try {
      port->btnPrintClick(nullptr);
    } catch (const std::exception& e) {
      // A failed print is shown and not passed on; the roll keeps its number, and the sale is
      // still sent below without an invoice.
      showMessageBox(e.what(), owner);
      printed = false;
    }
    if (printed) {
      // Going through an integer drops leading zeros: "00000123" is recorded as "123".
      const std::int32_t number = invoiceNumberOf(dialog->count.Text());
      sale.init = dialog->init.Text();
      sale.count = std::to_string(number);
      // The roll's next number never goes back below one it has given on
      // its track.
      const std::int32_t next = number + rollNumbersUsed(port->grid.RowCount() - 1, itemsPerNumber);
      // The title row is not counted: number 100 with 20 item rows takes two numbers, so `next` is
      // 102. If the roll already stands at 200 on the same track it stays there; on another track
      // it becomes 102.
      port->nextNumber = port->currentTrack == sale.init ? std::max(port->nextNumber, next) : next;
      port->currentTrack = sale.init;
      // The printed numbers are never offered again, whatever follows.
      port->storeNow();
      warnIfRollEnding(owner, port->nextNumber, texts);
    }
    // The roll's track and next number are stored as the form goes.
    port.reset();
  } else if (choice == mrOk) {
    sale.init = dialog->init.Text();
    // The minus sign marks a hand-written number: 123 becomes "-123". Widening to 64 bits first
    // keeps the negation from overflowing.
    sale.count = std::to_string(-static_cast<std::int64_t>(invoiceNumberOf(dialog->count.Text())));
  }
  // Must be read before the dialog is destroyed on the next line.
  sale.uid = dialog->uid.Text();
  dialog.reset();
  recordSaleInvoice(owner, link, sale, reconnect, texts);
}

namespace {

void recordSaleInvoice(TComponent* owner, WWWconnection& link, const InvoiceSale& sale,
                       const std::function<bool()>& reconnect, const InvoiceTexts& texts) {
  const InvoiceRecord r = invoiceRecordOf(sale);
  if (!r.init.empty()) {
    // keepIssuedInvoice runs as an argument, so the row is committed before recordIssuedInvoice
    // sends anything.
    recordIssuedInvoice(owner, link, reconnect, r, keepIssuedInvoice(r), invoiceRecordTries, texts);
    return;
  }
  // With no invoice there is no number to lose, so nothing is kept or retried; a failure only
  // shows a message.
  std::string refusal;
  if (sendInvoiceRecord(link, r, refusal) != InvoiceRecordAnswer::recorded)
    showMessageBox(texts ? texts("NoInvoiceChange", "無法更改發票.") : std::string("無法更改發票."), owner);
}

}  // namespace
