#include "link/records/sales_orders.h"

#include <cstddef>

// The header. The server keeps oid, posted and arReceive to itself.
WIRE_ORDER(SO,
           WIRE(remark), WIRE(seatNo), WIRE(init), WIRE(uid), WIRE(tid), WIRE(visa), WIRE(heartNo), WIRE(id),
           WIRE(transDate), WIRE(startDate), WIRE(customer), WIRE(employee), WIRE(branch), WIRE(payment),
           WIRE(payment2), WIRE(payment3), WIRE(soCategory), WIRE(ar), WIRE(couponUse), WIRE(couponDiscount),
           WIRE(markDiscount), WIRE(markUse), WIRE(couponBuy), WIRE(couponValue), WIRE(pay), WIRE(mark),
           WIRE(receive1), WIRE(receive2), WIRE(receive3), WIRE(totalFee), WIRE(feeRate), WIRE(ex2), WIRE(ex3),
           WIRE(count), WIRE(personCount), WIRE(completed), WIRE(cancel), WIRE(hasTicket),
           WIRE(discountAmount), WIRE(version))

// The cost of a line is the server's (the product's average cost when sold).
WIRE_ORDER(SItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity), WIRE(fee), WIRE(package))

// A held order has no version: its last field is `cancel`.
WIRE_ORDER(TO,
           WIRE(remark), WIRE(barcode), WIRE(seatNo), WIRE(id), WIRE(transDate), WIRE(customer), WIRE(employee),
           WIRE(branch), WIRE(payment), WIRE(payment2), WIRE(payment3), WIRE(soCategory), WIRE(ar),
           WIRE(couponUse), WIRE(couponDiscount), WIRE(markDiscount), WIRE(markUse), WIRE(couponBuy),
           WIRE(couponValue), WIRE(pay), WIRE(mark), WIRE(receive1), WIRE(receive2), WIRE(receive3),
           WIRE(cancel))

WIRE_ORDER(TItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity), WIRE(fee), WIRE(package))

WIRE_ORDER(SOProductDel, WIRE(so), WIRE(product), WIRE(employee), WIRE(price), WIRE(quantity))

// backupServer stays on the server.
WIRE_ORDER(DeskTicket,
           WIRE(idStr), WIRE(so), WIRE(startDate), WIRE(branch), WIRE(seat), WIRE(row), WIRE(col), WIRE(amount),
           WIRE(id), WIRE(floor))

WIRE_ORDER(Desk, WIRE(name), WIRE(row), WIRE(col), WIRE(floor))

// A font count of 0 keeps the stored font.
WIRE_ORDER(FloorPlan,
           WIRE_FLAGS(menuFont, wireKeepWhenEmpty), WIRE_FLAGS(tableNoFont, wireKeepWhenEmpty), WIRE(feeFrom),
           WIRE(feeTo), WIRE(row), WIRE(col), WIRE(hasServiceCharge), WIRE(serviceCharge), WIRE(ratio),
           WIRE(minuteLimit), WIRE(minuteWarning), WIRE(changeServiceCharge), WIRE(showInvoice),
           WIRE(serviceChargeMethod), WIRE(serviceChargeOutNo), WIRE(showQuantity), WIRE(minSale))

WIRE_ORDER(FloorSize, WIRE(row), WIRE(col))

// Whether a ticket was served is the server's.
WIRE_ORDER(Booking, WIRE(remark), WIRE(name), WIRE(transDate), WIRE(type), WIRE(id), WIRE(version))

WIRE_ORDER(PaymentMethod,
           WIRE(id), WIRE(name), WIRE(cash), WIRE(oid), WIRE(fee), WIRE(rate), WIRE(version), WIRE(octopus),
           WIRE(octopusMax))

// A name count of 0 empties uniName.
WIRE_ORDER(SOCategory,
           WIRE(id), WIRE(name), WIRE(uniName), WIRE(oid), WIRE(serviceCharge), WIRE(printBar), WIRE(minute),
           WIRE(version))

WIRE_ORDER(SORemark, WIRE(id), WIRE(name), WIRE(oid), WIRE(type), WIRE(version))
WIRE_ORDER(OptionCategory, WIRE(id), WIRE(name), WIRE(oid), WIRE(version))
WIRE_ORDER(SearchWord, WIRE(id), WIRE(name), WIRE(oid), WIRE(version))
WIRE_ORDER(CouponBuy, WIRE(price), WIRE(value), WIRE(version))
WIRE_ORDER(MarkUse, WIRE(mark), WIRE(discount), WIRE(version))
// The one four-byte version.
WIRE_ORDER(OutMsg, WIRE(description), WIRE(quantity), WIRE(version))
