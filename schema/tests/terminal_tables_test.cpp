// The terminal's own local tables: what a local database stores of each,
// and the records the terminal's forms make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query.h"
#include "schema/client/local_tables.h"
#include "schema/tests/schema_test_support.h"

namespace {

// Adds two helpers to the shared fixture: one describes a table as the open database stores it,
// the other closes and opens the file again so that a test reads from it afresh.
class TerminalTablesTest : public schema_test::SchemaDatabaseTest {
 protected:
  std::string stored(const char* table) {
    // EXPECT is used because ASSERT macros return without a value and cannot stand in a function
    // that returns a string. The text is built inside the transaction, before the commit ends it.
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    std::string text = schema_test::storedFieldsText(db, table);
    db.commit();
    return text;
  }
  void reopen() {
    db.close();
    // A failed ASSERT leaves only this helper, so the calling test would still run on.
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  }
};

TEST_F(TerminalTablesTest, EachTableIsStoredWithItsFieldsInOrder) {
  // Four from/to pairs open the BusinessTime row. They are kept apart only to shorten the table
  // below.
  const std::string dates = "from date, to date, from1 date, to1 date, from2 date, to2 date, from3 date, to3 date";
  const std::vector<std::pair<const char*, std::string>> tables = {
      {"BusinessTime", dates + ", showCat bool, col0 int4, col1 int4, rcol0 int4, rcol1 int4, rcol2 int4, "
                               "report int1, lastAmount real4"},
      {"ColWidth", "type int1, col int1, width int2"},
      {"ReportColWidth", "type int1, col int1, width int2"},
      {"DiscountSetting", "name string, caption string, tag int2"},
      {"EmployeeLogin",
       "domain string, ip string, port int4, useBackupServer bool, usingBackup bool, soId int4, id string, "
       "password string"},
      {"InvoicePort",
       "port int1, edCompName string, edRegionName string, edUniNo string, edAddress string, edPhone string, "
       "init string, count int4, needInvoice bool, UseTwoLines bool, printCategory bool, oneLine string, "
       "useElecInvoice bool, representID string, businessID string, needTax bool, safeCount int4, "
       "reason1 string, reason2 string, reason3 string, reason4 string, InvoiceBeginNo int4, InvoiceEndNo int4, "
       "InvoiceId string, period string, printer string, url string, createXML bool, code string, "
       "updateURL string, offline bool, newUsed bool, newInvoiceTrack string, newInvoiceBeginNo string, "
       "newInvoiceEndNo string, newRemainder string, newPeriod string, writeServiceCharge bool"},
      {"Mail", "address string, subject string, body string, transDate date"},
      {"MailSetup", "server string, port int4, sender string, user string"},
      {"StockTake", "barcode string, quantity int4"},
      {"AboutConfig", "regName string, version int2"},
  };
  for (const auto& [table, fields] : tables) EXPECT_EQ(stored(table), fields) << table;
  // Two one-byte fields and one two-byte field make 4 bytes, so this also proves that no padding
  // is added.
  EXPECT_EQ(sizeof(ColWidth), 4u);
  EXPECT_EQ(sizeof(ReportColWidth), 4u);
}

TEST_F(TerminalTablesTest, NewRecordsKeepTheirDefaultsInTheFile) {
  insert(InvoicePort());
  insert(EmployeeLogin());
  insert(BusinessTime());
  insert(AboutConfig());
  // The commit comes before the reopen, so the cursors below read records that went through the
  // file.
  db.commit();
  reopen();

  dbCursor<InvoicePort> invoice;
  ASSERT_EQ(invoice.selectAll(), 1u);
  EXPECT_TRUE(invoice.current()->writeServiceCharge);
  // The three switches are joined by "or", so the check fails if even one of them is on.
  EXPECT_FALSE(invoice.current()->createXML || invoice.current()->offline || invoice.current()->newUsed);
  EXPECT_STREQ(invoice.current()->url, "");
  EXPECT_STREQ(invoice.current()->newPeriod, "");

  dbCursor<EmployeeLogin> login;
  ASSERT_EQ(login.selectAll(), 1u);
  EXPECT_EQ(login.current()->port, 8000);
  EXPECT_STREQ(login.current()->password, "");

  dbCursor<BusinessTime> periods;
  ASSERT_EQ(periods.selectAll(), 1u);
  const BusinessTime* b = periods.current();
  for (const dbDateTime* d : {&b->from, &b->to, &b->from1, &b->to1, &b->from2, &b->to2, &b->from3, &b->to3}) {
    EXPECT_FALSE(d->isSet());
  }
  EXPECT_EQ(b->col0 + b->col1 + b->rcol0 + b->rcol1 + b->rcol2 + b->report, 0);

  dbCursor<AboutConfig> about;
  ASSERT_EQ(about.selectAll(), 1u);
  EXPECT_EQ(about.current()->version, 0);
  db.commit();
}

// The screens keep their column widths by type and replace a type's rows
// as a whole.
TEST_F(TerminalTablesTest, ColumnWidthsAreKeptPerScreen) {
  struct Row {
    std::int8_t type, col;
    std::int16_t width;
  };
  // Three rows share type 13 and one has type 14, so a query by type must leave one out. Column -1
  // needs a signed field, and width 1200 does not fit in one byte.
  for (const Row& r : {Row{13, -1, 240}, Row{13, 0, 80}, Row{13, 5, 1200}, Row{14, 0, 60}}) {
    ColWidth w;
    w.type = r.type;
    w.col = r.col;
    w.width = r.width;
    insert(w);
  }
  db.commit();
  std::int8_t type = 13;
  dbQuery q;
  // The assignment binds before the comma, so this sets the query text and then appends the
  // variable itself. The query refers to type and does not copy its value, so type must outlive q.
  q = "type=", type;
  dbCursor<ColWidth> widths(dbCursorForUpdate);
  ASSERT_EQ(widths.select(q), 3u);
  std::vector<std::pair<int, int>> read;
  // The select leaves the cursor on its first row, so the body runs before next(). The ASSERT
  // above makes sure there is a first row.
  do {
    read.emplace_back(widths.current()->col, widths.current()->width);
  } while (widths.next() != nullptr);
  EXPECT_EQ(read, (std::vector<std::pair<int, int>>{{-1, 240}, {0, 80}, {5, 1200}}));
  // Deletes the three selected rows of type 13, which is why the cursor was opened for update.
  widths.removeAllSelected();
  db.commit();
  // Changing the variable is enough to change what q selects: the same query now finds the single
  // row of type 14, which the removal left alone.
  type = 14;
  dbCursor<ColWidth> rest;
  EXPECT_EQ(rest.select(q), 1u);
  db.commit();
}

}  // namespace
