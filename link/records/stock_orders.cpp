/*
 * Fixes the byte layout of the stock, purchasing and expense records as one field list per table,
 * which writeRecord and readRecord follow alike. Tables that look the same still differ in which
 * fields they carry and in what order, so an entry copied from one list to another can break the
 * layout without a compile error. No entry here is flagged, so each listed field is sent and read
 * as its plain value.
 */
#include "link/records/stock_orders.h"

#include <cstddef>

// An empty record takes 36 bytes: two texts of one NUL, the 4-byte id, two dates and three
// references at 4 bytes each, one byte for cancel, 8 for ratio and one for version. TPO below ends
// after ratio and so takes 35.
WIRE_ORDER(PO,
           WIRE(remark), WIRE(remark2), WIRE(id), WIRE(transDate), WIRE(payDate), WIRE(supplier), WIRE(employee),
           WIRE(branch), WIRE(cancel), WIRE(ratio), WIRE(version))

// The three line tables of goods in and purchase orders travel alike.
WIRE_ORDER(PItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity))

// A held note has no version.
WIRE_ORDER(TPO,
           WIRE(barcode), WIRE(remark), WIRE(id), WIRE(transDate), WIRE(payDate), WIRE(supplier), WIRE(employee),
           WIRE(branch), WIRE(cancel), WIRE(ratio))

WIRE_ORDER(TPItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity))

WIRE_ORDER(Purchase,
           WIRE(remark), WIRE(remark2), WIRE(id), WIRE(transDate), WIRE(deliveryDate), WIRE(supplier),
           WIRE(employee), WIRE(cancel), WIRE(ratio))

WIRE_ORDER(PurchaseItem, WIRE(remark), WIRE(product), WIRE(price), WIRE(quantity))

WIRE_ORDER(Shift, WIRE(id), WIRE(transDate), WIRE(employee), WIRE(from), WIRE(to), WIRE(cancel))
WIRE_ORDER(ShItem, WIRE(product), WIRE(quantity))

// The unit cost is set by the insert rule, never sent.
WIRE_ORDER(Stock,
           WIRE(remark), WIRE(transDate), WIRE(employee), WIRE(branch), WIRE(product), WIRE(quantity),
           WIRE(cancel))

WIRE_ORDER(SaleIn,
           WIRE(branch), WIRE(employee), WIRE(fromTime), WIRE(toTime), WIRE(transDate), WIRE(period),
           WIRE(amount))

WIRE_ORDER(Supplier,
           WIRE(lastUpdate), WIRE(employee), WIRE(id), WIRE(name), WIRE(email), WIRE(remark), WIRE(telephone),
           WIRE(fax), WIRE(address1), WIRE(address2), WIRE(address3), WIRE(address4), WIRE(person),
           WIRE(payDay), WIRE(version))

// Expense and AExpense send their references in different orders.
WIRE_ORDER(Expense,
           WIRE(branch), WIRE(category), WIRE(employee), WIRE(transDate), WIRE(description), WIRE(amount),
           WIRE(version))

WIRE_ORDER(ExpenseCategory, WIRE(id), WIRE(name), WIRE(cash), WIRE(oid), WIRE(version))

WIRE_ORDER(AExpense,
           WIRE(category), WIRE(employee), WIRE(branch), WIRE(transDate), WIRE(description), WIRE(amount),
           WIRE(version))

WIRE_ORDER(AExpenseCategory, WIRE(id), WIRE(name), WIRE(oid), WIRE(version))

WIRE_ORDER(Cash, WIRE(branch), WIRE(employee), WIRE(transDate), WIRE(description), WIRE(amount), WIRE(version))
