// The order core's discounts: the whole-order discount, the actual-amount
// repricing, the deals the order qualifies for and their lines, and the
// customer's points, stored value and account (the deal lists and the
// texts the discounts read are in discounts.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"

namespace orders {

namespace {

// floor(a x b / c) as a whole number of the currency, computed exactly.
Money flooredMulDiv(Money a, Money b, Money c) {
  const __int128 num = static_cast<__int128>(a.units()) * b.units();
  const __int128 den = static_cast<__int128>(c.units()) * Money::scale;
  __int128 q = num / den;
  if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
  return Money::whole(static_cast<std::int64_t>(q));
}

bool isRefill(const OrderLine& line) {
  return line.optionNames.find("續杯") != std::string::npos || line.optionNames.find('!') != std::string::npos;
}

// Whether an order line may pay for the deal (`byCategory`: the deal's
// category alone decides, its product name is not looked at).
bool pays(const DealRow& deal, const OrderLine& line, bool byCategory) {
  if (byCategory) return (deal.category == 0 && line.mark > 0) || (deal.category != 0 && line.mark == deal.category);
  return (deal.productName.empty() && deal.category == 0 && line.mark > 0) ||
         (deal.category != 0 && line.mark == deal.category) ||
         (line.mark != 0 && line.mark != -1 && !deal.productName.empty() && line.name == deal.productName);
}

// The first free line at or after `from`; one is made at the end when none.
std::size_t freeLineFrom(std::vector<OrderLine>& lines, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].product == 0) return i;
  lines.emplace_back();
  return lines.size() - 1;
}

}  // namespace

DiscountEntry OrderCore::applyOrderDiscount(std::string& text) {
  const bool everyLine = settings_.face.rateOnEveryLine;
  bool fromList = everyLine || settings_.originalPriceDiscount;
  if (!text.empty() && text.front() == 'T') {
    fromList = false;
    text.erase(0, 1);
  }
  Money value;
  try {
    value = Money::parse(text);
  } catch (const MoneyTextError&) {
    prompts_.showMessage(tr("PriceError", "單價錯誤."));
    return DiscountEntry::priceError;
  }
  if (!value.valid()) {
    prompts_.showMessage(tr("PriceError", "單價錯誤."));
    return DiscountEntry::priceError;
  }

  if (value >= Money::whole(1)) {
    // An amount off, spread over the lines by their share of the goods.
    Money goods;
    for (const OrderLine& line : order.lines)
      if (line.product != 0) goods += line.price * line.quantity;
    if (goods > Money()) {
      Money remaining = value;
      for (OrderLine& line : order.lines) {
        if (line.product == 0 || line.quantity <= 0) continue;
        const Money share = Money::mulDiv(line.price * line.quantity, value, goods * line.quantity, 0);
        line.price = (line.price - share).rounded(0);
        remaining -= share * line.quantity;
      }
      if (!remaining.isZero()) {
        for (OrderLine& line : order.lines) {
          if (line.product != 0 && line.quantity == 1 && line.price > remaining) {
            line.price = (line.price - remaining).rounded(0);
            break;
          }
        }
      }
    }
  } else {
    const bool scaled = text != "0" && text != "100";
    const int decLen = everyLine ? 0 : settings_.receiptDecimals;
    for (OrderLine& line : order.lines) {
      if (line.product == 0) continue;
      if (!everyLine && isRefill(line)) continue;
      if (!everyLine && !settings_.changeDiscount && (line.price != line.listPrice || line.mark < 0)) continue;
      const Money base = fromList ? line.listPrice : line.price;
      line.price = scaled ? Money::mulDiv(base, value, Money::whole(1), decLen) : base.rounded(decLen);
    }
    order.discountRate = value;
  }
  order.receive = Money();
  computeTotals();
  return DiscountEntry::applied;
}

Money OrderCore::reshapeToAmount(Money typed) {
  for (OrderLine& line : order.lines)
    if (line.product != 0) line.price = line.listPrice;
  computeTotals();
  Money goods;
  for (const OrderLine& line : order.lines)
    if (line.product != 0) goods += line.price * line.quantity;

  // The goods that, with the fee, make the typed total. The fee only counts
  // while it applies to this order: unticked, nothing is taken off; typed
  // by hand, that very fee is. A fee the shop takes on the list prices
  // stays what it is at them whatever the new prices, so it is taken off
  // as it stands; one on the prices charged grows with the goods, so it is
  // divided out (on the higher of the two: the prices charged when the
  // goods go up, the list prices when they go down).
  Money target = typed.rounded(0);
  if (settings_.face.actualAmountAsTyped) {
    target = typed;
  } else if (!order.totalFeeEnabled) {
    target = (typed - order.totalFee).rounded(0);
  } else if (order.feeOn && !settings_.serviceCharge.isZero()) {
    const int method = settings_.serviceChargeMethod;
    const bool feeOnCharged = method == 2 || (method == 1 && typed > goods + order.totalFee);
    target = feeOnCharged ? Money::mulDiv(typed, Money::whole(100), Money::whole(100) + settings_.serviceCharge, 0)
                          : (typed - order.totalFee).rounded(0);
  }
  const Money difference = target - goods;
  Money adjustment;
  if (difference.isZero() || goods.isZero()) return adjustment;
  // What the whole units leave over goes onto the first line of one piece.
  // Each line's share is of the whole difference, or (the sales screen's
  // rule) of what the lines before it left.
  const bool ofWhole = settings_.face.reshapeFromWholeDifference;
  Money rest = difference;
  OrderLine* single = nullptr;
  for (OrderLine& line : order.lines) {
    // A line left at quantity 0 has no per-piece share; the totals refuse it.
    if (line.product == 0 || line.quantity == 0) continue;
    const Money perPiece = flooredMulDiv(line.price, ofWhole ? difference : rest, goods);
    line.price = line.price + perPiece;
    adjustment += perPiece * line.quantity;
    rest -= perPiece * line.quantity;
    if (single == nullptr && line.quantity == 1) single = &line;
  }
  if (!rest.isZero() && single != nullptr) {
    adjustment -= single->price;
    single->price = single->price + rest;
    adjustment += single->price;
  }
  computeTotals();
  return adjustment;
}

