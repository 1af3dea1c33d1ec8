// The named values and printed lines of an order's template receipt and of
// the customer display.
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

std::string ReceiptValues::value(const std::string& name) const {
  for (const auto& [n, v] : values)
    if (n == name) return v;
  return {};
}

void ReceiptValues::set(const std::string& name, std::string text) {
  for (auto& [n, v] : values)
    if (n == name) {
      v = std::move(text);
      return;
    }
  values.emplace_back(name, std::move(text));
}

std::string discountText(Money rate, int decimals) {
  if (rate >= Money::whole(1)) return formatMoney(-rate, false, decimals);
  if (rate <= Money()) return {};
  // A fraction of the price: 0.85 is "85折", 0.9 "9折".
  const std::int64_t n = rate.units() * 100 / Money::scale;
  return std::to_string(n % 10 != 0 ? n : n / 10) + "折";
}

int discountPercentShown(int percent) {
  if (percent < 5) return 0;
  // A 10 % discount prints as 10, not 15: only what lies between two
  // multiples of 5 moves up.
  return percent % 5 == 0 ? percent : percent - percent % 5 + 5;
}

std::string discountOffText(Money regularAmount, Money goodsAmount) {
  if (regularAmount <= Money()) return {};
  const Money off = regularAmount - goodsAmount;
  const Money percent = Money::mulDiv(off, Money::whole(100), regularAmount, 0);
  const int p = percent.valid() ? static_cast<int>(percent.units() / Money::scale) : 0;
  return "Discount " + std::to_string(discountPercentShown(p)) + "% off";
}

std::string invoiceText(const std::string& init, std::int32_t count) {
  if (init.empty() || count == 0) return {};
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08d", count);
  return init + digits;
}

std::string invoiceNumberShown(const std::string& id, bool resetInvoice) {
  if (resetInvoice && id.size() > 4) return id.substr(id.size() - 4);
  return id;
}

std::string callNumberShown(const std::string& tid, const std::string& id) {
  if (tid.size() == 4) return tid;
  return id.size() > 3 ? id.substr(id.size() - 3) : id;
}

std::string timeOfDayText(std::int32_t stamp) {
  if (stamp < 0) return "00:00";
  dbDateTime t;
  t.stamp = stamp;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour(), t.minute());
  return text;
}

std::string receiptDateText(std::int32_t stamp) {
  dbDateTime t;
  t.stamp = stamp;
  return t.formatDateLocale() + " " + timeOfDayText(stamp);
}

Money regularAmountOf(const std::vector<OrderLine>& lines) {
  Money sum;
  for (const OrderLine& l : lines)
    if (l.product != 0) sum += l.listPrice * l.quantity;
  return sum;
}

std::vector<LineGroup> groupEqualRows(const std::vector<OrderLine>& lines, int decimals) {
  std::vector<LineGroup> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].product == 0) continue;
    LineGroup g{i, lines[i].quantity, lines[i].amount};
    // Equal as printed: the same product at the same unit price text.
    const std::string price = formatMoney(lines[i].price, false, decimals);
    while (i + 1 < lines.size() && lines[i + 1].product == lines[g.first].product &&
           formatMoney(lines[i + 1].price, false, decimals) == price) {
      ++i;
      g.quantity += lines[i].quantity;
      g.amount += lines[i].amount;
    }
    groups.push_back(g);
  }
  return groups;
}

std::u16string wideTextOf(const dbArray<signed char>& bytes) {
  // UTF-16 in the byte order the till writes.
  std::u16string out;
  const std::size_t n = bytes.length() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

std::array<std::string, 16> lineCells(const OrderLine& l, int d, MoneyForm form) {
  auto m = [d, form](Money v) { return formatIn(v, form, d); };
  return {std::to_string(l.product), std::to_string(l.item), l.name, std::to_string(l.quantity), m(l.price),
          m(l.amount), std::to_string(l.mark), m(l.actualPrice), m(l.listPrice), l.discountRate, l.barcode,
          l.optionNames, l.optionIds, std::string(1, l.ticketMark), std::string(1, l.stickerMark),
          std::to_string(l.package)};
}

namespace {

// What a receipt line takes of its product.
struct PrintedProduct {
  std::string barcode, name, receiptName;
  std::u16string wideName;
  bool printReceipt = true;
};

std::optional<PrintedProduct> productOf(WWWconnection& con, std::int32_t oid) {
  putString(con, "Product");
  putValue<std::int32_t>(con, oid);
  try {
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

ReceiptValues OrderCore::receiptValues(const ReceiptScreen& screen, const ReceiptSwitches& switches,
                                       ValuesFor purpose) {
  Order& o = order;
  const int d = settings_.decimals;
  const bool display = purpose == ValuesFor::customerDisplay;
  ReceiptValues out;
  out.set("uid", o.uid);
  out.set("startTime", timeOfDayText(o.startStamp.stamp));
  out.set("soCategory", screen.soCategoryName);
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
    if (screen.noProductPrint) continue;
    const std::string priceText = money(l.price);
    // Lines priced "0" stay off the display, and off a plain template.
    if ((display || settings_.face.receiptPlainTemplate) && switches.noPrintZero && priceText == "0") continue;
    if (screen.saved && switches.useNewSetting && l.ticketMark != 'Y') {
      earlier += l.amount;
      continue;
    }
    added += l.amount;
    // A line sold above its regular price counts at its price.
    if (l.listPrice < l.price && (display || l.price > Money())) l.listPrice = l.price;
    regular += l.listPrice * l.quantity;

    const OrderLine* before = nullptr;
    if (display || !settings_.face.receiptMergeNeedsDealMark) {
      if (i > 0) before = &o.lines[i - 1];
    } else if (o.lines[lastPrinted].mark > 0) {
      before = &o.lines[lastPrinted];
    }
    if (switches.combinePrint && !out.lines.empty() && !firstRow && before != nullptr &&
        before->product == l.product && money(before->price) == priceText) {
      ReceiptLine& last = out.lines.back();
      quantities.back() += l.quantity;
      amounts.back() += l.amount;
      last.cells[3] = std::to_string(quantities.back());
      last.cells[5] = money(amounts.back());
      last.cells[11] += "/" + l.optionNames;
      continue;
    }

    const auto cells = lineCells(l, d);
    const std::optional<PrintedProduct> p = productOf(con, l.product);
    if (!display && p && !p->printReceipt && l.price.isZero()) continue;
    // A line whose product cannot be read still prints, under the name it
    // has on the screen, so the lines add up to the total; a free one
    // (price 0) is left out as a product not printed.
    if (!display && !p && l.price.isZero()) continue;
    ReceiptLine line;
    const std::size_t copied = display ? 12 : 11;
    for (std::size_t c = 1; c <= copied; ++c) line.cells[c] = cells[c];
    line.cells[12] = l.name;
    if (p) {
      line.cells[0] = p->barcode;
      line.cells[12] = p->name;
      line.wideName = p->wideName;
      if (!p->receiptName.empty()) line.cells[2] = p->receiptName;
    }
    if (!display) {
      lastPrinted = i;
      if (switches.printPackage) {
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
        mark = formatNumber(left - o.markLeft, d);
      }
    } catch (const LinkError&) {
    }
  }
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
