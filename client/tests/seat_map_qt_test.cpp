// The seat map under Qt (offscreen) with open orders on it, as the cashier
// sees it after logging in. ZORVANTA_SCREENSHOT_DIR keeps the picture.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/setup/floor_plan_form.h"
#include "client/tests/qt_till.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/floor_plan.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

namespace {

// Appends the request body, sends the command and reads the first 32-bit number of the reply;
// whatever follows it stays on the connection for the caller to read. A failed exchange gives
// INT32_MIN, which fails the equality and lower-bound checks made on the result below.
std::int32_t ask(WWWconnection& con, std::int32_t command, const std::function<void(WWWconnection&)>& build) {
  build(con);
  if (!orders::exchange(con, command)) return INT32_MIN;
  return getValue<std::int32_t>(con);
}

// The body is the table name followed by the record's fields, in that order.
template <class T>
std::int32_t insertRecord(WWWconnection& con, const char* table, const T& record) {
  return ask(con, INSERT, [&](WWWconnection& c) {
    putString(c, table);
    writeRecord(record, c);
  });
}

TEST(SeatMapQt, OpenOrdersShowOnTheirSeatsWithTheirStateColours) {
  client_test::QtTill till("client_seat_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  FloorPlan plan;
  plan.row = 5;
  plan.col = 6;
  plan.minuteLimit = 30;
  plan.minuteWarning = 5;
  ASSERT_EQ(insertRecord(con, "FloorPlan", plan), STATUS_DONE);
  // The reply opens with a number that must be above zero before a second one is read as the
  // branch's object id. Otherwise 0 stands in, and the check below stops the test.
  const std::int32_t branch = ask(con, LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); }) > 0
                                  ? getValue<std::int32_t>(con)
                                  : 0;
  ASSERT_GT(branch, 0);
  // Seat 1: three orders; 2: near its time; 3: over it; 8: settled.
  struct Open {
    std::int16_t row, col;
    int minutesAgo;
    float amount;
    bool settled;
  };
  // Minutes left are the limit of 30 less the age: 26 leaves 4, inside the warning of 5, and 31
  // leaves -1. Seat numbers run along the rows, so row 1, column 1 is 1 * 6 + 1 + 1 = 8.
  for (const Open& o : {Open{0, 0, 3, 120.0f, false}, Open{0, 0, 12, 85.5f, false}, Open{0, 0, 20, 40.0f, false},
                        Open{0, 1, 26, 260.0f, false}, Open{0, 2, 31, 1280.0f, false}, Open{1, 1, 15, 99.0f, true}}) {
    SO so;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.startDate = dbDateTime::fromTime(platform::clock::now() - o.minutesAgo * 60);
    so.totalFee = o.amount;
    so.completed = o.settled;
    // An order's body carries one more number after the record, so insertRecord does not fit here.
    // The reply is the new order's object id, which the ticket below must refer to; the order
    // therefore goes in before its ticket.
    const std::int32_t oid = ask(con, INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(oid, 0);
    DeskTicket ticket;
    ticket.row = o.row;
    ticket.col = o.col;
    ticket.so = dbReference<SO>(static_cast<oid_t>(oid));
    ASSERT_GE(insertRecord(con, "DeskTicket", ticket), 0);
  }

  ASSERT_TRUE(till.start());
  TMainForm& form = *till.main;
  ASSERT_EQ(form.grid.ColCount(), 6);
  // One ticket for each order, so the three at seat 1 count separately.
  ASSERT_EQ(dbCursor<DeskTicket>().selectAll(), 6u);
  // A till's screen rather than the small offscreen window; the seat map
  // sized for it.
  form.setClientSize(1000, 700);
  form.loadFloorPlan();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(form, "client-seat-map.png"));
  localDatabase().commit();
  form.Close();
}

TEST(SeatMapQt, TheFloorPlanEditorShowsItsSeatsAndSettings) {
  client_test::QtTill till("client_seat_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  FloorPlan plan;
  plan.row = 4;
  plan.col = 5;
  plan.hasServiceCharge = true;
  plan.serviceCharge = 10.0f;
  plan.minSale = 150.0f;
  plan.minuteLimit = 90;
  plan.minuteWarning = 10;
  ASSERT_EQ(insertRecord(con, "FloorPlan", plan), STATUS_DONE);
  // A further floor beside the plan's own, which makes the two entries expected in the editor's
  // list.
  FloorSize upstairs;
  upstairs.row = 3;
  upstairs.col = 3;
  ASSERT_EQ(insertRecord(con, "FloorSize", upstairs), STATUS_DONE);
  ASSERT_TRUE(till.start());
  TFloorPlanForm editor(nullptr);
  // The editor borrows the main form's link, so the till has to be started first and its main form
  // closed last.
  editor.connection = &till.main->connection;
  editor.Show();
  ASSERT_EQ(editor.floor.Items.size(), 2u);
  // The new shop's seats: a 5 x 6 plan cut to 4 x 5 on the screen.
  EXPECT_EQ(editor.grid.cell(0, 0), "1");
  EXPECT_EQ(editor.serviceCharge.Text(), "10");
  ui::qt::sync();
  EXPECT_TRUE(till.picture(editor, "client-floor-plan-editor.png"));
  editor.Close();
  localDatabase().commit();
  till.main->Close();
}

}  // namespace