std::vector<std::string> OrderCore::qualifyingDeals(const std::vector<DealRow>& deals) const {
  std::vector<std::string> names;
  for (const DealRow& deal : deals) {
    Money sum;
    std::int64_t pieces = 0;
    for (const OrderLine& line : order.lines) {
      if (line.product == 0 || !pays(deal, line, settings_.face.dealsByCategoryOnly)) continue;
      pieces += line.quantity;
      sum += line.price * line.quantity;
    }
    const bool byAmount = deal.amountThreshold > Money() && sum >= deal.amountThreshold;
    const bool byPieces = deal.quantityThreshold > 0 && pieces >= deal.quantityThreshold;
    if (byAmount || byPieces) names.push_back(deal.name);
  }
  return names;
}

DealOutcome OrderCore::applyDeal(const DealRow& deal, const std::vector<DealItem>& items,
                                 const std::string& itemName) {
  const auto item =
      std::find_if(items.begin(), items.end(), [&](const DealItem& i) { return i.name == itemName; });
  if (item == items.end()) return DealOutcome::notAnItem;

  // Worked on a copy: the order changes only when the item is added.
  std::vector<OrderLine> lines = order.lines;
  std::size_t b = freeLineFrom(lines, 0);
  std::optional<Money> cheapest;
  std::int64_t need = deal.quantityThreshold;
  Money rest = deal.amountThreshold;
  auto split = [&](std::size_t g) {
    OrderLine remainder = lines[g];
    remainder.quantity = static_cast<std::int32_t>(lines[g].quantity - need);
    lines[g].quantity = static_cast<std::int32_t>(need);
    lines[b] = remainder;
    // The next free line, never one that holds a product.
    b = freeLineFrom(lines, b + 1);
  };
  // Only the lines that were there pay: a remainder split off into a free
  // line further down is not consumed again.
  std::vector<bool> paying(lines.size());
  for (std::size_t g = 0; g < lines.size(); ++g) paying[g] = lines[g].product != 0 && pays(deal, lines[g], settings_.face.dealsByCategoryOnly);
  for (std::size_t g = 0; g < paying.size() && !(need == 0 && rest.isZero()); ++g) {
    if (!paying[g]) continue;
    const Money price = lines[g].price;
    cheapest = cheapest ? std::min(*cheapest, price) : price;
    if (need < 1) {
      if (rest > Money()) {
        const Money amount = price * lines[g].quantity;
        if (amount > rest && price > Money()) {
          // The fewest pieces whose amount reaches the rest.
          const std::int64_t whole = rest.units() / price.units();
          need = whole + (whole * price.units() < rest.units() ? 1 : 0);
          if (need < lines[g].quantity) split(g);
          need = 0;
          rest = Money();
        } else {
          rest -= amount;
        }
      }
    } else if (need < lines[g].quantity) {
      split(g);
      need = 0;
    } else {
      need -= lines[g].quantity;
    }
    if (lines[g].mark > 0) lines[g].mark = 0;
  }
  if (need != 0 || !rest.isZero()) return DealOutcome::tooFew;

  OrderLine added;
  added.product = item->product;
  added.item = static_cast<std::int32_t>(b + 1);
  added.name = item->name;
  added.quantity = item->quantity;
  added.price = amountOrZero(item->price);
  added.mark = -1;
  added.discountRate = "100";
  if (item->price == "-0.10") {
    added.price = -cheapest.value_or(Money());
    added.ticketMark = added.stickerMark = 'N';
  }
  added.actualPrice = added.listPrice = added.price;
  lines[b] = std::move(added);
  order.lines = std::move(lines);
  computeTotals();
  return DealOutcome::added;
}

void OrderCore::useMarks(Money marks, Money discount) {
  order.markUse = marks;
  order.markDiscount = discount;
  computeTotals();
}

void OrderCore::buyStoredValue(Money price, Money value) {
  order.couponLeft = order.couponLeft - order.couponValue + value;
  order.couponBuy = price;
  order.couponValue = value;
  computeTotals();
}

void OrderCore::chargeRestToAccount() {
  order.ar = (order.totalAmount - order.couponUse - order.couponDiscount - order.markDiscount).rounded(settings_.decimals);
  order.receive = Money();
  computeTotals();
}

void OrderCore::payFromStoredValue() {
  order.couponUse = order.payable;
  computeTotals();
}

}  // namespace orders
