// Tender: up to three payments, each in its method's currency, the change,
// an overpayment set against the amount on account, and what falls short
// carried into the next payment or onto the account.
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"

namespace orders {
namespace {

const Money one = Money::whole(1);
// Added before a converted amount is rounded, so that 389.9999 shows as 390.
const Money conversionNudge = Money::fromUnits(10);  // 0.001

// Amount times rate, exact to the core's places.
Money times(Money amount, Rate rate) { return Money::mulDiv(amount, rate, one, Money::places); }

}  // namespace

std::optional<PaymentMethod> OrderCore::paymentMethod(std::int32_t oid) {
  if (oid == 0) return std::nullopt;
  WWWconnection& con = session_.link();
  putString(con, "PaymentMethod");
  putValue<std::int32_t>(con, oid);
  if (!exchange(con, SELECT)) return std::nullopt;
  try {
    if (getValue<std::int32_t>(con) != STATUS_DONE) return std::nullopt;
    PaymentMethod method;
    readRecord(method, con);
    method.name = method.id = "";  // the texts live in the receive buffer
    return method;
  } catch (const LinkError&) {
    return std::nullopt;
  }
}

std::array<Rate, 3> OrderCore::tenderRates() {
  std::array<Rate, 3> rates{one, one, one};
  for (int i = 0; i < 3; ++i) {
    // A method that cannot be read has no rate to divide by; one whose rate
    // is 0 or below (never set) would divide by zero: both count as 1.
    if (const std::optional<PaymentMethod> m = paymentMethod(order.payments[i])) {
      const Rate r = rateFromWire(m->rate);
      if (r > Money()) rates[i] = r;
    }
  }
  return rates;
}

TenderStep OrderCore::enterTender(TenderBox box, bool receive2Visible, bool saveShown) {
  const int d = settings_.decimals;
  order.tenderStored = false;  // the cashier tenders anew
  const std::array<Rate, 3> rates = tenderRates();
  TenderStep step;
  // One Enter opens the drawer once, however many boxes the rest is carried
  // through; where a short payment leaves it to the save button, not then.
  bool drawerOpened = false;
  const auto openDrawer = [&] {
    if (drawerOpened) return;
    drawerOpened = true;
    devices_.openCashDrawer();
  };
  const bool drawerWhenShort = !(settings_.face.shortTenderDrawerWithoutSave && saveShown);
  // Each pass may carry the rest into another box and enter it; rounding
  // cannot make them go round for ever.
  for (int pass = 0; pass < 6; ++pass) {
    const Money payable = order.payable;
    const Money local1 = times(order.receive, rates[0]);
    order.ex2 = (times(order.receive2, rates[1]) + conversionNudge).rounded(d);
    order.ex3 = (times(order.receive3, rates[2]) + conversionNudge).rounded(d);
    const Money e2 = order.ex2, e3 = order.ex3;
    if (rates[0] != one || rates[1] != one || rates[2] != one) order.exPanelShown = true;

    if (local1 + e2 + e3 >= payable) {
      order.receive = order.receive.rounded(d);
      order.receive2 = order.receive2.rounded(d);
      order.receive3 = order.receive3.rounded(d);
      Money change = (local1 + e2 + e3 - payable).rounded(d);
      // Money first comes off the account: other = ar + stored value + gift
      // certificates + points, payable = total - other, so both still hold.
      if (order.ar > Money()) {
        if (change <= order.ar) {
          order.other -= change;
          order.payable += change;
          order.ar -= change;
          change = Money();
        } else {
          change -= order.ar;
          order.other -= order.ar;
          order.payable += order.ar;
          order.ar = Money();
        }
      }
      order.change = change;
      step.enough = true;
      openDrawer();
      if (settings_.face.tenderRecomputesWhenPaid) {
        const bool receiveWas = order.receiveEnabled;
        order.receiveEnabled = false;
        computeTotals();
        order.receiveEnabled = receiveWas;
      }
      // The customer sees the change the cashier hands over (with a second
      // tender local1 - payable would not be it).
      devices_.writePoleDisplay(settings_.polePort, formatNumber(order.change, d), 4);
      return step;
    }

    order.change = Money();
    if (drawerWhenShort) openDrawer();
    switch (box) {
      case TenderBox::receive:
        if (!receive2Visible) {
          order.receive = payable;
          return step;
        }
        order.receive = local1.rounded(d);
        order.receive2 = Money::mulDiv(payable - local1, one, rates[1], d);
        step.next = TenderBox::receive2;
        box = TenderBox::receive2;
        continue;
      case TenderBox::receive2:
        order.receive = local1.rounded(d);
        order.receive2 = order.receive2.rounded(d);
        order.receive3 = Money::mulDiv(payable - local1 - e2, one, rates[2], d);
        step.next = TenderBox::receive3;
        box = TenderBox::receive3;
        continue;
      case TenderBox::receive3:
        order.receive3 = order.receive3.rounded(d);
        if (order.exPanelShown) {
          order.receive = (payable - e2 - e3).rounded(d);
          step.next = TenderBox::receive;
          step.page = 1;
          box = TenderBox::receive;
          continue;
        }
        // The rest goes on the customer's account.
        order.ar = (payable - local1 - e2 - e3).rounded(d);
        step.page = 4;
        {
          const bool receiveWas = order.receiveEnabled;
          order.receiveEnabled = false;
          computeTotals();
          order.receiveEnabled = receiveWas;
        }
        return step;
      case TenderBox::ex2:
      case TenderBox::ex3:
        return step;
    }
  }
  return step;
}

}  // namespace orders
