#pragma once
// Wire orders of the stock, purchasing and expense tables: goods-received
// notes and held goods-received notes with their lines, purchase orders and
// their lines, transfers between branches and their lines, stock
// adjustments, takings deposits, suppliers, expenses and advanced expenses
// with their categories, and cash entries.
//
// The lines of a note never travel inside it: they follow it as a counted
// list (wire_lists.h).
#include "schema/advanced_category.h"
#include "schema/cash.h"
#include "schema/expense_category.h"
#include "schema/goods_received.h"
#include "schema/sales_line.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/records/wire_record.h"

const WireOrder& wireOrderOf(const PO*);
const WireOrder& wireOrderOf(const PItem*);
const WireOrder& wireOrderOf(const TPO*);
const WireOrder& wireOrderOf(const TPItem*);
const WireOrder& wireOrderOf(const Purchase*);
const WireOrder& wireOrderOf(const PurchaseItem*);
const WireOrder& wireOrderOf(const Shift*);
const WireOrder& wireOrderOf(const ShItem*);
const WireOrder& wireOrderOf(const Stock*);
const WireOrder& wireOrderOf(const SaleIn*);
const WireOrder& wireOrderOf(const Supplier*);
const WireOrder& wireOrderOf(const Expense*);
const WireOrder& wireOrderOf(const ExpenseCategory*);
const WireOrder& wireOrderOf(const AExpense*);
const WireOrder& wireOrderOf(const AExpenseCategory*);
const WireOrder& wireOrderOf(const Cash*);
