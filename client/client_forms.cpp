#include "client/client_forms.h"

#include "client/catalogue/code_tables.h"
#include "client/catalogue/search_words.h"
#include "client/catalogue/product_sheets.h"
#include "client/invoice/invoice_form.h"
#include "client/layouts/layout_forms.h"
#include "client/invoice/invoice_issue.h"
#include "client/orders/order_screens.h"
#include "client/devices/till_devices.h"
#include "client/setup/menu_option_form.h"
#include "client/setup/receipt_setting_form.h"
#include "client/setup/system_option_form.h"
#include "client/setup/floor_plan_form.h"
#include "client/records/code_table_lists.h"
#include "client/records/employee_list_form.h"
#include "client/records/staff_message_forms.h"
#include "client/records/supplier_list_form.h"
#include "client/records/surname_list_form.h"
#include "client/records/address_list_form.h"
#include "client/records/branch_list_form.h"
#include "client/records/cash_list_form.h"
#include "client/records/expense_list_form.h"
#include "client/records/booking_list_form.h"
#include "client/records/customer_list_form.h"
#include "client/records/discount_list_form.h"
#include "client/records/so_list_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/general_report_form.h"
#include "client/reports/profit_form.h"
#include "client/reports/product_report_form.h"
#include "client/reports/stock_report_form.h"
#include "client/reports/attendance_report_form.h"
#include "client/reports/cash_in_report_form.h"
#include "client/reports/daily_branch_sales_form.h"
#include "client/reports/sales_chart_form.h"
#include "client/forms/till_forms.h"
#include "client/stock/po_list_form.h"
#include "client/stock/purchase_list_form.h"
#include "client/stock/shift_list_form.h"
#include "client/stock/stock_list_form.h"

void registerClientForms() {
  static bool done = false;
  if (done) return;
  done = true;
  // The seat map opens its orders in the sales order screens.
  registerOrderScreens();
  registerAlternateOrderScreen();
  // The rooms offer their forms to the back-office menus.
  registerCodeTableForms();
  registerSearchWordForms();
  registerProductSheets();
  // The seat actions pick seats on the floor plan.
  registerFloorPlanPicker();
  registerFloorPlanEditor();
  registerRecordCodeTables();
  // The main window's drawer button opens the till's drawer.
  // The terminal's receipt and till settings.
  registerReceiptSettingForm();
  // Which entries the setup menu offers.
  registerMenuOptionForm();
  registerSystemOptionForm();
  tillForms().openCashDrawer = [](int port, std::int32_t printerIndex) {
    drawerPrinterIndex = printerIndex;
    return openCashDrawer(port);
  };
  registerSupplierForms();
  // The main window enters the latest invoice number in the invoice dialog.
  registerInvoiceForms();
  // The checkout issues the sale's invoice.
  registerInvoiceIssue();
  registerSurnameForms();
  registerEmployeeForms();
  registerStaffMessageForms();
  registerAddressForms();
  registerBranchForms();
  registerCashForms();
  registerExpenseForms();
  registerCustomerForms();
  // Promotions, the sales records and the queue tickets.
  registerDiscountForms();
  registerBookingForms();
  registerSalesRecordForms();
  registerGoodsReceivedForms();
  registerPurchaseOrderForms();
  registerTransferForms();
  registerStockAdjustmentForms();
  registerBranchReportForms();
  // The advanced settings menu's shop-wide reports.
  registerGeneralReportForm();
  // The seat map's and order screens' brief buttons open the sales brief.
  registerSalesBriefForm();
  // The branch report's stock screens; the product form's movement report.
  registerProductReportForm();
  registerStockReportForm();
  registerAttendanceReportForm();
  registerCashInReportForm();
  registerSalesChartForm();
  registerDailyBranchSalesForm();
  // The settings menu's label designer.
  registerLayoutForms();
}
