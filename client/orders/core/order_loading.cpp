// Loading a stored order, its lines, a held order and the order's customer
// into the order.
#include <algorithm>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"

namespace orders {
namespace {

// Raises the same MoneyTextError that Money::parse does, so readStoredLines needs one handler for
// each kind of unreadable number. A bad product id must not turn into 0, because 0 marks a row
// without a product.
std::int32_t wholeNumber(const char* text) {
  const std::optional<std::int32_t> n = wholeNumberOf(text);
  if (!n) throw MoneyTextError(std::string(text));
  return *n;
}

// A count sent as an amount text ("1,000", "2"); its whole part.
std::int32_t countOf(const char* text) {
  // Integer division drops the fraction toward zero, so "2.7" counts as 2 and "-1.5" as -1. Text
  // that is no amount throws, unlike integerOf in the item entry, which answers 0.
  return static_cast<std::int32_t>(Money::parse(text).units() / Money::scale);
}

}  // namespace

std::string OrderCore::employeeNameOf(std::int32_t employeeOid) {
  WWWconnection& con = session_.link();
  putString(con, "Employee");
  putValue<std::int32_t>(con, employeeOid);
  // An empty name means that the employee could not be read, and callers then keep the name
  // already shown. A reply cut short inside the record still throws LinkError, which openOrder
  // catches.
  if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return std::string();
  Employee e;
  readRecord(e, con);
  return e.name;
}

void OrderCore::showOrder(const SO& so) {
  Order& o = order;
  insertedHere_ = false;
  o.hasTicket = so.hasTicket;
  o.remark = so.remark;
  o.uid = so.uid;
  o.tid = so.tid;
  o.visa = so.visa;
  o.heartNo = so.heartNo;
  o.seatNo = so.seatNo;
  o.init = so.init;
  o.count = so.count;
  o.personCount = so.personCount;
  // What the order does not hold travels back with the next update as stored.
  orderRecord_.oid = so.oid;
  orderRecord_.cancel = so.cancel;
  orderRecord_.branch = so.branch;
  orderRecord_.arReceive = so.arReceive;
  orderRecord_.posted = so.posted;
  // The record's numbers stay in it; its texts point into the reply buffer,
  // which the requests below reuse, so they were copied first.
  const SO& s = so;

  // This has to run before the coupon fields are filled, since showCustomer zeroes couponBuy and
  // couponValue. It also loads the balance, points and stored value that are corrected further
  // down.
  showCustomer(static_cast<std::int32_t>(s.customer.getOid()));

  o.couponUse = fromWire(s.couponUse);
  o.couponDiscount = fromWire(s.couponDiscount);
  o.markDiscount = fromWire(s.markDiscount);
  o.markUse = fromWire(s.markUse);
  o.couponBuy = fromWire(s.couponBuy);
  o.couponValue = fromWire(s.couponValue);
  o.discountAmount = fromWire(s.discountAmount);
  o.pay = fromWire(s.pay);
  o.mark = fromWire(s.mark);
  o.feeRate = fromWire(s.feeRate);
  o.feeOn = s.totalFee > 0;

  o.transDate = s.transDate;
  o.startStamp = s.startDate;
  // The sum is done in 64 bits so that a large limit cannot overflow. With a limit of 90 and a
  // start stamp of 1000 the order is timed up from 6401 on; at exactly 6400 it is not yet.
  o.timeUp = settings_.minuteLimit > 0 && s.startDate.isSet() &&
             std::int64_t(s.startDate.getStamp()) + std::int64_t(settings_.minuteLimit) * 60 <
                 std::int64_t(dbDateTime::current().getStamp());

  o.orderPaymentIds = {static_cast<std::int32_t>(s.payment.getOid()), static_cast<std::int32_t>(s.payment2.getOid()),
                       static_cast<std::int32_t>(s.payment3.getOid())};
  o.payments = o.orderPaymentIds;
  o.orderSoCategoryId = static_cast<std::int32_t>(s.soCategory.getOid());
  o.soCategory = o.orderSoCategoryId;
  o.completed = s.completed;
  o.employee = static_cast<std::int32_t>(s.employee.getOid());
  if (o.employee != 0) {
    const std::string name = employeeNameOf(o.employee);
    if (!name.empty()) o.employeeName = name;
  }

  // The customer's figures as they were before this order: the order's own
  // charge, payment, points and stored value taken back out.
  const int d = settings_.decimals;
  // With a loaded balance of 500, a charge of 300 and a payment of 100, the balance before this
  // order is 300. These three lines add to what showCustomer has just loaded, so running them
  // twice would take the order out twice.
  o.balance = (o.balance - fromWire(s.ar) + o.pay).rounded(d);
  o.markLeft = (o.markLeft + o.markUse).rounded(d);
  o.couponLeft = (o.couponLeft + o.couponUse).rounded(d);

  o.totalFee = fromWire(s.totalFee);
  // A settled order keeps its stored fee through every recomputation.
  if (o.completed) o.totalFeeEnabled = false;
  computeTotals();

  // The stored receipts are assigned after computeTotals so that they are the last values written
  // here. loadOrderLines then recomputes with receiving switched off to leave them alone.
  o.receive = fromWire(s.receive1);
  o.receive2 = fromWire(s.receive2);
  o.receive3 = fromWire(s.receive3);
  o.ar = fromWire(s.ar);
  o.ex2 = fromWire(s.ex2);
  o.ex3 = fromWire(s.ex3);
  o.change = Money();
  o.tenderStored = o.completed;
  o.orderVersion = s.version;
  orderRecord_.version = s.version;
}

// Reads the lines into a list of its own without touching the order. A refused request, a broken
// link or one unreadable number gives nullopt for the whole list, while an order that has no lines
// gives an empty vector, so callers can tell the two apart.
std::optional<std::vector<OrderLine>> readStoredLines(WWWconnection& con, std::int32_t soOid, int decimals) {
  std::vector<OrderLine> lines;
  try {
    putString(con, "SItem");
    putValue<std::int32_t>(con, soOid);
    if (!exchange(con, LISTRECORD)) return std::nullopt;
    for (;;) {
      const char* first = getString(con);
      // An empty text in place of a product id ends the list. Otherwise twelve more texts follow
      // for the line, and they must be read in exactly this order, as each getString takes the
      // next one.
      if (*first == '\0') break;
      OrderLine line;
      line.product = wholeNumber(first);
      line.item = countOf(getString(con));
      line.name = getString(con);
      line.quantity = countOf(getString(con));
      line.price = Money::parse(getString(con));
      line.mark = wholeNumber(getString(con));
      line.actualPrice = Money::parse(getString(con));
      line.listPrice = Money::parse(getString(con));
      line.discountRate = getString(con);
      line.barcode = getString(con);
      line.optionNames = getString(con);
      line.optionIds = getString(con);
      line.package = wholeNumber(getString(con));
      // The reply carries no amount, so it is worked out here: 3 pieces at 12.50 give 37.50.
      line.amount = (line.price * line.quantity).rounded(decimals);
      // Already sent to the kitchen and the sticker printer.
      line.ticketMark = line.stickerMark = 'N';
      lines.push_back(std::move(line));
    }
  } catch (const LinkError&) {
    return std::nullopt;
  } catch (const MoneyTextError&) {
    return std::nullopt;
  }
  return lines;
}

bool OrderCore::loadOrderLines(std::int32_t soOid) {
  std::optional<std::vector<OrderLine>> read = readStoredLines(session_.link(), soOid, settings_.decimals);
  if (!read) {
    // An order opened without its lines would be saved back without them.
    prompts_.showMessage(tr("CannotView", "無法檢視."));
    return false;
  }
  std::vector<OrderLine> lines = std::move(*read);
  std::int32_t lastPackage = 0;
  for (const OrderLine& line : lines) lastPackage = std::max(lastPackage, line.package);
  order.lines = std::move(lines);
  // The set-meal number only ever rises. If the order stands at 5 and the highest stored line has
  // 2, it stays 5, so a number already reached is not lowered.
  if (lastPackage > order.lastPackageNo) order.lastPackageNo = lastPackage;
  // Receiving is off during this computation so that the amounts received, which showOrder has
  // just filled in, stay as stored. Afterwards it is on, whatever it was before.
  order.receiveEnabled = false;
  computeTotals();
  order.receiveEnabled = true;
  views_.refreshCustomerDisplay();
  return true;
}

// heldOrderByBarcode calls this once the held lines are in the order, so the closing computeTotals
// counts them.
bool OrderCore::showHeldOrder(const TO& to) {
  Order& o = order;
  o.remark = to.remark;
  const std::array<std::int32_t, 3> payments = {static_cast<std::int32_t>(to.payment.getOid()),
                                                static_cast<std::int32_t>(to.payment2.getOid()),
                                                static_cast<std::int32_t>(to.payment3.getOid())};
  const std::int32_t soCategory = static_cast<std::int32_t>(to.soCategory.getOid());
  const std::int32_t employee = static_cast<std::int32_t>(to.employee.getOid());
  showCustomer(static_cast<std::int32_t>(to.customer.getOid()));
  o.orderPaymentIds = payments;
  o.payments = payments;
  o.orderSoCategoryId = soCategory;
  // The held order's category id is recorded in any case, but it becomes the current one only if
  // the view could select it.
  if (views_.selectSoCategory(soCategory)) o.soCategory = soCategory;
  if (employee != 0) {
    const std::string name = employeeNameOf(employee);
    if (!name.empty()) o.employeeName = name;
  }
  return computeTotals();
}

void OrderCore::showCustomer(std::int32_t customerOid) {
  Order& o = order;
  o.customer = customerOid;
  // Customer 0 means none: only the id changes, and no request is sent.
  if (customerOid == 0) return;
  WWWconnection& con = session_.link();
  std::int32_t category = 0;
  try {
    putString(con, "Customer");
    putValue<std::int32_t>(con, customerOid);
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return;
    Customer c;
    readRecord(c, con);
    o.customerId = c.id;
    o.customerName = c.name;
    o.tel = c.telephone;
    o.customerRemark = c.remark;
    // The server never sends the stored-value password (an empty text).
    o.customerPassword = c.password;
    o.balance = fromWire(c.balance);
    o.markLeft = fromWire(c.markLeft);
    o.couponLeft = fromWire(c.couponLeft);
    o.couponBuy = o.couponValue = Money();
    // The category id is kept outside the try block because the second request needs it after the
    // customer record is gone.
    category = static_cast<std::int32_t>(c.category.getOid());
    if (c.blackList && views_.showing()) prompts_.showMessage("此客戶為黑名單.");
  } catch (const LinkError&) {
    return;
  }
  computeTotals();
  // The category discount is fetched only while the view is showing. If that request fails, the
  // customer and the totals computed above stand.
  if (!views_.showing()) return;
  try {
    putString(con, "CustomerCategory");
    putValue<std::int32_t>(con, category);
    if (!exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return;
    CustomerCategory cc;
    readRecord(cc, con);
    o.discountRate = fromWire(cc.discountRate);
    if (o.discountRate > Money()) views_.applyDiscountRate(o.discountRate);
  } catch (const LinkError&) {
  }
}

bool OrderCore::openOrder(std::int32_t soOid) {
  WWWconnection& con = session_.link();
  try {
    putString(con, "SO");
    putValue<std::int32_t>(con, soOid);
    if (exchange(con, SELECT)) {
      const std::int32_t stamp = getValue<std::int32_t>(con);
      if (stamp != STATUS_REFUSED) {
        SO so;
        readRecord(so, con);
        // The order number follows the record in the same reply, so it must be read before
        // showOrder sends requests of its own.
        const std::string number = getString(con);
        order.orderOid = soOid;
        order.savedStamp = dbDateTime::fromTime(stamp);
        order.id = number;
        // Set ahead of showOrder because showCustomer computes totals before showOrder reaches its
        // own assignment of this flag.
        order.completed = so.completed;
        showOrder(so);
        // loadOrderLines reports its own failure, so returning directly avoids showing the message
        // twice.
        return loadOrderLines(soOid);
      }
    }
  } catch (const LinkError&) {
  }
  prompts_.showMessage(tr("CannotView", "無法檢視."));
  return false;
}

}  // namespace orders
