// Item entry: scanned or typed codes into order lines (the code readings
// are in item_entry.cpp).
#include <algorithm>
#include <climits>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"

namespace orders {
namespace {

std::string trimmed(std::string_view t) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return std::string(t);
}

// An amount text of the server; invalid for anything that is no amount.
Money amountOf(std::string_view text) {
  try {
    return Money::parse(text);
  } catch (const MoneyTextError&) {
    return Money::invalid();
  }
}

std::int32_t integerOf(std::string_view text) {
  const Money m = amountOf(text);
  return m.valid() ? static_cast<std::int32_t>(m.units() / Money::scale) : 0;
}

}  // namespace

OrderLine freeOrderLine() {
  OrderLine free;
  free.product = 0;
  free.quantity = 0;
  free.ticketMark = free.stickerMark = ' ';
  return free;
}

int OrderCore::freeLine() {
  auto& lines = order.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].product == 0) {
      order.currentLine = static_cast<int>(i);
      return order.currentLine;
    }
  }
  lines.push_back(freeOrderLine());
  order.currentLine = static_cast<int>(lines.size()) - 1;
  return order.currentLine;
}

int OrderCore::fillFromPicker(const PickedProduct& picked, bool withBarcode) {
  const int r = order.currentLine >= 0 && order.currentLine < static_cast<int>(order.lines.size()) &&
                        order.lines[order.currentLine].product == 0
                    ? order.currentLine
                    : freeLine();
  OrderLine& l = order.lines[r];
  l.product = picked.product;
  l.item = r + 1;
  l.name = picked.name;
  l.quantity = 1;
  l.price = l.listPrice = picked.listPrice;
  l.discountRate = "100";
  l.barcode = withBarcode ? picked.barcode : std::string();
  l.optionNames.clear();
  l.optionIds.clear();
  l.ticketMark = l.stickerMark = 'Y';
  l.package = 0;
  order.currentLine = r;
  computeTotals();
  return r;
}

EntryResult OrderCore::enterPicked(const PickedProduct& picked, const EntryPlace& place) {
  if (!picked.barcode.empty()) return enterCode(picked.barcode, place);
  EntryResult result;
  freeLine();
  result.line = fillFromPicker(picked, false);
  // The product board's quantity and price pads count for such a line too.
  OrderLine& l = order.lines[static_cast<std::size_t>(result.line)];
  bool changed = false;
  if (place.newLineQuantity != 1) {
    l.quantity = place.newLineQuantity;
    changed = true;
  }
  if (place.fromPanel && place.pendingPrice && *place.pendingPrice > Money::parse("-1")) {
    l.price = l.listPrice = *place.pendingPrice;
    changed = true;
  }
  if (changed) computeTotals();
  result.stock = picked.stock;
  result.kind = EntryKind::picked;
  return result;
}

EntryResult OrderCore::enterCode(const std::string& text, const EntryPlace& place) {
  EntryResult result;
  result.code = trimmed(text);
  if (result.code.empty()) {
    result.kind = EntryKind::payment;
    devices_.writePoleDisplay(settings_.polePort, formatNumber(order.totalAmount, -1), 1);
    return result;
  }
  if (auto priced = priceBarcodeOf(result.code, settings_.barcode9, settings_.barcode947)) {
    EntryResult added = enterCode(priced->productCode, EntryPlace{false, std::nullopt, place.packageInsertMode,
                                                                  place.productPanelActive, place.stickerPrinting,
                                                                  place.newLineQuantity});
    // The printed price goes only onto the line this code added; a code
    // that found nothing changes no line.
    if ((added.kind == EntryKind::added || added.kind == EntryKind::picked) && added.line >= 0) {
      OrderLine& l = order.lines[added.line];
      l.price = l.actualPrice = l.listPrice = priced->price;
      l.mark = 0;
      computeTotals();
    }
    added.code = result.code;
    return added;
  }
  return lookUpAndAdd(result.code, place);
}

// What lookUp answers for a reply cut short.
constexpr std::int32_t lookupCutShort = INT32_MIN;

