// The tables a program stores in a new database, as it is linked: the
// server (every shared table, its own service tables) or a terminal (every
// shared table, its own local tables). Built twice, once per way of linking.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/format.h"
#include "engine/ostix.h"
#include "testing/temp_dir.h"

namespace {

// Both programs, in every build.
const std::vector<std::string> sharedTables = {
    "PrintPreviewSetup", "Branch", "BranchInfo", "Employee", "EmployeeWork", "EmployeeWorkUpdate", "EmpMsg",
    "Customer", "CustomerCard", "CouponBuy", "Supplier", "Purchase", "PurchaseItem", "Cash", "Expense", "AExpense",
    "BarcodeSetup", "EnvelopeSetup", "SearchWord", "ProductBrand", "SORemark", "Product", "ProductCode", "ProductDiscount",
    "ProductPrinter", "ProductDeduce", "ProductColor", "ProductCategory", "ProductCoupon", "PO", "PItem", "TPO",
    "TPItem", "SItem", "TItem", "SaleIn", "ReceiptSetup", "ExpenseCategory", "SystemOption", "Stock", "Shift",
    "ShItem", "Discount", "DiscountItem", "PriceCode", "PaymentMethod", "OutMsg", "AddressCourt", "AddressBuilding",
    "AddressBlock", "AddressFloor", "AddressRoom", "Surname", "ReceiptSetting", "BarReceiptSetup", "FieldRecord",
    "ScannerSetup", "AExpenseCategory", "PackageCategory", "SO", "TO", "OutOrder", "OutOrderItem", "SOProductDel",
    "CompleteOrder", "FloorPlan", "FloorSize", "Desk", "DeskTicket", "Package", "PackageItem",
    "ProductCategoryOption", "ProductCategoryOptionPrice", "SOCategory", "CustomerCategory", "OptionCategory",
    "Booking", "MarkUse", "MenuOption", "POSReceiptSetup", "OstixException", "AboutConfig", "SOShare", "SOSlotTotal",
};

const std::vector<std::string> serverOnlyTables = {"ServerSetup", "BackupRecord", "SendOutStat", "LoginSession"};

// The terminal's own, in its local database.
const std::vector<std::string> terminalOnlyTables = {
    "BusinessTime", "ColWidth",    "DiscountSetting", "EmployeeLogin",  "InvoicePort",    "KeptInvoice",
    "Mail",         "MailSetup",   "PendingSale",     "ReportColWidth", "StockTake",
};

#ifdef ZORVANTA_TERMINAL_TABLES
#define PROGRAM_TABLES TerminalDatabase
const std::vector<std::string>& ownTables = terminalOnlyTables;
const std::vector<std::string>& otherProgramsTables = serverOnlyTables;
#else
#define PROGRAM_TABLES ServerDatabase
const std::vector<std::string>& ownTables = serverOnlyTables;
const std::vector<std::string>& otherProgramsTables = terminalOnlyTables;
#endif

// The names of the tables a file holds, from its table of tables.
std::vector<std::string> storedTableNames(dbDatabase& db) {
  std::vector<std::string> names;
  EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const dbTableRow* meta = db.getTableRow(dbMetaTableId);
  oid_t r = meta->firstRow;
  for (std::int32_t i = 0; i < meta->nRows && r != 0; i++) {
    const dbTableRow* row = db.getTableRow(r);
    names.emplace_back(dbStoredText(row, row->name));
    r = row->next;
  }
  db.commit();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PROGRAM_TABLES, HoldsExactlyTheProgramsTables) {
  EXPECT_EQ(sharedTables.size(), 84u);
  EXPECT_EQ(std::set<std::string>(sharedTables.begin(), sharedTables.end()).size(), sharedTables.size());

  std::vector<std::string> expected = sharedTables;
  expected.insert(expected.end(), ownTables.begin(), ownTables.end());
  std::sort(expected.begin(), expected.end());

  testing_support::TempDir dir;
  ostixDatabase db;
  db.directory = dir.path();
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  std::vector<std::string> stored = storedTableNames(db);
  db.close();
  // Opened again, the file keeps them and gains none.
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  EXPECT_EQ(storedTableNames(db), stored);
  db.close();

  EXPECT_EQ(stored, expected);
  for (const std::string& name : otherProgramsTables) {
    EXPECT_FALSE(std::binary_search(stored.begin(), stored.end(), name)) << name;
  }
}

}  // namespace
