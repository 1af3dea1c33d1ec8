#include "server/reports/report_table.h"

#include <iterator>

#include "link/message/report_codes.h"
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
    {reportCode("B_CASH"), branchCashReport},
    // -- shortage and slow stock
    {reportCode("B_LACK"), branchShortageReport},
    {reportCode("B_LACK_ALL"), shopShortageReport, chain},
    {reportCode("B_LACK_SALE"), salesShortageReport, chain},
    {reportCode("B_NOACTION"), unmovedStockReport},
    {reportCode("B_NOSALE"), unsoldStockReport},
    // -- goods received
    {reportCode("B_PO"), goodsReceivedReport},
    {reportCode("B_PO_STOCK"), goodsReceivedInStockReport},
    // -- product stock card
    {reportCode("B_PRODUCT"), productCardReport},
    // -- product movement lists
    {reportCode("B_PRODUCT_PO"), productGoodsInReport},
    {reportCode("B_PRODUCT_SO"), productSalesLinesReport},
    {reportCode("B_PRODUCT_STOCK"), productCorrectionsReport},
    // -- sales by product and option
    {reportCode("B_SO"), productSalesReport},
    {reportCode("B_OPTION"), optionSalesReport},
    // -- sales order listings
    {reportCode("B_SO_CUSTOMER"), customerOrdersReport},
    {reportCode("B_SO_DETAIL"), orderDetailReport},
    {reportCode("B_SO_Product"), orderLinesReport},
    // -- stock and transfers
    {reportCode("B_SHIFT"), transferReport},
    {reportCode("B_STOCK"), stockAtMomentReport},
    // -- turnover summaries
    {reportCode("B_TURNOVER"), branchTurnoverReport},
    // -- category, supplier and purchase lists
    {reportCode("Purchase"), goodsOnOrderReport, none},
    // -- daily and payment matrices
    {reportCode("SO_ANALYSE"), dailySalesMatrixReport, chain},
    // -- category, supplier and purchase lists
    {reportCode("SO_CATEGORY"), categoryProfitReport, chain},
    // -- customer sales
    {reportCode("SO_CUSTOMER"), customerSalesReport, chain},
    {reportCode("SO_CUSTOMER_PRODUCT_DETAIL"), customerProductLinesReport, chain},
    {reportCode("SO_CUSTOMER_AR"), customerAccountReport},
    {reportCode("SO_CUSTOMER_COUPON"), customerStoredValueReport},
    {reportCode("SO_CUSTOMER_MARK"), customerPointsReport},
    // -- commissions and product orders
    {reportCode("SO_COMMISSION"), commissionReport, chain},
    {reportCode("SO_COMMISSION_EMP"), employeeCommissionReport, chain},
    // -- daily and payment matrices
    {reportCode("SO_PAYMENT"), paymentMatrixReport, chain},
    // -- commissions and product orders
    {reportCode("SO_PRODUCT"), productOrdersReport},
    // -- category, supplier and purchase lists
    {reportCode("SO_SUPPLIER"), supplierSalesReport, chain},
    // -- stock and transfers
    {reportCode("STOCK"), stockValueReport, chain},
    // -- turnover summaries
    {reportCode("TURNOVER"), turnoverReport, chain},
    // -- sales brief
    {reportCode("SO_REPORT"), salesBriefReport},
    {reportCode("SO_REPORT_S"), shortSalesBriefReport},
    // -- payment reports
    {reportCode("B_PAYMENT"), paymentReport},
    {reportCode("B_EMPLOYEE_PAYMENT"), employeePaymentReport},
    {reportCode("B_PAYMENT_DETAIL"), paymentDetailReport},
    // -- per-branch product reports
    {reportCode("PO_A"), goodsReceivedMatrixReport, chain},
    {reportCode("SO_A"), salesAmountMatrixReport, chain},
    // -- customer product report
    {reportCode("SO_CUSTOMER_PRODUCT"), customerProductsReport, chain},
    // -- per-branch product reports
    {reportCode("SO_P"), salesProfitMatrixReport, chain},
    {reportCode("SO_Q"), salesQuantityMatrixReport, chain},
    // -- supplier reports
    {reportCode("SUPPLIER"), supplierReport, chain},
    // -- invoice ranges and deleted lines
    {reportCode("B_INVOICE"), invoiceRangesReport},
    {reportCode("B_SOProductDel"), deletedLinesReport},
    // -- stored-value cards
    {reportCode("Octopus"), storedValueCardReport},
    // -- staff attendance
    {reportCode("EmployeeWork"), attendanceMonthReport},
    {reportCode("EmployeeWorkDetail"), attendanceRecordsReport},
    {reportCode("EmployeeWorkUpdate"), attendanceChangesReport, chain},
    // -- supplier reports
    {reportCode("SO_Q_ALL"), branchQuantitiesReport, chain},
    // -- takings deposits
    {reportCode("SaleIn"), depositDaysReport},
    {reportCode("SaleInD"), depositListReport},
    // -- bill-of-materials usage
    {reportCode("B_SO_BOM"), ingredientUsageReport},
    // -- sales analysis
    {reportCode("SO_START"), salesChartStartReport, none},
    {reportCode("SO_ANALYSE_BAR"), salesChartReport},
    // -- the consignment edition's report, not built: an unknown code
    {reportCode("CS"), nullptr, none},
};

}  // namespace

std::span<const ReportEntry> reportTable() { return {std::begin(table), std::end(table)}; }

const ReportEntry* findReport(std::string_view code) {
  for (const ReportEntry& e : table) {
    if (code == e.code) return &e;
  }
  return nullptr;
}
