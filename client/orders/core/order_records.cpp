// The order as records for the server: the SO and TO headers and the line
// blocks that follow them.

#include "client/orders/core/order.h"
#include "client/orders/core/seats.h"
#include "client/orders/core/whole_number.h"
#include "schema/held_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_lists.h"

namespace orders {
namespace {

template <class T>
dbReference<T> refTo(std::int32_t oid) {
  // A negative oid becomes 0 before the cast, so it cannot turn into some other reference.
  return dbReference<T>(static_cast<oid_t>(oid < 0 ? 0 : oid));
}

// A line into its record (SItem, or TItem for a held order).
template <class Line>
void fillLine(const OrderLine& line, Line& record) {
  record.product = refTo<Product>(line.product);
  record.quantity = line.quantity;
  record.price = line.price.toWire();
  record.fee = line.actualPrice.toWire();
  record.remark = line.optionNames.c_str();
  // The record holds the package in eight signed bits, so numbers above 127 do not fit.
  record.package = static_cast<std::int8_t>(line.package);
}

// Writes the count, then for each line its record, its option ids and a closing 0.
template <class Line>
void putLines(WWWconnection& con, const std::vector<OrderLine>& lines) {
  // A row without a product is no line (the totals skip it too).
  std::int32_t n = 0;
  // Has to skip the same rows as the loop below; a count that differs from the records written
  // would put the reader out of step.
  for (const OrderLine& line : lines) n += line.product != 0 ? 1 : 0;
  putListCount(con, n);
  for (const OrderLine& line : lines) {
    if (line.product == 0) continue;
    Line record;
    fillLine(line, record);
    writeRecord(record, con);
    for (std::int32_t id : optionIdsOf(line.optionIds)) putValue<std::int32_t>(con, id);
    // Ends the id list, which carries no count. optionIdsOf drops ids of 0 or less, so no id can
    // end it early: "12;7" goes out as 12, 7, 0.
    putValue<std::int32_t>(con, 0);
  }
}

}  // namespace

// Splits at semicolons and keeps the positive ids in their order, duplicates included: "12;0;7"
// gives 12 and 7.
std::vector<std::int32_t> optionIdsOf(const std::string& cell) {
  std::vector<std::int32_t> ids;
  std::size_t at = 0;
  while (at <= cell.size()) {
    std::size_t end = cell.find(';', at);
    if (end == std::string::npos) end = cell.size();
    const std::int32_t id = wholeNumberOr(std::string_view(cell).substr(at, end - at), 0);
    if (id > 0) ids.push_back(id);
    // Steps past the separator; after the last piece this lands beyond the size and ends the loop,
    // also for an empty cell.
    at = end + 1;
  }
  return ids;
}

// Takes the digits at the end of the text, so "A123" gives 123, while "12B" or an empty text gives
// 0, which insertOrder treats as having no number.
std::int32_t orderNumberOf(const std::string& text) {
  std::size_t b = text.size();
  while (b > 0 && text[b - 1] >= '0' && text[b - 1] <= '9') --b;
  return wholeNumberOr(std::string_view(text).substr(b), 0);
}

namespace {

// The header fields a sales order and a held order share.
template <class Header>
void fillSharedHeader(const Order& o, Header& r) {
  r.remark = o.remark.c_str();
  r.payment = refTo<PaymentMethod>(o.payments[0]);
  r.payment2 = refTo<PaymentMethod>(o.payments[1]);
  r.payment3 = refTo<PaymentMethod>(o.payments[2]);
  r.soCategory = refTo<SOCategory>(o.soCategory);
  r.transDate = o.transDate;
  r.customer = refTo<Customer>(o.customer);
  r.ar = o.ar.toWire();
  r.couponUse = o.couponUse.toWire();
  r.couponDiscount = o.couponDiscount.toWire();
  r.markDiscount = o.markDiscount.toWire();
  r.markUse = o.markUse.toWire();
  r.couponBuy = o.couponBuy.toWire();
  r.couponValue = o.couponValue.toWire();
  r.pay = o.pay.toWire();
  r.mark = o.mark.toWire();
  // With 100 received and 30 given back, 70 is stored.
  r.receive1 = (o.receive - o.change).toWire();  // what payment 1 keeps
  r.receive2 = o.receive2.toWire();
}

}  // namespace

// Sets no branch; insertOrder and updateOrder add it afterwards. updateOrder passes the stored
// record, so a field not assigned here goes back as it was read. insertOrder also replaces the
// employee and the transaction date.
void OrderCore::fillSO(SO& so) const {
  const Order& o = order;
  fillSharedHeader(o, so);
  so.uid = o.uid.c_str();
  so.id = orderNumberOf(o.id);
  so.tid = o.tid.c_str();
  so.visa = o.visa.c_str();
  so.heartNo = o.heartNo.c_str();
  so.seatNo = o.seatNo.c_str();
  so.init = o.init.c_str();
  so.count = o.count;
  so.startDate = o.startStamp;
  so.ex2 = o.ex2.toWire();
  so.ex3 = o.ex3.toWire();
  so.receive3 = o.receive3.toWire();
  so.totalFee = o.totalFee.toWire();
  so.feeRate = o.feeRate.toWire();
  so.employee = refTo<Employee>(o.employee);
  so.personCount = static_cast<std::int8_t>(o.personCount);
  so.completed = o.completed;
  so.version = o.orderVersion;
  so.hasTicket = o.hasTicket;
  so.discountAmount = o.discountAmount.toWire();
}

// A held order takes the shared fields alone, without number, seat or version.
void OrderCore::fillTO(TO& to) const { fillSharedHeader(order, to); }

void OrderCore::putLineBlocks(WWWconnection& con, bool held) const {
  if (held) {
    putLines<TItem>(con, order.lines);
  } else {
    putLines<SItem>(con, order.lines);
  }
}

// Builds the request in the send buffer without sending it; insertOrder and updateOrder take the
// bytes out and keep them as a pending sale. The order of the parts is fixed: name, oid, header,
// lines, customer remark.
void OrderCore::putOrderRequest(WWWconnection& con, const SO& record) const {
  putString(con, "SO");
  // Present for a stored order; a new one has no oid yet, and its request begins with the header.
  if (order.orderOid != 0) putValue<std::int32_t>(con, order.orderOid);
  writeRecord(record, con);
  putLineBlocks(con, false);
  // The server reads the customer's remark only when the order names one.
  if (order.customer != 0) putString(con, order.customerRemark.c_str());
}

// Leaves the request in the send buffer, so the caller has to send it. The target oid comes before
// the lines.
void putMovedLines(WWWconnection& con, std::int32_t target, const std::vector<OrderLine>& lines) {
  putString(con, "SOItem");
  putValue<std::int32_t>(con, target);
  putLines<SItem>(con, lines);
}

}  // namespace orders
