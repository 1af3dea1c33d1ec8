// Editing the order's lines: print marks, quantity, price, removal.
#include <algorithm>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"

namespace orders {
namespace {

bool isSetHead(const std::vector<OrderLine>& lines, int i) {
  return lines[i].package > 0 && (i == 0 || lines[i - 1].package != lines[i].package);
}

}  // namespace

bool OrderCore::validLine(int i) const {
  return i >= 0 && i < static_cast<int>(order.lines.size()) && order.lines[i].product != 0;
}

void OrderCore::flipMark(int i, bool sticker) {
  if (i < 0 || i >= static_cast<int>(order.lines.size())) return;
  char& mark = sticker ? order.lines[i].stickerMark : order.lines[i].ticketMark;
  mark = mark == 'Y' ? 'N' : 'Y';
}

bool OrderCore::setLineQuantity(int i, std::int32_t quantity, bool mayReduceStored) {
  if (!validLine(i)) return false;
  OrderLine& l = order.lines[i];
  const std::int32_t old = l.quantity;
  // A stored line may not lose pieces without the right: a lower count,
  // 0 or a return alike (each would take back what was sold).
  const FaceRules& face = settings_.face;
  if (!mayReduceStored && (l.mark == 0 || !face.reduceRightOnCountedOnly) && quantity < old) {
    prompts_.showMessage(face.keyedTexts ? tr("NoDecreaseQty", "沒有權限減少已儲存單的數量.") : "沒有權限減少數量.");
    return false;
  }
  l.quantity = quantity;
  if (isSetHead(order.lines, i) && !settings_.face.setQuantityScales) {
    // The whole set takes the head's quantity.
    for (OrderLine& c : order.lines)
      if (c.package == l.package) c.quantity = quantity;
  } else if (old > 0 && isSetHead(order.lines, i)) {
    // The components scale with the set, as whole pieces (half away from
    // zero): a line's quantity is stored as a whole number.
    for (int j = 0; j < static_cast<int>(order.lines.size()); ++j) {
      OrderLine& c = order.lines[j];
      if (j == i || c.package != l.package) continue;
      const Money scaled = Money::mulDiv(Money::whole(c.quantity), Money::whole(quantity), Money::whole(old), 0);
      c.quantity = static_cast<std::int32_t>(scaled.units() / Money::scale);
    }
  }
  computeTotals();
  order.receive = order.payable;
  order.change = Money();
  return true;
}

bool OrderCore::mayRepriceLine(int i, bool priceRight) const {
  if (!priceRight || i < 0 || i >= static_cast<int>(order.lines.size())) return false;
  const OrderLine& l = order.lines[i];
  if (l.optionNames.find("續杯") != std::string::npos || l.optionNames.find('!') != std::string::npos) return false;
  // A line at its list price that may not be discounted keeps it.
  if (l.product != 0 && l.price == l.listPrice && l.mark < 0 && !l.price.isZero()) return false;
  return true;
}

void OrderCore::setLinePrice(int i, Money price) {
  if (i < 0 || i >= static_cast<int>(order.lines.size())) return;
  OrderLine& l = order.lines[i];
  // A stored-value top-up is never a negative amount.
  if (l.name.find("八達通增值服務") != std::string::npos && price < Money()) price = -price;
  l.price = price;
  computeTotals();
  order.receive = order.payable;
  order.change = Money();
}

bool OrderCore::removeLine(int i, bool mayRemoveStored) {
  if (!validLine(i)) return false;
  auto& lines = order.lines;
  const OrderLine line = lines[i];
  if (!mayRemoveStored && line.mark == 0) {
    prompts_.showMessage(tr("NoDeleteSaved", "沒有權限刪除已儲存單的數量."));
    return false;
  }
  // The screens with translated texts ask with deleteWarning; the night
  // market asks each time.
  const bool keyed = settings_.face.keyedTexts;
  if ((settings_.deleteWarning || !keyed) &&
      !prompts_.askYesNo(keyed ? tr("DeleteProduct", "刪除貨品 '") + line.name + "' ?"
                               : "刪除貨品 '" + line.name + "' 嗎?"))
    return false;
  if (order.orderOid > 0) {
    // The removal of a stored line is logged; the server records who did it.
    WWWconnection& con = session_.link();
    putString(con, "SOProductDel");
    putValue<std::int32_t>(con, order.orderOid);
    putValue<std::int32_t>(con, line.product);
    putValue<std::int32_t>(con, order.employee);
    putValue<float>(con, line.price.toWire());
    putValue<std::int32_t>(con, line.quantity);
    if (!exchange(con, INSERT) || getValue<std::int32_t>(con) == STATUS_REFUSED) {
      prompts_.showMessage(tr("FailDelete", "無法刪除."));
      return false;
    }
  }
  if (line.ticketMark == 'N') order.removedLines.push_back(line);
  if (isSetHead(lines, i)) {
    const std::int32_t set = line.package;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [set](const OrderLine& l) { return l.package == set; }),
                lines.end());
    order.lastPackageNo = 0;
    if (!lines.empty()) {
      order.lastPackageNo = 1;
      std::int32_t previous = lines.front().package;
      for (OrderLine& l : lines) {
        if (l.package == 0) continue;
        if (l.package != previous) {
          ++order.lastPackageNo;
          previous = l.package;
        }
        l.package = order.lastPackageNo;
      }
    }
  } else {
    lines.erase(lines.begin() + i);
  }
  for (std::size_t k = 0; k < lines.size(); ++k) lines[k].item = static_cast<std::int32_t>(k + 1);
  computeTotals();
  return true;
}

void OrderCore::toggleSurcharge(int i, std::int32_t method) {
  if (!validLine(i)) return;
  OrderLine& l = order.lines[i];
  if (!l.actualPrice.isZero()) {
    l.actualPrice = Money();
  } else if (const std::optional<PaymentMethod> m = paymentMethod(method); m && m->fee > 0) {
    // The method's fee on the line's amount, whole.
    l.actualPrice = Money::mulDiv(l.amount, rateFromWire(m->fee), Money::whole(1), 0);
  }
  order.receive = Money();
  computeTotals();
}

void OrderCore::clearSurcharges() {
  for (OrderLine& l : order.lines)
    if (l.product != 0) l.actualPrice = Money();
  order.totalFee = Money();
  order.receive = Money();
  computeTotals();
}

}  // namespace orders
