// The order's totals: every derived figure from the lines and the amount
// boxes, computed exactly and rounded only where a figure is shown.
#include <algorithm>
#include <cstring>

#include "client/orders/core/order.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"

namespace orders {

OrderSettings OrderSettings::from(const SystemOption& options, const FloorPlan& floor, const ReceiptSetting* receipt,
                                  int decimals) {
  OrderSettings s;
  s.decimals = decimals;
  s.roundTotal = options.roundTotal;
  s.roundAll = options.roundAll;
  s.ar = options.ar;
  s.serviceCharge = rateFromWire(floor.serviceCharge);
  s.serviceChargeMethod = floor.serviceChargeMethod;
  s.serviceChargeOutNo = floor.serviceChargeOutNo;
  s.minuteLimit = floor.minuteLimit;
  s.polePort = receipt != nullptr ? receipt->display_port : 0;
  s.receiptDecimals = receipt != nullptr ? receipt->decLen : 0;
  s.barcode9 = options.barcode9;
  s.barcode947 = options.barcode947;
  s.toAppend = options.toAppend;
  s.sellSameLine = options.sellSameLine;
  s.insertTail = options.insertTail;
  s.useCustomerId = options.useCustomerId;
  s.deleteWarning = options.deleteWarning;
  s.discountMax0 = options.discountMax0;
  s.optionFeeAdd = options.optionFeeAdd;
  s.originalPriceDiscount = options.orginalPriceDiscount;
  s.changeDiscount = options.changeDiscount;
  s.packageSort = options.packageSort;
  s.minSale = Money::fromWire(floor.minSale, decimals);
  return s;
}

OrderCore::OrderCore(OrderSession& session, const OrderSettings& settings, OrderPrompts& prompts,
                     OrderDevices& devices, OrderViews& views)
    : session_(session), settings_(settings), prompts_(prompts), devices_(devices), views_(views) {}

bool OrderCore::computeTotals() {
  const FaceRules& face = settings_.face;
  const int d = settings_.decimals;
  Money goods, listAmount, feeByList, feeByHigher, feeByPrice;
  std::int64_t pieces = 0;
  // Take-away lines carry no fee: where the floor plan says so, or on the
  // faces that follow the shop's fee alone (no fee, nothing to spare).
  const bool takeAwayRule = face.takeAwayNeedsOutNo ? settings_.serviceChargeOutNo : !settings_.serviceCharge.isZero();
  const std::string takeOut =
      !takeAwayRule ? std::string() : face.takeAwayTranslated ? tr(texts::takeOutKey, texts::takeOut) : texts::takeOut;
  bool anyLine = false;
  for (std::size_t row = 0; row < order.lines.size(); ++row) {
    OrderLine& line = order.lines[row];
    if (line.product == 0) continue;
    if (line.quantity == 0) {
      const std::string n = std::to_string(row + 1);
      prompts_.showMessage(face.keyedTexts ? tr("NoZeron", "行的數量不能少於0: ") + n
                                                  : "第 " + n + " 行的數量不能少於0.");
      return false;
    }
    // The sums take the price as entered; the line shows it rounded, as
    // the next computation reads it back.
    const Money price = line.price;
    const Money list = line.listPrice;
    line.price = price.rounded(d);
    line.discountRate = list > Money() ? formatNumber(Money::mulDiv(price, Money::whole(100), list, 0), 0) : "NA";
    const Money amount = price * line.quantity;
    line.amount = amount.rounded(d);
    goods += amount;
    listAmount += std::max(list, price) * line.quantity;
    pieces += line.quantity;
    const bool takeAway = !takeOut.empty() && line.optionNames.find(takeOut) != std::string::npos;
    if ((price > Money() || !face.feeOnlyPositive) && !takeAway) {
      feeByList += list * line.quantity;
      feeByHigher += (list >= price ? list : price) * line.quantity;
      feeByPrice += amount;
    }
    anyLine = true;
  }
  if (anyLine) views_.showHoldAsSave();

  if (face.roundGoods && settings_.roundTotal) goods = goods.rounded(0);
  if (face.roundGoods && settings_.roundAll) goods = goods.floored();

  if (order.totalFeeEnabled || !face.feeWhileEnabled) {
    if (settings_.serviceCharge.isZero() || !order.feeOn) {
      order.totalFee = Money();
    } else {
      const Money base = settings_.serviceChargeMethod == 0   ? feeByList
                         : settings_.serviceChargeMethod == 1 ? feeByHigher
                                                              : feeByPrice;
      order.totalFee = Money::mulDiv(settings_.serviceCharge, base, Money::whole(100), 0);
    }
  }

  order.orgAmount = face.originalAmount ? listAmount.rounded(0) : Money();
  if (pieces <= 0) {
    order.average.reset();
  } else {
    order.average = goods.dividedBy(pieces, 0);
  }
  order.saleAmount = goods.rounded(d);
  const Money total = goods + order.couponBuy + order.pay + order.totalFee - order.discountAmount;
  order.totalQuantity = pieces;
  order.totalAmount = total.rounded(d);
  // Payment 1 follows the amount payable while no tender is under way and
  // the order is not a settled sale keeping the payments it was stored with.
  const bool tenderFollows = order.receiveEnabled && !order.tenderStored;
  if (tenderFollows && settings_.ar) order.ar = (total - order.pay).rounded(d);
  order.other = (order.ar + order.couponUse + order.couponDiscount + order.markDiscount).rounded(d);
  order.payable = (total - order.other).rounded(d);
  views_.totalsShown();

  if (tenderFollows) {
    order.receive = order.receive2 = order.receive3 = order.ex2 = order.ex3 = Money();
  }
  const Money received = order.receive + order.ex2 + order.ex3;
  if (order.payable <= received) {
    order.change = (received - order.payable).rounded(d);
  } else {
    order.receive = order.payable;
    order.receive2 = order.receive3 = order.ex2 = order.ex3 = order.change = Money();
  }

  if (views_.showing() && (order.receiveEnabled || !face.dealsBeforeTender)) views_.refreshDiscounts();
  devices_.writePoleDisplay(settings_.polePort, formatNumber(total, d), 1);

  if (settings_.weighOrders && face.lineWeights) {
    // Informative only: a line whose weight does not come (a broken link)
    // leaves the figure out instead of reading the refusal as a weight.
    WWWconnection& con = session_.link();
    Money weight;
    bool whole = true;
    for (const OrderLine& line : order.lines) {
      if (line.product == 0) continue;
      putString(con, "ProductWeight");
      putValue<std::int32_t>(con, line.product);
      if (!sendCommand(con, SELECT) || !receiveMessage(con) || bytesLeft(con) < sizeof(float)) {
        whole = false;
        break;
      }
      weight += fromWire(getValue<float>(con)) * line.quantity;
    }
    if (whole) {
      order.weight = weight;
    } else {
      order.weight.reset();
    }
  }

  if (views_.showing()) views_.refreshCustomerDisplay();
  return true;
}

std::string totalTitle(const Order& order, const OrderSettings& settings) {
  return "總數量: " + std::to_string(order.totalQuantity) +
         " 總金額: " + formatIn(order.totalAmount, settings.face.totalsForm, settings.decimals);
}

void OrderCore::keepFaceOrder() {
  if (!settings_.face.packageSort || !settings_.packageSort) return;
  // The same products together, in product order; equal products keep
  // their order, free lines go last, and the current line is followed to
  // where it went. Done between the cashier's actions, never inside one,
  // so a handler's line indexes stay true while it runs.
  auto& lines = order.lines;
  std::vector<std::size_t> at(lines.size());
  for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
  std::stable_sort(at.begin(), at.end(), [&lines](std::size_t x, std::size_t y) {
    const OrderLine& a = lines[x];
    const OrderLine& b = lines[y];
    if ((a.product == 0) != (b.product == 0)) return b.product == 0;
    return a.product != b.product ? a.product < b.product : a.name < b.name;
  });
  std::vector<OrderLine> sorted;
  sorted.reserve(lines.size());
  int current = -1;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (static_cast<int>(at[k]) == order.currentLine) current = static_cast<int>(k);
    sorted.push_back(std::move(lines[at[k]]));
    sorted.back().item = static_cast<std::int32_t>(k + 1);
  }
  lines = std::move(sorted);
  if (order.currentLine >= 0) order.currentLine = current;
}

}  // namespace orders
