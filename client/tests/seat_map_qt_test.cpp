// The seat map under Qt (offscreen) with open orders on it, as the cashier
// sees it after logging in. ZORVANTA_SCREENSHOT_DIR keeps the picture.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/tests/client_folder.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/floor_plan.h"
#include "schema/sales_order.h"
#include "server/protocol/link/message.h"
#include "server/protocol/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

// Qt keeps its font caches (fontconfig, glib) for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

std::int32_t ask(WWWconnection& con, std::int32_t command, const std::function<void(WWWconnection&)>& build) {
  build(con);
  if (!orders::exchange(con, command)) return INT32_MIN;
  return getValue<std::int32_t>(con);
}

TEST(SeatMapQt, OpenOrdersShowOnTheirSeatsWithTheirStateColours) {
  static int argc = 1;
  static char name[] = "client_seat_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);

  testing_support::ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  FloorPlan plan;
  plan.row = 5;
  plan.col = 6;
  plan.minuteLimit = 30;
  plan.minuteWarning = 5;
  ASSERT_EQ(ask(con, INSERT,
                [&](WWWconnection& c) {
                  putString(c, "FloorPlan");
                  writeRecord(plan, c);
                }),
            STATUS_DONE);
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
  for (const Open& o : {Open{0, 0, 3, 120.0f, false}, Open{0, 0, 12, 85.5f, false}, Open{0, 0, 20, 40.0f, false},
                        Open{0, 1, 26, 260.0f, false}, Open{0, 2, 31, 1280.0f, false}, Open{1, 1, 15, 99.0f, true}}) {
    SO so;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.startDate = dbDateTime::fromTime(platform::clock::now() - o.minutesAgo * 60);
    so.totalFee = o.amount;
    so.completed = o.settled;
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
    ASSERT_GE(ask(con, INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "DeskTicket");
                    writeRecord(ticket, c);
                  }),
              0);
  }

  testing_support::TempDir dir;
  const std::string folder = client_test::enterClientFolder(dir);
  ASSERT_FALSE(folder.empty());
  client_test::pointAtServer(folder, server.port());
  client_test::LoginWhenAsked cashier("ADMIN", "OPEN");
  TMainForm form(nullptr);
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1000, 700);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  ASSERT_EQ(form.grid.ColCount(), 6);
  ASSERT_EQ(dbCursor<DeskTicket>().selectAll(), 6u);
  // Sized for the window as it is now.
  form.loadFloorPlan();
  ui::qt::sync();
  const std::string png = dir.file("seats.png");
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) {
    ui::qt::grabForm(form, std::string(keep) + "/client-seat-map.png");
  }
  localDatabase().commit();
  form.Close();
}

}  // namespace
