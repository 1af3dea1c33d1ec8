#pragma once
// Interim: the wire orders of the order tables the order entries read, until
// the tables' family header (records/sales_orders.h, records/
// catalogue_orders.h) is in the tree; then this header goes and its
// includers include those instead. Internal to each includer; found by
// argument-dependent lookup where a record is read or written.
#include <cstddef>

#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/protocol/records/wire_record.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
static WIRE_ORDER(SO, WIRE(remark), WIRE(seatNo), WIRE(init), WIRE(uid), WIRE(tid), WIRE(visa), WIRE(heartNo), WIRE(id),
           WIRE(transDate), WIRE(startDate), WIRE(customer), WIRE(employee), WIRE(branch), WIRE(payment),
           WIRE(payment2), WIRE(payment3), WIRE(soCategory), WIRE(ar), WIRE(couponUse), WIRE(couponDiscount),
           WIRE(markDiscount), WIRE(markUse), WIRE(couponBuy), WIRE(couponValue), WIRE(pay), WIRE(mark),
           WIRE(receive1), WIRE(receive2), WIRE(receive3), WIRE(totalFee), WIRE(feeRate), WIRE(ex2), WIRE(ex3),
           WIRE(count), WIRE(personCount), WIRE(completed), WIRE(cancel), WIRE(hasTicket), WIRE(discountAmount),
           WIRE(version))
static WIRE_ORDER(SItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity), WIRE(fee), WIRE(package))
static WIRE_ORDER(TO, WIRE(remark), WIRE(barcode), WIRE(seatNo), WIRE(id), WIRE(transDate), WIRE(customer),
           WIRE(employee), WIRE(branch), WIRE(payment), WIRE(payment2), WIRE(payment3), WIRE(soCategory), WIRE(ar),
           WIRE(couponUse), WIRE(couponDiscount), WIRE(markDiscount), WIRE(markUse), WIRE(couponBuy),
           WIRE(couponValue), WIRE(pay), WIRE(mark), WIRE(receive1), WIRE(receive2), WIRE(receive3), WIRE(cancel))
static WIRE_ORDER(TItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity), WIRE(fee), WIRE(package))
static WIRE_ORDER(ProductDeduce, WIRE(product), WIRE(quantity))

#pragma GCC diagnostic pop