std::int32_t OrderCore::lookUp(const std::string& code, ProductFound& found) {
  WWWconnection& con = session_.link();
  putString(con, "BS");
  putValue<std::int32_t>(con, order.branch);
  putString(con, code.c_str());
  exchange(con, SELECT);  // a broken link reads as "no product"
  const std::int32_t n = getValue<std::int32_t>(con);
  if (n != 1) return n;
  try {
    found.id = getString(con);
    found.name = getString(con);
    found.stock = getValue<std::int32_t>(con);
    getValue<std::int32_t>(con);
    found.price = fromWire(getValue<float>(con));
    found.product = getValue<std::int32_t>(con);
    found.category = getValue<std::int32_t>(con);
    getValue<std::int32_t>(con);
    getValue<double>(con);
    found.printBar = getValue<std::int8_t>(con) != 0;
    const std::int32_t m = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < m; ++i) {
      OptionPrice p;
      p.option = integerOf(getString(con));
      p.name = getString(con);
      p.price = amountOf(getString(con));
      if (p.price.valid()) found.optionPrices.push_back(std::move(p));
    }
  } catch (const LinkError&) {
    return lookupCutShort;
  }
  return n;
}

std::optional<std::int32_t> OrderCore::categoryOf(const std::string& barcode) {
  ProductFound found;
  if (lookUp(barcode, found) != 1) return std::nullopt;
  return found.category;
}

EntryResult OrderCore::lookUpAndAdd(const std::string& code, const EntryPlace& place) {
  ProductFound found;
  const std::int32_t n = lookUp(code, found);
  if (n == STATUS_REFUSED) return heldOrderByBarcode(code, place);
  if (n == lookupCutShort) {
    EntryResult none;
    none.code = code;
    return none;
  }
  if (n != 1) return pickOrPriceCode(code);
  return addFound(found, code, place);
}

int OrderCore::placeNewLine(const EntryPlace& place) {
  auto& lines = order.lines;
  const int r = order.currentLine;
  const int count = static_cast<int>(lines.size());
  OrderLine blank;
  // A face that never places below the current line has no tail rule:
  // only the set meal being filled takes a line in the middle.
  const bool belowCurrent = settings_.face.newLineBelowCurrent;
  const bool tail = belowCurrent && settings_.insertTail;
  if (!tail && place.packageInsertMode && r >= 0 && r < count && lines[r].package > 0 && place.productPanelActive) {
    blank.package = lines[r].package;
    lines.insert(lines.begin() + r + 1, blank);
    return r + 1;
  }
  if (!belowCurrent || tail || r < 0 || r >= count - 1 || !place.productPanelActive) {
    for (int i = 0; i < count; ++i)
      if (lines[i].product == 0) {
        lines[i] = blank;
        return i;
      }
    lines.push_back(blank);
    return count;
  }
  lines.insert(lines.begin() + r + 1, blank);
  return r + 1;
}

