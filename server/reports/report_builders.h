#pragma once
// The report builders, one family of reports per source file. A family
// declares its builders here, in its own block, and names them in the
// report table (report_table.cpp).
#include "server/reports/report.h"

// ---- branch cash (branch_cash.cpp) ---------------------------------------------------------
void branchCashReport(Report& report);  // B_CASH

// ---- sales brief (sales_brief.cpp) ---------------------------------------------------------
void salesBriefReport(Report& report);       // SO_REPORT
void shortSalesBriefReport(Report& report);  // SO_REPORT_S

// ---- payment reports (payment_reports.cpp) -------------------------------------------------
void paymentReport(Report& report);          // B_PAYMENT
void employeePaymentReport(Report& report);  // B_EMPLOYEE_PAYMENT
void paymentDetailReport(Report& report);    // B_PAYMENT_DETAIL

// ---- sales by product and option (product_sales.cpp) ----------------------------------------
void productSalesReport(Report& report);  // B_SO
void optionSalesReport(Report& report);   // B_OPTION

// ---- sales order listings (order_listings.cpp) ---------------------------------------------
void customerOrdersReport(Report& report);  // B_SO_CUSTOMER
void orderDetailReport(Report& report);     // B_SO_DETAIL
void orderLinesReport(Report& report);      // B_SO_Product

// ---- commissions and product orders (commissions.cpp) --------------------------------------
void commissionReport(Report& report);          // SO_COMMISSION
void employeeCommissionReport(Report& report);  // SO_COMMISSION_EMP
void productOrdersReport(Report& report);       // SO_PRODUCT

// ---- customer sales (customer_sales.cpp) ---------------------------------------------------
void customerSalesReport(Report& report);         // SO_CUSTOMER
void customerProductsReport(Report& report);      // SO_CUSTOMER_PRODUCT
void customerProductLinesReport(Report& report);  // SO_CUSTOMER_PRODUCT_DETAIL
void customerAccountReport(Report& report);       // SO_CUSTOMER_AR
void customerStoredValueReport(Report& report);   // SO_CUSTOMER_COUPON
void customerPointsReport(Report& report);        // SO_CUSTOMER_MARK

// ---- turnover summaries (turnover.cpp) -----------------------------------------------------
void branchTurnoverReport(Report& report);  // B_TURNOVER
void turnoverReport(Report& report);        // TURNOVER

// ---- per-branch product reports (branch_products.cpp) --------------------------------------
void salesAmountMatrixReport(Report& report);    // SO_A
void salesProfitMatrixReport(Report& report);    // SO_P
void salesQuantityMatrixReport(Report& report);  // SO_Q
void goodsReceivedMatrixReport(Report& report);  // PO_A

// ---- daily and payment matrices (daily_matrices.cpp) ---------------------------------------
void dailySalesMatrixReport(Report& report);  // SO_ANALYSE
void paymentMatrixReport(Report& report);     // SO_PAYMENT

// ---- sales analysis (sales_analysis.cpp) ---------------------------------------------------
void salesChartStartReport(Report& report);  // SO_START
void salesChartReport(Report& report);       // SO_ANALYSE_BAR
// ---- shortage and standing stock (shortage_reports.cpp) -------------------------------------
void branchShortageReport(Report& report);  // B_LACK
void shopShortageReport(Report& report);    // B_LACK_ALL
void salesShortageReport(Report& report);   // B_LACK_SALE
void unmovedStockReport(Report& report);    // B_NOACTION
void unsoldStockReport(Report& report);     // B_NOSALE

// ---- category, supplier and purchase lists (supplier_reports.cpp) ---------------------------
void categoryProfitReport(Report& report);    // SO_CATEGORY
void supplierSalesReport(Report& report);     // SO_SUPPLIER
void goodsOnOrderReport(Report& report);      // Purchase
void supplierReport(Report& report);          // SUPPLIER
void branchQuantitiesReport(Report& report);  // SO_Q_ALL

// ---- stock and transfers (stock_reports.cpp) ----------------------------------------------
void stockValueReport(Report& report);     // STOCK
void stockAtMomentReport(Report& report);  // B_STOCK
void transferReport(Report& report);       // B_SHIFT

// ---- one product's stock card and documents (product_card.cpp) ----------------------------
void productCardReport(Report& report);         // B_PRODUCT
void productSalesLinesReport(Report& report);   // B_PRODUCT_SO
void productGoodsInReport(Report& report);      // B_PRODUCT_PO
void productCorrectionsReport(Report& report);  // B_PRODUCT_STOCK

// ---- goods received (goods_received_reports.cpp) -------------------------------------------
void goodsReceivedReport(Report& report);         // B_PO
void goodsReceivedInStockReport(Report& report);  // B_PO_STOCK

// ---- invoice ranges and deleted lines (invoice_reports.cpp) ---------------------------------
void invoiceRangesReport(Report& report);  // B_INVOICE
void deletedLinesReport(Report& report);   // B_SOProductDel

// ---- stored-value cards and ingredient usage (card_and_ingredients.cpp) ---------------------
void storedValueCardReport(Report& report);  // Octopus
void ingredientUsageReport(Report& report);  // B_SO_BOM

// ---- staff attendance (staff_attendance.cpp) ----------------------------------------------
void attendanceMonthReport(Report& report);    // EmployeeWork
void attendanceRecordsReport(Report& report);  // EmployeeWorkDetail
void attendanceChangesReport(Report& report);  // EmployeeWorkUpdate

// ---- takings deposits (takings_deposits.cpp) ----------------------------------------------
void depositDaysReport(Report& report);  // SaleIn
void depositListReport(Report& report);  // SaleInD
