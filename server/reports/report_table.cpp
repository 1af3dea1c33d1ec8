#include "server/reports/report_table.h"

#include <iterator>

#include "server/reports/report_builders.h"

namespace {

constexpr ReportBranches chain = ReportBranches::chain;
constexpr ReportBranches none = ReportBranches::none;

// Every code the clients send, in the order the codes are compared (the
// codes all differ, so the order decides nothing but is kept as the
// clients' screens know it). One group per family of reports; a family
// fills in its own rows. The third column is the branch rule's: a report
// that covers every branch at once (chain) is not given to an employee
// bound to a branch; the others read their branch through readBranch, or
// show none (none).
constexpr ReportEntry table[] = {
    // -- branch cash
    {"B_CASH", branchCashReport},
    // -- shortage and slow stock
    {"B_LACK", branchShortageReport},
    {"B_LACK_ALL", shopShortageReport, chain},
    {"B_LACK_SALE", salesShortageReport, chain},
    {"B_NOACTION", unmovedStockReport},
    {"B_NOSALE", unsoldStockReport},
    // -- goods received
    {"B_PO", goodsReceivedReport},
    {"B_PO_STOCK", goodsReceivedInStockReport},
    // -- product stock card
    {"B_PRODUCT", productCardReport},
    // -- product movement lists
    {"B_PRODUCT_PO", productGoodsInReport},
    {"B_PRODUCT_SO", productSalesLinesReport},
    {"B_PRODUCT_STOCK", productCorrectionsReport},
    // -- sales by product and option
    {"B_SO", productSalesReport},
    {"B_OPTION", optionSalesReport},
    // -- sales order listings
    {"B_SO_CUSTOMER", customerOrdersReport},
    {"B_SO_DETAIL", orderDetailReport},
    {"B_SO_Product", orderLinesReport},
    // -- stock and transfers
    {"B_SHIFT", transferReport},
    {"B_STOCK", stockAtMomentReport},
    // -- turnover summaries
    {"B_TURNOVER", branchTurnoverReport},
    // -- category, supplier and purchase lists
    {"Purchase", goodsOnOrderReport, none},
    // -- daily and payment matrices
    {"SO_ANALYSE", dailySalesMatrixReport, chain},
    // -- category, supplier and purchase lists
    {"SO_CATEGORY", categoryProfitReport, chain},
    // -- customer sales
    {"SO_CUSTOMER", customerSalesReport, chain},
    {"SO_CUSTOMER_PRODUCT_DETAIL", customerProductLinesReport, chain},
    {"SO_CUSTOMER_AR", customerAccountReport},
    {"SO_CUSTOMER_COUPON", customerStoredValueReport},
    {"SO_CUSTOMER_MARK", customerPointsReport},
    // -- commissions and product orders
    {"SO_COMMISSION", commissionReport, chain},
    {"SO_COMMISSION_EMP", employeeCommissionReport, chain},
    // -- daily and payment matrices
    {"SO_PAYMENT", paymentMatrixReport, chain},
    // -- commissions and product orders
    {"SO_PRODUCT", productOrdersReport},
    // -- category, supplier and purchase lists
    {"SO_SUPPLIER", supplierSalesReport, chain},
    // -- stock and transfers
    {"STOCK", stockValueReport, chain},
    // -- turnover summaries
    {"TURNOVER", turnoverReport, chain},
    // -- sales brief
    {"SO_REPORT", salesBriefReport},
    {"SO_REPORT_S", shortSalesBriefReport},
    // -- payment reports
    {"B_PAYMENT", paymentReport},
    {"B_EMPLOYEE_PAYMENT", employeePaymentReport},
    {"B_PAYMENT_DETAIL", paymentDetailReport},
    // -- per-branch product reports
    {"PO_A", goodsReceivedMatrixReport, chain},
    {"SO_A", salesAmountMatrixReport, chain},
    // -- customer product report
    {"SO_CUSTOMER_PRODUCT", customerProductsReport, chain},
    // -- per-branch product reports
    {"SO_P", salesProfitMatrixReport, chain},
    {"SO_Q", salesQuantityMatrixReport, chain},
    // -- supplier reports
    {"SUPPLIER", supplierReport, chain},
    // -- invoice ranges and deleted lines
    {"B_INVOICE", invoiceRangesReport},
    {"B_SOProductDel", deletedLinesReport},
    // -- stored-value cards
    {"Octopus", storedValueCardReport},
    // -- staff attendance
    {"EmployeeWork", attendanceMonthReport},
    {"EmployeeWorkDetail", attendanceRecordsReport},
    {"EmployeeWorkUpdate", attendanceChangesReport, chain},
    // -- supplier reports
    {"SO_Q_ALL", branchQuantitiesReport, chain},
    // -- takings deposits
    {"SaleIn", depositDaysReport},
    {"SaleInD", depositListReport},
    // -- bill-of-materials usage
    {"B_SO_BOM", ingredientUsageReport},
    // -- sales analysis
    {"SO_START", salesChartStartReport, none},
    {"SO_ANALYSE_BAR", salesChartReport},
};

}  // namespace

std::span<const ReportEntry> reportTable() { return {std::begin(table), std::end(table)}; }

const ReportEntry* findReport(std::string_view code) {
  for (const ReportEntry& e : table) {
    if (code == e.code) return &e;
  }
  return nullptr;
}
