// The night market's payment surcharges and handling fee: what a card
// method's fee adds to each line, and the fee a cashier adds on the amounts
// paid with such methods.
#include "client/orders/core/order.h"

namespace orders {

std::optional<Rate> OrderCore::applyMethodSurcharge(std::int32_t method) {
  std::optional<Rate> fee;
  if (const std::optional<PaymentMethod> m = paymentMethod(method)) {
    fee = rateFromWire(m->fee);
    order.feeRate = Money::mulDiv(*fee, Money::whole(100), Money::whole(1), settings_.decimals);
    for (OrderLine& l : order.lines)
      if (l.product != 0) l.actualPrice = fee->isZero() ? Money() : Money::mulDiv(l.amount, *fee, Money::whole(1), 0);
  }
  order.receive = Money();
  order.totalFee = Money();
  computeTotals();
  return fee;
}

void OrderCore::addHandlingFee(Rate percent) {
  for (const OrderLine& l : order.lines)
    if (l.product != 0 && !l.actualPrice.isZero()) return;  // the lines carry a surcharge already
  const int d = settings_.decimals;
  order.totalFee = Money();
  const Money due = order.saleAmount - order.other;
  // The last payment in use takes what is due.
  Money* last = &order.receive;
  if (!order.receive3.isZero()) {
    order.receive3 = (due - order.receive2 - order.receive).rounded(d);
    last = &order.receive3;
  } else if (!order.receive2.isZero()) {
    order.receive2 = (due - order.receive).rounded(d);
    last = &order.receive2;
  } else {
    order.receive = due.rounded(d);
  }
  // What the methods with a fee bring.
  Money charged;
  const Money* amounts[3] = {&order.receive, &order.receive2, &order.receive3};
  for (int i = 0; i < 3; ++i) {
    if (amounts[i]->isZero()) continue;
    const std::optional<PaymentMethod> m = paymentMethod(order.payments[static_cast<std::size_t>(i)]);
    if (m && m->fee > 0) charged += *amounts[i];
  }
  order.totalFee = Money::mulDiv(percent, charged, Money::whole(100), 0);
  order.totalAmount = (order.saleAmount + order.totalFee).rounded(d);
  order.payable = (order.totalAmount - order.other).rounded(d);
  *last = (*last + order.totalFee).rounded(d);
}

}  // namespace orders
