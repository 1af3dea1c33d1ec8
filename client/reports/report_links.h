#pragma once
// What the report screens open of other rooms, and what other rooms fill:
// the seven report screens the branch report's buttons open (each room
// offers its screen; a button whose screen no room offers stays hidden),
// the customer picker of the customer statement, and the opening of a
// stored sale from a report row (the sales list's openSale; read-only in
// the sales order screen until the sales list offers its own).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WWWconnection;

namespace ui {
class TComponent;
}

enum class ReportScreen {
  stock,            // "存貨報表" TProductStockReportForm
  productMovement,  // "貨品進銷" TProductReportForm
  supplier,         // "供應商報表" TSupplierReportForm
  salesChart,       // "銷售圖表" TSaleReportForm
  consignment,      // "寄賣報表" TCSReportForm
  attendance,       // "上下班" TWorkMonthReportForm
  cashIn,           // "入數報表" TSaleInMonthReportForm
  branchSales,      // "分店銷售" TSaleBranchReportForm (the general reports)
  count
};

// What the branch report hands a screen it opens: its connection and its
// branch box (the names in the order of the session's branch list, the
// entry chosen, whether the box may be changed), and the cost right. The
// screen shows itself modally and is freed before the opener returns.
struct ReportScreenOpening {
  ui::TComponent* owner = nullptr;
  WWWconnection* connection = nullptr;
  std::vector<std::string> branchNames;
  int branchIndex = 0;
  bool branchEnabled = true;
  bool costRight = false;
  // The entry a screen's measure box starts on (-1: as the screen opens).
  int startMeasure = -1;
};
using ReportScreenOpener = std::function<void(const ReportScreenOpening&)>;

// A room offers its screen (an empty opener takes it back).
void offerReportScreen(ReportScreen screen, ReportScreenOpener opener);
bool reportScreenOffered(ReportScreen screen);
// False when no room offers the screen.
bool openReportScreen(ReportScreen screen, const ReportScreenOpening& opening);

// The customer list as a picker: true with the chosen customer's object id
// and name; false when cancelled (or when no room offers a picker).
struct CustomerChoice {
  std::int32_t oid = 0;
  std::string id;  // the customer's number
  std::string name;
};
using CustomerPicker = std::function<bool(ui::TComponent* owner, WWWconnection* connection, CustomerChoice& chosen)>;
void offerCustomerPicker(CustomerPicker picker);
bool customerPickerOffered();
bool pickCustomer(ui::TComponent* owner, WWWconnection* connection, CustomerChoice& chosen);
// The customer list (TCustomerListForm) as that picker: action panel
// hidden, shown modally, the row chosen on OK. Defined beside the list
// (client/records/customer_list_form.cpp), so this room includes no
// records header.
bool pickFromCustomerList(ui::TComponent* owner, WWWconnection* connection, CustomerChoice& chosen);

// A stored sale shown read-only in the sales order screen: fetched first
// (a refusal says "無法檢視." and shows nothing), its branch box holding
// the order's branch alone (its name from `branchNames`, in the order of
// the session's branch list), its number box `number` when not empty.
// The screen's modal result; 0 when nothing was shown.
int showSaleReadOnly(ui::TComponent* owner, WWWconnection* connection, std::int32_t soOid,
                     const std::string& number, const std::vector<std::string>& branchNames);

// The sales list's opening of a sale by object id (its modal result). The
// sales list offers its own; until then the sale shows read-only.
using SaleOpener = std::function<int(ui::TComponent* owner, WWWconnection* connection, std::int32_t soOid)>;
void offerSaleOpener(SaleOpener opener);
int openSale(ui::TComponent* owner, WWWconnection* connection, std::int32_t soOid);

