#include "server/protocol/rights.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "engine/ostix.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

namespace {

constexpr RightSet any = RightSet::anyEmployee;
constexpr RightSet use = RightSet::use;
constexpr RightSet add = RightSet::insert;
constexpr RightSet change = RightSet::update;
constexpr RightSet del = RightSet::remove;

#define RIGHT(command, name, set, bit) RightRule{command, name, set, static_cast<std::int8_t>(bit)}

// Grouped by the screen that writes the names; within a group by table.
// Where a screen has its own item in a rights list, that item's bit; where
// the client gates a screen only by the menu that opens it, the menu's bit:
// the back-office menu needs "設定" (use 18), its advanced page "進階管理"
// (use 9), the floor plan "店鋪設定" (update 10).
constexpr RightRule rules[] = {
    // ---- cash, expenses, takings --------------------------------------------------------
    RIGHT(INSERT, "Cash", add, insertCash),
    RIGHT(UPDATE, "Cash", change, updateCash),
    RIGHT(REMOVE, "Cash", del, deleteCash),
    RIGHT(UPDATE, "CashReset", change, updateCash),  // books "現金歸零"
    RIGHT(INSERT, "Expense", add, insertExpenses),
    RIGHT(UPDATE, "Expense", change, updateExpenses),
    RIGHT(REMOVE, "Expense", del, deleteExpenses),
    RIGHT(INSERT, "ExpenseCategory", use, useSettings),
    RIGHT(UPDATE, "ExpenseCategory", use, useSettings),
    RIGHT(REMOVE, "ExpenseCategory", use, useSettings),
    RIGHT(INSERT, "AExpense", use, useAdvanced),
    RIGHT(UPDATE, "AExpense", use, useAdvanced),
    RIGHT(REMOVE, "AExpense", use, useAdvanced),
    RIGHT(INSERT, "AExpenseCategory", use, useAdvanced),
    RIGHT(UPDATE, "AExpenseCategory", use, useAdvanced),
    RIGHT(REMOVE, "AExpenseCategory", use, useAdvanced),
    // Takings deposits are made from the business summary.
    RIGHT(INSERT, "SaleIn", use, useBusinessSummary),
    RIGHT(REMOVE, "SaleIn", use, useBusinessSummary),

    // ---- goods received, purchasing, transfers, stock ---------------------------------------
    RIGHT(INSERT, "PO", add, insertGoodsReceived),
    RIGHT(UPDATE, "PO", use, useGoodsReceived),
    RIGHT(UPDATE, "POPAY", use, useGoodsReceived),
    RIGHT(REMOVE, "PO", del, deleteGoodsReceived),
    RIGHT(INSERT, "TPO", add, insertGoodsReceived),
    RIGHT(UPDATE, "TPO", use, useGoodsReceived),
    RIGHT(REMOVE, "TPO", use, useGoodsReceived),
    RIGHT(INSERT, "Purchase", add, insertPurchasing),
    RIGHT(UPDATE, "Purchase", change, updatePurchasing),
    RIGHT(REMOVE, "Purchase", del, deletePurchasing),
    RIGHT(INSERT, "Shift", add, insertTransfers),
    RIGHT(REMOVE, "Shift", del, deleteTransfers),
    RIGHT(INSERT, "Stock", use, useAdvanced),
    RIGHT(REMOVE, "Stock", use, useAdvanced),
    RIGHT(INSERT, "StockZero", use, useAdvanced),
    RIGHT(INSERT, "Supplier", add, insertSuppliers),
    RIGHT(UPDATE, "Supplier", change, updateSuppliers),
    RIGHT(REMOVE, "Supplier", del, deleteSuppliers),

    // ---- customers and the advanced settings page -----------------------------------------
    RIGHT(INSERT, "Customer", add, insertCustomers),
    RIGHT(UPDATE, "Customer", change, updateCustomers),
    RIGHT(REMOVE, "Customer", del, deleteCustomers),
    RIGHT(INSERT, "CustomerCategory", use, useAdvanced),
    RIGHT(UPDATE, "CustomerCategory", use, useAdvanced),
    RIGHT(REMOVE, "CustomerCategory", use, useAdvanced),
    RIGHT(INSERT, "Discount", use, useAdvanced),
    RIGHT(UPDATE, "Discount", use, useAdvanced),
    RIGHT(REMOVE, "Discount", use, useAdvanced),
    RIGHT(INSERT, "MarkUse", use, useAdvanced),
    RIGHT(UPDATE, "MarkUse", use, useAdvanced),
    RIGHT(REMOVE, "MarkUse", use, useAdvanced),
    RIGHT(INSERT, "CouponBuy", use, useAdvanced),
    RIGHT(UPDATE, "CouponBuy", use, useAdvanced),
    RIGHT(REMOVE, "CouponBuy", use, useAdvanced),
    RIGHT(INSERT, "OutMsg", use, useAdvanced),
    RIGHT(UPDATE, "OutMsg", use, useAdvanced),
    RIGHT(REMOVE, "OutMsg", use, useAdvanced),
    RIGHT(INSERT, "SearchWord", use, useAdvanced),
    RIGHT(UPDATE, "SearchWord", use, useAdvanced),
    RIGHT(REMOVE, "SearchWord", use, useAdvanced),
    RIGHT(INSERT, "Surname", use, useAdvanced),
    RIGHT(UPDATE, "Surname", use, useAdvanced),
    RIGHT(REMOVE, "Surname", use, useAdvanced),
    RIGHT(INSERT, "AddressCourt", use, useAdvanced),
    RIGHT(UPDATE, "AddressCourt", use, useAdvanced),
    RIGHT(REMOVE, "AddressCourt", use, useAdvanced),
    RIGHT(INSERT, "AddressBuilding", use, useAdvanced),
    RIGHT(UPDATE, "AddressBuilding", use, useAdvanced),
    RIGHT(REMOVE, "AddressBuilding", use, useAdvanced),
    RIGHT(INSERT, "AddressBlock", use, useAdvanced),
    RIGHT(UPDATE, "AddressBlock", use, useAdvanced),
    RIGHT(REMOVE, "AddressBlock", use, useAdvanced),
    RIGHT(INSERT, "AddressFloor", use, useAdvanced),
    RIGHT(UPDATE, "AddressFloor", use, useAdvanced),
    RIGHT(REMOVE, "AddressFloor", use, useAdvanced),
    RIGHT(INSERT, "AddressRoom", use, useAdvanced),
    RIGHT(UPDATE, "AddressRoom", use, useAdvanced),
    RIGHT(REMOVE, "AddressRoom", use, useAdvanced),

    // ---- products ---------------------------------------------------------------------
    RIGHT(INSERT, "Product", add, insertProducts),
    RIGHT(UPDATE, "Product", change, updateProducts),
    RIGHT(REMOVE, "Product", del, deleteProducts),
    RIGHT(UPDATE, "ProductCost", change, updateAverageCost),
    RIGHT(UPDATE, "ProductName", change, updateProducts),
    RIGHT(UPDATE, "ProductIdReset", change, updateProducts),
    RIGHT(UPDATE, "ProductPrinter", change, updateProducts),
    // A product's components, quantity prices and option prices are part of
    // the product: changing them is changing the product.
    RIGHT(INSERT, "ProductDeduce", change, updateProducts),
    RIGHT(REMOVE, "ProductDeduce", change, updateProducts),
    RIGHT(INSERT, "ProductDiscount", change, updateProducts),
    RIGHT(UPDATE, "ProductDiscount", change, updateProducts),
    RIGHT(REMOVE, "ProductDiscount", change, updateProducts),
    RIGHT(INSERT, "ProductCategoryOptionPrice", change, updateProducts),
    RIGHT(INSERT, "ProductCategoryOptionPriceName", change, updateProducts),
    RIGHT(REMOVE, "ProductCategoryOptionPrice", change, updateProducts),
    // Stopping a sold-out product is the till's own work.
    RIGHT(UPDATE, "ProductStop", any, 0),

    // ---- back-office menu: catalogue and shop setup -----------------------------------------
    RIGHT(INSERT, "ProductCategory", use, useSettings),
    RIGHT(UPDATE, "ProductCategory", use, useSettings),
    RIGHT(REMOVE, "ProductCategory", use, useSettings),
    RIGHT(INSERT, "ProductCategoryOption", use, useSettings),
    RIGHT(UPDATE, "ProductCategoryOption", use, useSettings),
    RIGHT(UPDATE, "ProductCategoryOptionUp", use, useSettings),
    RIGHT(UPDATE, "ProductCategoryOptionDown", use, useSettings),
    RIGHT(REMOVE, "ProductCategoryOption", use, useSettings),
    RIGHT(INSERT, "OptionCategory", use, useSettings),
    RIGHT(UPDATE, "OptionCategory", use, useSettings),
    RIGHT(REMOVE, "OptionCategory", use, useSettings),
    RIGHT(INSERT, "ProductBrand", use, useSettings),
    RIGHT(UPDATE, "ProductBrand", use, useSettings),
    RIGHT(REMOVE, "ProductBrand", use, useSettings),
    RIGHT(INSERT, "Package", use, useSettings),
    RIGHT(UPDATE, "Package", use, useSettings),
    RIGHT(REMOVE, "Package", use, useSettings),
    RIGHT(INSERT, "PackageCategory", use, useSettings),
    RIGHT(UPDATE, "PackageCategory", use, useSettings),
    RIGHT(REMOVE, "PackageCategory", use, useSettings),
    RIGHT(INSERT, "SOCategory", use, useSettings),
    RIGHT(UPDATE, "SOCategory", use, useSettings),
    RIGHT(REMOVE, "SOCategory", use, useSettings),
    RIGHT(INSERT, "SORemark", use, useSettings),
    RIGHT(UPDATE, "SORemark", use, useSettings),
    RIGHT(REMOVE, "SORemark", use, useSettings),
    RIGHT(INSERT, "PaymentMethod", use, useSettings),
    RIGHT(UPDATE, "PaymentMethod", use, useSettings),
    RIGHT(REMOVE, "PaymentMethod", use, useSettings),
    RIGHT(INSERT, "Branch", use, useSettings),
    RIGHT(UPDATE, "Branch", use, useSettings),
    RIGHT(REMOVE, "Branch", use, useSettings),
    RIGHT(INSERT, "ReceiptSetup", use, useSettings),
    RIGHT(UPDATE, "ReceiptSetup", use, useSettings),
    RIGHT(REMOVE, "ReceiptSetup", use, useSettings),
    // The shop's settings records.
    RIGHT(UPDATE, "SystemOption", change, updateShopSettings),
    RIGHT(UPDATE, "MenuOption", change, updateShopSettings),
    RIGHT(UPDATE, "PriceCode", change, updateShopSettings),
    RIGHT(UPDATE, "BarcodeSetup", change, updateShopSettings),
    // The shop's shared report templates (from the receipt settings); the
    // client reads no reply.
    RightRule{INSERT, "FastReport", change, updateShopSettings, Refusal::silent},
    // The floor plan designer.
    RIGHT(INSERT, "FloorPlan", change, updateShopSettings),
    RIGHT(INSERT, "FloorSize", change, updateShopSettings),
    RIGHT(UPDATE, "FloorSize", change, updateShopSettings),
    RIGHT(REMOVE, "FloorSize", change, updateShopSettings),
    RIGHT(INSERT, "Desk", change, updateShopSettings),
    RIGHT(REMOVE, "Desk", change, updateShopSettings),

    // ---- staff ------------------------------------------------------------------------
    RIGHT(INSERT, "Employee", use, useStaff),
    RIGHT(UPDATE, "Employee", use, useStaff),
    RIGHT(REMOVE, "Employee", use, useStaff),
    RIGHT(UPDATE, "EmployeeWorkU", use, useStaff),  // a manager's clock corrections
    RIGHT(REMOVE, "Logout", use, useForceLogout),
    RIGHT(REMOVE, "EmpMsg", del, deleteStaffMessages),
    RIGHT(INSERT, "EmpMsg", any, 0),
    RIGHT(UPDATE, "EmpMsg", any, 0),
    RIGHT(UPDATE, "EmployeeWork", any, 0),  // the till's time clock

    // ---- sales: voids need the right; the till's own work needs the login ------------------
    RIGHT(REMOVE, "SO", del, deleteSales),
    RIGHT(REMOVE, "SO_RESTORE", del, deleteSales),
    // The order screen applies its line rights (price, discount, quantity,
    // checkout) with the rights of a supervisor it asks on the spot, which
    // the server never sees: the session's own bits cannot decide these.
    RIGHT(INSERT, "SO", any, 0),
    RIGHT(UPDATE, "SO", any, 0),
    RIGHT(UPDATE, "SOItem", any, 0),
    RIGHT(UPDATE, "AccGL", any, 0),
    RIGHT(UPDATE, "SOuid", any, 0),
    RIGHT(UPDATE, "SOInvoice", any, 0),
    RIGHT(INSERT, "SOProductDel", any, 0),
    RIGHT(INSERT, "TO", any, 0),
    RIGHT(UPDATE, "TO", any, 0),
    RIGHT(REMOVE, "TO", any, 0),
    RIGHT(INSERT, "DeskTicket", any, 0),
    RIGHT(UPDATE, "DeskTicket", any, 0),
    RIGHT(REMOVE, "DeskTicket", any, 0),
    RIGHT(UPDATE, "DeskTicketLink", any, 0),
    RIGHT(UPDATE, "DeskTicketMerage", any, 0),
    RIGHT(UPDATE, "DeskTicketSeat", any, 0),
    RIGHT(INSERT, "DeskFill", any, 0),
    RIGHT(INSERT, "Booking", any, 0),
    RIGHT(UPDATE, "Booking", any, 0),
    RIGHT(REMOVE, "Booking", any, 0),
    RIGHT(INSERT, "CompleteOrder", any, 0),
    RIGHT(INSERT, "SOUpload", any, 0),  // a till hands a backup server's orders over
};

#undef RIGHT

// The REPORT rows: each code's ways of being given, as its one definition
// names them (link/message/report_codes.h). A report is refused as a report
// the server does not have: one empty text.
constexpr std::size_t reportRuleCount() {
  std::size_t n = 0;
  for (const ReportCodeDefinition& d : reportCodeDefinitions)
    for (const ReportRight& r : d.rights) n += r.use >= 0 ? 1 : 0;
  return n;
}

constexpr std::array<RightRule, reportRuleCount()> makeReportRules() {
  std::array<RightRule, reportRuleCount()> made{};
  std::size_t i = 0;
  for (const ReportCodeDefinition& d : reportCodeDefinitions) {
    for (const ReportRight& r : d.rights) {
      if (r.use < 0) continue;
      // The codes are literals: their text ends in its NUL.
      made[i++] = RightRule{REPORT,      d.code.data(), use, static_cast<std::int8_t>(r.use), Refusal::emptyText,
                            r.alsoCosts, static_cast<std::int8_t>(r.alsoUse)};
    }
  }
  return made;
}

constexpr auto reportRules = makeReportRules();

// Every row of both tables, the record commands' first.
template <class Visit>
const RightRule* firstRule(Visit&& matches) {
  for (const RightRule& r : rules)
    if (matches(r)) return &r;
  for (const RightRule& r : reportRules)
    if (matches(r)) return &r;
  return nullptr;
}

bool holdsBit(std::int32_t rights, int bit) { return bit >= 0 && bit < 31 && hasRight(rights, bit); }

bool holdsSetBit(const Employee& e, const RightRule& rule) {
  switch (rule.set) {
    case RightSet::anyEmployee:
      return true;
    case RightSet::use:
      return holdsBit(e.permission, rule.bit);
    case RightSet::insert:
      return holdsBit(e.insertPermission, rule.bit);
    case RightSet::update:
      return holdsBit(e.updatePermission, rule.bit);
    case RightSet::remove:
      return holdsBit(e.deletePermission, rule.bit);
    case RightSet::orderNote:
      return holdsBit(e.eoPermission, rule.bit);
    case RightSet::seeCosts:
      return e.productCost;
  }
  return false;
}

// Whether one of the rows for (command, name) is held; a null employee
// holds only what any employee may run.
bool holdsOneOf(const Employee* employee, std::int32_t command, std::string_view name) {
  return firstRule([&](const RightRule& r) {
           return r.command == command && name == r.name &&
                  (r.set == RightSet::anyEmployee || (employee != nullptr && holdsRight(*employee, r)));
         }) != nullptr;
}

// The session's Employee, fetched into the cursor; null when nobody is
// logged in or the record has gone since the login. Its object id may now
// name a record of another table, so it is looked for among the employees.
const Employee* sessionEmployeeRecord(const WWWconnection& con, ostixCursor<Employee>& employees) {
  const std::int32_t oid = sessionEmployee(con);
  if (oid == 0 || employees.positionOf(static_cast<oid_t>(oid)) < 0) return nullptr;
  employees.fetch();
  return employees.current();
}

}  // namespace