EntryResult OrderCore::addFound(const ProductFound& found, const std::string& code, const EntryPlace& place) {
  EntryResult result;
  result.code = code;
  result.kind = EntryKind::added;
  result.stock = found.stock;
  Money price = found.price;
  if (place.fromPanel && place.pendingPrice && *place.pendingPrice > Money::parse("-1")) price = *place.pendingPrice;

  // A deal on offer takes a scanned item of its own as the cashier's choice.
  if (views_.takeDealItem(found.name)) {
    result.kind = EntryKind::dealItem;
    result.code.clear();
    return result;
  }

  auto& lines = order.lines;
  const FaceRules& face = settings_.face;
  int taken = -1;
  if (face.mergeByQuantityPrice) {
    // Each line of the product, of its category and label flag and without
    // options is tried in turn: the quantity price of one more piece, or
    // one more piece as it is when the shop sells equal lines as one or the
    // line has the looked-up price.
    for (std::size_t i = 0; i < lines.size() && taken < 0; ++i) {
      OrderLine& l = lines[i];
      const bool sameLabel = l.stickerMark == 'Y' || (!found.printBar && l.stickerMark == 'N');
      if (l.product == 0 || l.product != found.product || l.mark != found.category || !sameLabel ||
          !l.optionNames.empty())
        continue;
      if (const std::optional<Money> q = quantityPrice(found.product, l.quantity + 1)) {
        l.price = *q;
      } else if (!settings_.sellSameLine && l.price != price.rounded(settings_.decimals)) {
        continue;
      }
      l.quantity += 1;
      taken = static_cast<int>(i);
    }
    if (taken >= 0) order.currentLine = taken;
  } else if (settings_.sellSameLine) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      OrderLine& l = lines[i];
      if (l.product != 0 && l.product == found.product && l.price == price.rounded(settings_.decimals) &&
          l.ticketMark == 'Y' && (l.mark > 0 || !settings_.face.mergeNeedsCategoryMark)) {
        l.quantity += 1;
        l.amount = (price * l.quantity).rounded(settings_.decimals);
        taken = static_cast<int>(i);
        break;
      }
    }
  }
  if (taken < 0) {
    const Money before = order.saleAmount;
    taken = placeNewLine(place);
    OrderLine& l = lines[taken];
    const std::int32_t package = l.package;
    l = OrderLine{};
    l.package = package;
    l.product = found.product;
    l.name = found.name;
    l.quantity = place.newLineQuantity;
    l.price = l.amount = l.actualPrice = l.listPrice = price;
    l.mark = found.category;
    l.discountRate = "100";
    l.barcode = code;
    l.ticketMark = 'Y';
    l.stickerMark = found.printBar && place.stickerPrinting ? 'Y' : 'N';
    // Prices that stand for the whole order: a share of the goods before
    // this line, or all of them free.
    if (price >= Money::parse("-0.99") && price <= Money::parse("-0.199")) {
      l.mark = -1;
      l.price = l.amount = Money::mulDiv(-before, price + Money::whole(1), Money::whole(1), settings_.receiptDecimals);
      l.actualPrice = l.listPrice = Money();
    } else if (price == Money::parse("-0.01")) {
      l.mark = -1;
      l.price = l.amount = -before;
      l.actualPrice = l.listPrice = Money();
    } else if (face.mergeByQuantityPrice) {
      // The line's fee column holds a payment surcharge there: none yet;
      // the price is the quantity price of one piece where there is one.
      l.actualPrice = Money();
      if (const std::optional<Money> q = quantityPrice(found.product, 1)) l.price = *q;
    }
    order.currentLine = taken;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].item = static_cast<std::int32_t>(i + 1);
  computeTotals();
  if (!face.mergeByQuantityPrice) applyQuantityPrice(found.product);

  // The product's own option prices: the choice goes to the line that took
  // the product, merged or new.
  if (face.optionPricesOffered && !found.optionPrices.empty()) {
    const int chosen = prompts_.chooseOptionPrice(found.optionPrices);
    if (chosen >= 0 && chosen < static_cast<int>(found.optionPrices.size())) {
      const OptionPrice& p = found.optionPrices[chosen];
      OrderLine& l = lines[taken];
      l.price = l.actualPrice = l.listPrice = p.price;
      l.optionNames = p.name;
      l.optionIds = std::to_string(p.option);
    }
  }
  computeTotals();
  result.line = taken;
  return result;
}

