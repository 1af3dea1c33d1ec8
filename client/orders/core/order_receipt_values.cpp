// The order core's receipt values: a product's description and the named
// values and lines of the order's template receipt and customer display.
#include "client/orders/core/receipt_values.h"
#include <cstdio>
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "engine/datetime.h"
#include "schema/customer.h"
#include "schema/product.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"

namespace orders {

namespace {

// What a receipt line takes of its product.
struct PrintedProduct {
  std::string barcode, name, receiptName;
  std::u16string wideName;
  bool printReceipt = true;
};

// Returns nothing when the exchange fails, the status is not STATUS_DONE or the reply breaks off.
// receiptValues then falls back on what the order line itself holds, so one unreadable product
// does not stop the receipt.
std::optional<PrintedProduct> productOf(WWWconnection& con, std::int32_t oid) {
  putString(con, "Product");
  putValue<std::int32_t>(con, oid);
  try {
    // The status stands before the record in the reply and has to be taken off first; the || keeps
    // it from being read after a failed exchange.
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    Product p;
    readRecord(p, con);
    PrintedProduct out;
    out.barcode = p.barcode;
    out.name = p.name;
    out.receiptName = p.rName;
    out.printReceipt = p.printReceipt;
    out.wideName = wideTextOf(p.uniName);
    return out;
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

}  // namespace

// Every failure gives an empty text, so a caller cannot tell it from a product that has no
// description.
std::string OrderCore::productDescription(std::int32_t product) {
  WWWconnection& con = session_.link();
  putString(con, "Product");
  putValue<std::int32_t>(con, product);
  try {
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return {};
    Product p;
    readRecord(p, con);
    return p.description2;
  } catch (const LinkError&) {
    return {};
  }
}

// Takes line amounts, sale amount, quantity and change as computeTotals left them, so that has to
// run after an edit and before this. The order is not const here because the loop can raise a
// line's list price in the order itself.
ReceiptValues OrderCore::receiptValues(const ReceiptScreen& screen, const ReceiptSwitches& switches,
                                       ValuesFor purpose) {
  Order& o = order;
  const int d = settings_.decimals;
  const bool display = purpose == ValuesFor::customerDisplay;
  ReceiptValues out;
  out.set("uid", o.uid);
  out.set("startTime", timeOfDayText(o.startStamp.stamp));
  out.set("soCategory", screen.soCategoryName);
  // The display gets no coupon values at all, not even empty ones. On a receipt, 50 left and 20
  // used give couponOld 50, couponUse 20 and couponLeft 30.
  if (!display) {
    out.set("couponOld", money(o.couponLeft));
    out.set("couponUse", money(o.couponUse));
    out.set("couponLeft", money(o.couponLeft - o.couponUse));
  }
  out.set("discountAmount", money(o.discountAmount));
  out.set("invoice", invoiceText(o.init, o.count));
  out.set("discountString", discountText(o.discountRate, d));
  out.set("invoice_no", invoiceNumberShown(o.id, switches.resetInvoice));
  out.set("invoice_no3", callNumberShown(o.tid, o.id));
  out.set("totalFee", money(o.totalFee));
  out.set("personCount", std::to_string(o.personCount));

  // The lines: earlier ones (already sent to the kitchen, after a save)
  // only count; equal rows in a row merge with combinePrint.
  WWWconnection& con = session_.link();
  Money earlier, added, regular;
  // This and amounts run parallel to out.lines, one entry for each receipt line, so a merge adds
  // numbers instead of reading them back from cell text.
  std::vector<std::int64_t> quantities;
  std::vector<Money> amounts;
  std::size_t lastPrinted = 0;  // P: the sales line the last receipt line came from
  std::string lastGroup;        // G
  bool first = true;
  for (std::size_t i = 0; i < o.lines.size(); ++i) {
    OrderLine& l = o.lines[i];
    if (l.product == 0) continue;
    const bool firstRow = first;
    first = false;
    // Leaves before anything is summed, so oldAmount, newAmount and totalOrgAmount come out as
    // zero when products are not printed.
    if (screen.noProductPrint) continue;
    const std::string priceText = money(l.price);
    // Lines priced "0" stay off the display, and off a plain template.
    if ((display || settings_.face.receiptPlainTemplate) && switches.noPrintZero && priceText == "0") continue;
    if (screen.saved && switches.useNewSetting && l.ticketMark != 'Y') {
      earlier += l.amount;
      continue;
    }
    // The product's own print setting is checked further down, so a line left out for that reason
    // has already been counted here.
    added += l.amount;
    // A line sold above its regular price counts at its price.
    if (l.listPrice < l.price && (display || l.price > Money())) l.listPrice = l.price;
    // A list price of 10 sold at 8, three pieces, adds 30 here against 24 in the sale amount,
    // which makes a discount of 6. With a list price of 0 the line above first raises it to 8, so
    // the line adds 24 and no discount.
    regular += l.listPrice * l.quantity;

    // Staying null bars the merge. Without the deal mark rule the candidate is the order row
    // directly above; with it, the row the last receipt line came from, provided that row's mark
    // is above zero.
    const OrderLine* before = nullptr;
    if (display || !settings_.face.receiptMergeNeedsDealMark) {
      if (i > 0) before = &o.lines[i - 1];
    } else if (o.lines[lastPrinted].mark > 0) {
      before = &o.lines[lastPrinted];
    }
    // Prices are compared as shown, so two that give the same text count as equal.
    if (switches.combinePrint && !out.lines.empty() && !firstRow && before != nullptr &&
        before->product == l.product && money(before->price) == priceText) {
      // Quantities 2 and 3 at price 10 become one line with quantity 5 and amount 50, with the
      // option names joined by a slash. lastPrinted stays on the first row of the run.
      ReceiptLine& last = out.lines.back();
      quantities.back() += l.quantity;
      amounts.back() += l.amount;
      last.cells[3] = std::to_string(quantities.back());
      last.cells[5] = money(amounts.back());
      last.cells[11] += "/" + l.optionNames;
      continue;
    }

    const auto cells = lineCells(l, d);
    // Asked for after the merge test, so a merged row costs no request to the server.
    const std::optional<PrintedProduct> p = productOf(con, l.product);
    // A line with a price prints even when its product is marked as not printed; otherwise the
    // printed lines would fall short of the total.
    if (!display && p && !p->printReceipt && l.price.isZero()) continue;
    // A line whose product cannot be read still prints, under the name it
    // has on the screen, so the lines add up to the total; a free one
    // (price 0) is left out as a product not printed.
    if (!display && !p && l.price.isZero()) continue;
    ReceiptLine line;
    const std::size_t copied = display ? 12 : 11;
    // Cell 0 is passed over because it is filled with the barcode once the product has been read.
    for (std::size_t c = 1; c <= copied; ++c) line.cells[c] = cells[c];
    line.cells[12] = l.name;
    if (p) {
      line.cells[0] = p->barcode;
      line.cells[12] = p->name;
      line.wideName = p->wideName;
      // The receipt name is optional; without one, cell 2 keeps the text from lineCells.
      if (!p->receiptName.empty()) line.cells[2] = p->receiptName;
    }
    if (!display) {
      lastPrinted = i;
      if (switches.printPackage) {
        // Packages 3, 3, 0, 3 print as "3) ", "- ", no prefix and "3) " again: a line outside a
        // package also updates lastGroup, so the number is repeated after it.
        const std::string group = std::to_string(l.package);
        if (l.package != 0)
          line.cells[2] = (group != lastGroup ? group + ") " : std::string("- ")) + line.cells[2];
        lastGroup = group;
      }
    }
    out.lines.push_back(std::move(line));
    quantities.push_back(l.quantity);
    amounts.push_back(l.amount);
  }

  // Counts what reached the receipt, merged rows included, but not the earlier or skipped lines;
  // o.totalQuantity covers the whole order.
  std::int64_t printedQuantity = 0;
  for (std::int64_t q : quantities) printedQuantity += q;
  const bool orderQuantity = display || !settings_.face.receiptQuantityOfLines;
  out.set("totalQuantity", std::to_string(orderQuantity ? o.totalQuantity : printedQuantity));

  // The customer: every field empty without one, or when it cannot be read.
  static const char* const customerFields[] = {"customer_name", "customer_person", "customer_id", "customer_fax",
                                               "customer_telephone", "customer_remark", "address1", "address2",
                                               "address3", "address4", "customer_markLeft"};
  for (const char* f : customerFields) out.set(f, "");
  std::string mark;
  if (o.customer != 0) {
    putString(con, "Customer");
    putValue<std::int32_t>(con, o.customer);
    try {
      if (exchange(con, SELECT) && getValue<std::int32_t>(con) == STATUS_DONE) {
        Customer c;
        readRecord(c, con);
        // Fields are set after the whole record has been read, so a reply that breaks off leaves
        // them all empty rather than half filled.
        out.set("customer_name", c.name);
        out.set("customer_person", c.person);
        out.set("customer_id", c.id);
        out.set("customer_fax", c.fax);
        out.set("customer_telephone", c.telephone);
        out.set("customer_remark", c.remark);
        out.set("address1", c.address1);
        out.set("address2", c.address2);
        out.set("address3", c.address3);
        out.set("address4", c.address4);
        const Money left = fromWire(c.markLeft);
        out.set("customer_markLeft", formatNumber(left, d));
        // The difference between the stored balance and the one the order holds: 120 on the server
        // and 100 in the order give a mark of 20.
        mark = formatNumber(left - o.markLeft, d);
      }
    } catch (const LinkError&) {
    }
  }
  // A text from the screen wins even when it is empty; the computed mark is used when the screen
  // supplies none.
  out.set("mark", screen.markText ? *screen.markText : mark);
  out.set("date", receiptDateText(o.transDate.stamp));
  out.set("employee", o.employeeName);
  out.set("totalAmount", money(o.saleAmount));
  const Money* received[] = {&o.receive, &o.receive2, &o.receive3};
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k + 1);
    out.set("payment" + n, screen.paymentNames[k]);
    out.set("payment" + n + "_amount", money(*received[k]));
  }
  out.set("fee", money(o.totalFee));
  out.set("totalPayment", money(o.totalAmount));
  out.set("oldAmount", money(earlier));
  out.set("newAmount", money(added));
  out.set("remark", o.remark);
  out.set("seatNo", o.seatNo);
  out.set("change", money(o.change));
  out.set("totalOrgAmount", formatNumber(regular, d));
  out.set("totalDiscountAmount", money(regular - o.saleAmount));
  out.set("totalDiscountOff", discountOffText(regular, o.saleAmount));
  out.set("octopus", display ? "歡迎使用八達通" : "");
  return out;
}

}  // namespace orders
