#pragma once
// Staff (who are also the users), their clock records, the log of changes
// to clock records and messages between staff.
#include <cstddef>
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;

// An employee and user: login id and password, rights as bit sets, home
// branch and the terminal the login is bound to.
struct Employee {
  const char* id = "";  // login id
  const char* name = "";
  const char* password = "";
  std::int32_t permission = 0;  // use rights, bit n = item n of the staff form's list
  std::int32_t oid = 0;
  std::int8_t version = 0;
  const char* remark = "";
  std::int32_t insertPermission = 0;
  std::int32_t updatePermission = 0;
  std::int32_t deletePermission = 0;
  const char* email = "";
  const char* telephone = "";
  dbReference<Branch> branch;
  dbDateTime messageDate;  // staff messages up to here have been seen
  std::int32_t hdsn = 0;   // volume serial of the one terminal allowed, 0 for any
  bool productCost = false;
  std::int32_t eoPermission = 0;  // order-note rights
  bool toOnly = false;            // may only save held orders
  bool isQuit = false;            // has left the business
  bool morningLeave = false;      // clocks out after midnight
  bool webLogin = false;
  bool quickSave = false;

  static dbTableDescriptor dbDescriptor;

  // Login ids are unique (an empty id counts as one). The password is
  // stored as a salted hash: a clear text is hashed, a hash is kept as it
  // is; an empty password is hashed too, so that nothing is kept in clear.
  static bool onInsert(Employee& rec);
  // The new id must not be another employee's. The password sent decides:
  // an empty text (what clients receive in password fields) keeps the
  // stored password, a hash (the stored one sent back) is kept as it is,
  // any other text is a new password and is hashed. A stored password
  // that is still clear text (an older database) is hashed on the way.
  static bool onUpdate(Employee& rec);
  // Refused while anything refers to the employee: clock records and their
  // change log (either side), orders, notes, cash entries, messages sent or
  // received, customers, suppliers, products, ... Staff who leave are kept
  // with `isQuit` set.
  static bool onRemove(Employee& rec);
};

// One attendance: clock-in, and clock-out once it happened.
struct EmployeeWork {
  dbReference<Employee> employee;
  dbDateTime enterTime;
  dbDateTime leaveTime;
  std::int32_t lateEnter = 0;
  std::int32_t earlyLeave = 0;
  std::int8_t period = 0;

  static dbTableDescriptor dbDescriptor;
};

// One change a user made to a clock record.
struct EmployeeWorkUpdate {
  dbDateTime transDate;
  dbReference<Employee> employee;        // whose clock record changed
  dbReference<Employee> employeeUpdate;  // who changed it
  const char* remark = "";

  static dbTableDescriptor dbDescriptor;
};

// A message between employees; a null `to` addresses everyone.
struct EmpMsg {
  dbDateTime transDate;
  dbReference<Employee> from;
  dbReference<Employee> to;
  const char* message = "";
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;

  // Messages are stored, changed and removed without checks.
  static bool onInsert(EmpMsg&) { return true; }
  static bool onUpdate(EmpMsg&) { return true; }
  static bool onRemove(EmpMsg&) { return true; }
};

// ---- rights ------------------------------------------------------------------------------
// Each rights field of Employee is a bit set: bit n (value 1 << n) is item n
// of the staff form's list for that field. The lists below give every bit
// with its caption, in bit order; the client's staff form shows them and
// the server checks the same bits.
struct EmployeeRight {
  int bit;
  const char* caption;
};

constexpr std::int32_t rightMask(int bit) { return static_cast<std::int32_t>(1u << bit); }
constexpr bool hasRight(std::int32_t rights, int bit) { return (rights & rightMask(bit)) != 0; }

// `permission`: what the employee may use.
enum UseRight : int {
  useOpenTill = 0,
  useSalesRecords = 1,
  useGoodsReceived = 2,
  useTransfers = 3,
  useExpenses = 4,
  useCash = 5,
  useProducts = 6,
  useCustomers = 7,
  useSuppliers = 8,
  useAdvanced = 9,
  useReturns = 10,
  useStaff = 11,
  useAdvancedReports = 12,
  useBusinessSummary = 13,
  usePurchasing = 14,
  useBranchReports = 15,
  useConsignment = 16,
  useForceLogout = 17,  // force other users out of the system
  useSettings = 18,
};
inline constexpr EmployeeRight useRights[] = {
    {useOpenTill, "開收銀機"},       {useSalesRecords, "銷售記錄"},    {useGoodsReceived, "入貨管理"},
    {useTransfers, "調貨管理"},      {useExpenses, "支出管理"},        {useCash, "現金管理"},
    {useProducts, "貨品管理"},       {useCustomers, "客戶管理"},       {useSuppliers, "供應商管理"},
    {useAdvanced, "進階管理"},       {useReturns, "退貨管理"},         {useStaff, "員工管理"},
    {useAdvancedReports, "進階報表"}, {useBusinessSummary, "營業簡報"}, {usePurchasing, "採購管理"},
    {useBranchReports, "分店報表"},  {useConsignment, "寄售管理"},     {useForceLogout, "強制退出系統"},
    {useSettings, "設定"},
};