std::optional<Money> OrderCore::quantityPrice(std::int32_t product, std::int32_t quantity) {
  WWWconnection& con = session_.link();
  putString(con, "ProductDiscount");
  putValue<std::int32_t>(con, product);
  putValue<std::int32_t>(con, quantity);
  if (!exchange(con, SELECT)) return std::nullopt;
  try {
    if (getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    return fromWire(getValue<float>(con));
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

void OrderCore::applyQuantityPrice(std::int32_t product) {
  std::int32_t total = 0;
  for (const OrderLine& l : order.lines)
    if (l.product == product && l.mark != 0) total += l.quantity;
  if (total <= 1) return;
  const std::optional<Money> price = quantityPrice(product, total);
  if (!price) return;
  for (OrderLine& l : order.lines)
    if (l.product == product && l.mark != 0) l.price = *price;
  computeTotals();
}

EntryResult OrderCore::heldOrderByBarcode(const std::string& code, const EntryPlace& place) {
  EntryResult result;
  result.code = code;
  WWWconnection& con = session_.link();
  putString(con, "TO_B");
  putString(con, code.c_str());
  exchange(con, LISTRECORD);
  const std::int32_t heldOid = getValue<std::int32_t>(con);
  if (heldOid == STATUS_REFUSED || heldOid <= 0) {
    if (settings_.useCustomerId) {
      result.kind = EntryKind::customer;
      return result;
    }
    return pickOrPriceCode(code);
  }
  auto& ids = order.heldOrderIds;
  if (settings_.toAppend && std::find(ids.begin(), ids.end(), heldOid) != ids.end()) {
    prompts_.showMessage("此暫存單已加入, 不能再加入.");
    result.kind = EntryKind::heldRefused;
    return result;
  }
  WWWconnection& link = session_.link();
  putString(link, "TO");
  putValue<std::int32_t>(link, heldOid);
  if (!exchange(link, SELECT) || getValue<std::int32_t>(link) != STATUS_DONE) {
    // Nothing was read: the order on screen stays as it was and the id is
    // not recorded (the opener would remove a held order never loaded).
    result.kind = EntryKind::nothing;
    return result;
  }
  TO held;
  std::string barcodeText, seat;
  std::vector<OrderLine> read;
  try {
  readRecord(held, con);
  barcodeText = held.barcode;
  seat = held.seatNo;
  for (;;) {
    const std::string first = getString(con);
    if (first.empty()) break;
    std::string t[12];
    for (std::string& s : t) s = getString(con);
    OrderLine l;
    l.product = integerOf(first);
    l.name = t[1];
    l.quantity = integerOf(t[2]);
    l.price = amountOf(t[3]);
    l.mark = integerOf(t[4]);
    l.actualPrice = amountOf(t[5]);
    l.listPrice = amountOf(t[6]);
    l.discountRate = t[7];
    l.barcode = t[8];
    l.optionNames = t[9];
    l.optionIds = t[10];
    l.package = settings_.face.setMealColumn ? integerOf(t[11]) : 0;
    l.ticketMark = l.stickerMark = 'Y';
    if (l.product <= 0 || !l.price.valid() || !l.actualPrice.valid() || !l.listPrice.valid()) continue;
    read.push_back(std::move(l));
  }
  } catch (const LinkError&) {
    // A reply cut short: nothing of it is taken.
    prompts_.showMessage(tr("CannotView", "無法檢視."));
    result.kind = EntryKind::nothing;
    return result;
  }
  if (!settings_.toAppend) {
    // The held order replaces the one on screen.
    views_.clearScreen();
    order.lines.clear();
    order.heldOrderIds.clear();
  }
  order.heldOrderIds.push_back(heldOid);
  order.tid = barcodeText;
  if (order.seatNo.empty()) order.seatNo = seat;
  auto& lines = order.lines;
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const OrderLine& l) { return l.product == 0; }),
              lines.end());
  for (OrderLine& l : read) {
    result.addedLines.push_back(static_cast<int>(lines.size()));
    lines.push_back(std::move(l));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].item = static_cast<std::int32_t>(i + 1);
  if (settings_.face.heldOrderHeader) {
    showHeldOrder(held);
  } else {
    // Only the lines come: the amounts received so far stay as typed.
    const bool receiving = order.receiveEnabled;
    order.receiveEnabled = false;
    computeTotals();
    order.receiveEnabled = receiving;
  }
  // The sticker mark of each line brought in follows its product and the
  // sales category; a product that cannot be read keeps "Y".
  for (int i : result.addedLines) {
    OrderLine& l = lines[i];
    putString(con, "Product");
    putValue<std::int32_t>(con, l.product);
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) continue;
    try {
      Product p;
      readRecord(p, con);
      l.stickerMark = p.printBar && place.stickerPrinting ? 'Y' : 'N';
    } catch (const LinkError&) {
    }
  }
  result.kind = EntryKind::heldOrder;
  return result;
}

EntryResult OrderCore::pickOrPriceCode(const std::string& code) {
  EntryResult result;
  result.code = code;
  bool hasLines = false;
  int last = -1;
  for (std::size_t i = 0; i < order.lines.size(); ++i) {
    if (order.lines[i].product == 0) break;
    hasLines = true;
    last = static_cast<int>(i);
  }
  const std::optional<PriceCode> pc = priceCodeOf(code);
  if (pc && hasLines) {
    if (pc->kind == 'D') {
      OrderLine& l = order.lines[last];
      l.price = Money::mulDiv(l.price, Money::whole(pc->number), Money::whole(100), 0);
    } else {
      const Rate rate = pc->number >= 100 ? Rate() : Rate::parse("0." + pc->rest);
      order.discountRate = rate;
      views_.applyDiscountRate(rate);
      order.remark = code;
    }
    computeTotals();
    result.kind = EntryKind::priceCode;
    return result;
  }
  if (pc) {  // a price code with no line to change: nothing happens
    result.kind = EntryKind::nothing;
    return result;
  }
  const char letter = code.empty() ? '\0' : code.front();
  if (settings_.face.shortLetterCodes && code.size() <= 3 &&
      (letter == 'D' || letter == 'd' || letter == 'W' || letter == 'w')) {
    result.kind = EntryKind::nothing;  // a letter code without its number
    return result;
  }
  const int r = freeLine();
  const std::optional<PickedProduct> picked = prompts_.pickProduct(code, std::string());
  if (!picked) {
    result.kind = EntryKind::nothing;
    return result;
  }
  order.currentLine = r;
  result.line = fillFromPicker(*picked, false);
  result.stock = picked->stock;
  result.kind = EntryKind::picked;
  return result;
}

}  // namespace orders
