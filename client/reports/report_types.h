#pragma once
// The report types of the branch report screen, which the frame's rules
// (report_form_base.cpp) and the supplier screen's shortage lists share:
// which report the grid shows. The values are stored: a terminal keeps each
// type's column widths under its value (ColWidth), so a value never changes
// and a new report takes a free one. The other screens name their own types
// beside their reports (general_report_form.cpp, product_report_form.cpp,
// stock_report_form.cpp, supplier_report_form.h, daily_branch_sales_form.cpp).
namespace branch_report {
enum Type : int {
  salesAmount = 1,
  payments = 2,
  shortage = 3,
  cash = 4,
  commission = 5,
  branchQuantities = 6,
  turnover = 7,
  unsold = 8,
  unmoved = 9,
  transfers = 10,
  salesDetail = 11,
  goodsReceived = 12,
  paymentDetail = 13,
  employeePayments = 14,
  productSales = 15,
  customerMonth = 16,
  invoiceRanges = 17,
  deletedLines = 18,
  storedValueCard = 19,
  options = 20,
  ingredients = 21,
};
}  // namespace branch_report