// `insertPermission`: what the employee may add.
enum InsertRight : int {
  insertGoodsReceived = 0,
  insertTransfers = 1,
  insertExpenses = 2,
  insertCash = 3,
  insertProducts = 4,
  insertCustomers = 5,
  insertSuppliers = 6,
  insertReturns = 7,
  insertPurchasing = 8,
  insertConsignment = 9,
  insertNoInvoiceRefusal = 10,  // may not decline printing the invoice
};
inline constexpr EmployeeRight insertRights[] = {
    {insertGoodsReceived, "入貨管理"}, {insertTransfers, "調貨管理"},   {insertExpenses, "支出管理"},
    {insertCash, "現金管理"},          {insertProducts, "貨品管理"},    {insertCustomers, "客戶管理"},
    {insertSuppliers, "供應商管理"},   {insertReturns, "退貨管理"},     {insertPurchasing, "採購管理"},
    {insertConsignment, "寄售管理"},   {insertNoInvoiceRefusal, "不能按[不用] 列印發票"},
};

// `updatePermission`: what the employee may change.
enum UpdateRight : int {
  updateExpenses = 0,
  updateCash = 1,
  updateProducts = 2,
  updateCustomers = 3,
  updateSuppliers = 4,
  updateSaveSalesOrder = 5,
  updateAverageCost = 6,
  updateOrderPrice = 7,  // selling price on a sales order
  updatePurchasing = 8,
  updateConsignment = 9,
  updateShopSettings = 10,
  updateUnitPrice = 11,  // unit price on a sale
  updateLineDiscount = 12,
  updateTotalDiscount = 13,
  updateReduceQuantity = 14,  // reduce the quantity of a sold item
  updateSettle = 15,
  updateSkipReceipt = 16,  // choose not to print the receipt
};
inline constexpr EmployeeRight updateRights[] = {
    {updateExpenses, "支出管理"},          {updateCash, "現金管理"},
    {updateProducts, "貨品管理"},          {updateCustomers, "客戶管理"},
    {updateSuppliers, "供應商管理"},       {updateSaveSalesOrder, "銷售單儲存"},
    {updateAverageCost, "貨品平均成本"},   {updateOrderPrice, "銷售單售價"},
    {updatePurchasing, "採購管理"},        {updateConsignment, "寄售管理"},
    {updateShopSettings, "店鋪設定"},      {updateUnitPrice, "銷售單價"},
    {updateLineDiscount, "銷售折扣"},      {updateTotalDiscount, "銷售總折扣"},
    {updateReduceQuantity, "減少銷售貨品數量"}, {updateSettle, "結帳"},
    {updateSkipReceipt, "選不印收據"},
};

// `deletePermission`: what the employee may delete or void.
enum DeleteRight : int {
  deleteSales = 0,
  deleteGoodsReceived = 1,
  deleteTransfers = 2,
  deleteExpenses = 3,
  deleteCash = 4,
  deleteProducts = 5,
  deleteCustomers = 6,
  deleteSuppliers = 7,
  deleteStaffMessages = 8,
  deleteReturns = 9,
  deletePurchasing = 10,
  deleteConsignment = 11,
  deleteSaleItems = 12,
};
inline constexpr EmployeeRight deleteRights[] = {
    {deleteSales, "銷售管理"},         {deleteGoodsReceived, "入貨管理"}, {deleteTransfers, "調貨管理"},
    {deleteExpenses, "支出管理"},      {deleteCash, "現金管理"},          {deleteProducts, "貨品管理"},
    {deleteCustomers, "客戶管理"},     {deleteSuppliers, "供應商管理"},   {deleteStaffMessages, "員工信息"},
    {deleteReturns, "退貨管理"},       {deletePurchasing, "採購管理"},    {deleteConsignment, "寄售管理"},
    {deleteSaleItems, "銷售貨品"},
};

// `eoPermission`: what the employee may do with order notes.
enum OrderNoteRight : int {
  orderNoteUse = 0,
  orderNoteAdd = 1,
  orderNoteChange = 2,
  orderNoteDelete = 3,
  orderNoteSettings = 4,
  orderNoteSend = 5,
  orderNoteDispatch = 6,
  orderNoteCourierSettings = 7,
};
inline constexpr EmployeeRight orderNoteRights[] = {
    {orderNoteUse, "使用貨單管理"}, {orderNoteAdd, "加入貨單"},      {orderNoteChange, "更改貨單"},
    {orderNoteDelete, "刪除貨單"},  {orderNoteSettings, "貨單設定"}, {orderNoteSend, "送出"},
    {orderNoteDispatch, "寄出"},    {orderNoteCourierSettings, "速遞設定"},
};

// Every list has bit n at position n.
template <std::size_t N>
constexpr bool rightsInBitOrder(const EmployeeRight (&list)[N]) {
  for (std::size_t i = 0; i < N; i++) {
    if (list[i].bit != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(rightsInBitOrder(useRights) && rightsInBitOrder(insertRights) && rightsInBitOrder(updateRights) &&
              rightsInBitOrder(deleteRights) && rightsInBitOrder(orderNoteRights));
