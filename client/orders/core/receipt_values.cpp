// The named values and printed lines of an order's template receipt and of
// the customer display: the texts and lines; the order core fills them in
// order_receipt_values.cpp.
#include "client/orders/core/receipt_values.h"

#include <cstdio>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order_line.h"
#include "engine/datetime.h"
#include "schema/customer.h"
#include "schema/product.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"

namespace orders {

// Linear search that returns a copy of the first match. A name set to an empty text and one that
// was never set give the same result.
std::string ReceiptValues::value(const std::string& name) const {
  for (const auto& [n, v] : values)
    if (n == name) return v;
  return {};
}

// Overwrites an existing entry in place, so it keeps its position and names added through here
// stay unique.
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
  // A zero or negative rate means no discount text.
  if (rate <= Money()) return {};
  // A fraction of the price: 0.85 is "85折", 0.9 "9折".
  const std::int64_t n = rate.units() * 100 / Money::scale;
  // The percentage was cut, not rounded, to a whole number: 0.855 gives 85 and "85折". A multiple
  // of ten loses its zero, so 0.9 gives 90 and "9折".
  return std::to_string(n % 10 != 0 ? n : n / 10) + "折";
}

// For example 12 becomes 12 - 2 + 5 = 15. A negative percentage falls under the first test and
// gives 0.
int discountPercentShown(int percent) {
  if (percent < 5) return 0;
  // A 10 % discount prints as 10, not 15: only what lies between two
  // multiples of 5 moves up.
  return percent % 5 == 0 ? percent : percent - percent % 5 + 5;
}

std::string discountOffText(Money regularAmount, Money goodsAmount) {
  // Also keeps a zero divisor out of the mulDiv below.
  if (regularAmount <= Money()) return {};
  const Money off = regularAmount - goodsAmount;
  // Regular 200 sold for 170: off is 30, and 30 * 100 / 200 = 15 percent.
  const Money percent = Money::mulDiv(off, Money::whole(100), regularAmount, 0);
  // An invalid quotient counts as no discount, so the text then reads 0%.
  const int p = percent.valid() ? static_cast<int>(percent.units() / Money::scale) : 0;
  return "Discount " + std::to_string(discountPercentShown(p)) + "% off";
}

std::string invoiceText(const std::string& init, std::int32_t count) {
  if (init.empty() || count == 0) return {};
  char digits[32];
  // Pads with zeros but never cuts: prefix "AB" with 1234 gives "AB00001234".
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

// Only neighbouring rows merge: A, A, B, A gives three groups. An empty row between two equal rows
// also separates them.
std::vector<LineGroup> groupEqualRows(const std::vector<OrderLine>& lines, int decimals) {
  std::vector<LineGroup> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].product == 0) continue;
    // The index refers to the full list, empty rows included.
    LineGroup g{i, lines[i].quantity, lines[i].amount};
    // Equal as printed: the same product at the same unit price text.
    const std::string price = formatMoney(lines[i].price, false, decimals);
    // Comparing texts joins prices that differ only beyond the shown decimals. The loop moves the
    // outer index, so merged rows are not visited again.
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
  // Clearing the lowest bit drops an odd last byte, which keeps bytes[i + 1] within the array.
  const std::size_t n = bytes.length() & ~std::size_t{1};
  for (std::size_t i = 0; i < n; i += 2) {
    // Without the unsigned cast a byte of 0x80 or more would be sign-extended and overwrite the
    // high half.
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

// The position of each cell is its grid column, so the order here must match the grid.
std::array<std::string, 16> lineCells(const OrderLine& l, int d, MoneyForm form) {
  auto m = [d, form](Money v) { return formatIn(v, form, d); };
  return {std::to_string(l.product), std::to_string(l.item), l.name, std::to_string(l.quantity), m(l.price),
          m(l.amount), std::to_string(l.mark), m(l.actualPrice), m(l.listPrice), l.discountRate, l.barcode,
          l.optionNames, l.optionIds, std::string(1, l.ticketMark), std::string(1, l.stickerMark),
          std::to_string(l.package)};
}

}  // namespace orders