const RightRule* findRightRule(std::int32_t command, std::string_view name) {
  return firstRule([&](const RightRule& r) { return r.command == command && name == r.name; });
}

bool holdsRight(const Employee& e, const RightRule& rule) {
  return holdsSetBit(e, rule) && (!rule.alsoCosts || e.productCost) &&
         (rule.alsoUse < 0 || holdsBit(e.permission, rule.alsoUse));
}

bool mayRun(const Employee& employee, std::int32_t command, std::string_view name) {
  return findRightRule(command, name) == nullptr || holdsOneOf(&employee, command, name);
}

bool checkSessionRight(WWWconnection& con, std::int32_t command, std::string_view name) {
  const RightRule* rule = findRightRule(command, name);
  if (rule == nullptr || holdsOneOf(nullptr, command, name)) return true;
  ostixCursor<Employee> employees;
  if (holdsOneOf(sessionEmployeeRecord(con, employees), command, name)) return true;
  switch (rule->refusal) {
    case Refusal::status:
      putValue(con, STATUS_REFUSED);
      putString(con, noPermissionText);
      break;
    case Refusal::emptyText:
      putString(con, "");
      break;
    case Refusal::silent:
      break;
  }
  return false;
}

bool sessionMayUse(const WWWconnection& con, int bit) {
  ostixCursor<Employee> employees;
  const Employee* e = sessionEmployeeRecord(con, employees);
  return e != nullptr && holdsBit(e->permission, bit);
}

bool sessionSeesCosts(const WWWconnection& con) {
  ostixCursor<Employee> employees;
  const Employee* e = sessionEmployeeRecord(con, employees);
  return e != nullptr && e->productCost;
}

std::int32_t sessionBranch(const WWWconnection& con) {
  ostixCursor<Employee> employees;
  const Employee* e = sessionEmployeeRecord(con, employees);
  return e != nullptr ? static_cast<std::int32_t>(e->branch.getOid()) : 0;
}

void SessionCosts::mask(Product& product) const {
  if (shown_) return;
  product.purchaseCost = 0.0f;
  product.averageCost = 0.0;
  product.lowestCost = 0.0f;
}

namespace {
std::string& servicePasswordSlot() {
  static auto* password = new std::string("LUNARFOX");
  return *password;
}
}  // namespace

void setServiceSecretPassword(std::string password) { servicePasswordSlot() = std::move(password); }

const std::string& serviceSecretPassword() { return servicePasswordSlot(); }
