// The waiting queue against a real ZorvantaServer: tickets added from the
// three queues and printed through "booking.fr3", opened, changed, seated,
// the reload timer held while a ticket is open, and the widths the left
// queue keeps for all three.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/records/booking_list_form.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "engine/database.h"
#include "schema/queue_ticket.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

class BookingList : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", (folder + "/ZorvantaClient.jov").c_str()));
    currentEmployeeOid = admin.employee();
    keptStartDirectory = clientStartDirectory;
    clientStartDirectory = folder;
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    currentEmployeeOid = 0;
    clientStartDirectory = keptStartDirectory;
    if (localDatabase().isOpen()) {
      localDatabase().commit();
      localDatabase().close();
    }
  }
  // A ticket drawn by another terminal.
  std::int32_t draw(std::int8_t type, const char* name) {
    Booking b;
    b.type = type;
    b.name = name;
    b.remark = "2";
    return admin.insert("Booking", b);
  }
  void expectTicket(std::function<void(TBookingForm&)> driver) {
    responder().expectForm("TBookingForm").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TBookingForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  static std::vector<std::string> column(const ui::TAdvStringGrid& g, int col) {
    std::vector<std::string> cells;
    for (int r = 1; r < g.RowCount(); ++r) cells.push_back(g.cell(col, r));
    return cells;
  }
  std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::string folder;
  std::string keptStartDirectory;
};

TEST_F(BookingList, TicketsAreAddedToTheirQueueAndPrintedAtOnce) {
  ASSERT_GT(draw(1, "陳先生"), 0);
  TBookingListForm list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  EXPECT_TRUE(list.Timer1.Enabled());
  EXPECT_EQ(column(list.grid, 1), std::vector<std::string>{"A101"});
  EXPECT_EQ(list.grid4.RowCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(clientStartDirectory + "/booking.fr3"));

  // An empty name is refused by the form itself.
  ui::headless::Responder* responderOf = &responder();
  expectTicket([responderOf](TBookingForm& f) {
    EXPECT_FALSE(f.id.Enabled);
    EXPECT_FALSE(f.deleteButton.Visible);
    list_test::expectBox(*responderOf, "請輸入名稱");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, 0);
    f.name_.type("王小姐");
    f.remark.type("4");
    f.pressKey(ui::vk::F2);
  });
  list.insert4Button.click();
  EXPECT_EQ(column(list.grid4, 1), std::vector<std::string>{"B101"});
  EXPECT_EQ(column(list.grid4, 2), std::vector<std::string>{"王小姐"});
  EXPECT_EQ(list.grid5.RowCount(), 1);
  ASSERT_EQ(jobs().size(), 1u) << "one ticket printed";
  // The ticket form wrote the built-in layout where it was missing.
  EXPECT_TRUE(std::filesystem::exists(clientStartDirectory + "/booking.fr3"));
  // Cancelled: nothing added, nothing printed.
  expectTicket([](TBookingForm& f) { f.name_.type("不要"); });
  list.insert5Button.click();
  EXPECT_EQ(list.grid5.RowCount(), 1);
  EXPECT_EQ(jobs().size(), 1u);

  // Another terminal's ticket appears at the next tick.
  ASSERT_GT(draw(3, "李先生"), 0);
  list.Timer1.OnTimer(&list.Timer1);
  EXPECT_EQ(column(list.grid5, 1), std::vector<std::string>{"C101"});
}

TEST_F(BookingList, AnOpenTicketHoldsTheTimerAndIsChangedSeatedOrDeleted) {
  const std::int32_t first = draw(2, "陳先生");
  ASSERT_GT(first, 0);
  ASSERT_GT(draw(2, "黃先生"), 0);
  TBookingListForm list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  ASSERT_EQ(column(list.grid4, 1), (std::vector<std::string>{"B101", "B102"}));

  // Esc: nothing changes; the timer stands still while the form is open.
  expectTicket([&list](TBookingForm& f) {
    EXPECT_EQ(f.id.Text(), "B101");
    EXPECT_TRUE(f.updateButton.Visible);
    EXPECT_FALSE(list.Timer1.Enabled());
    f.pressKey(ui::vk::Escape);
  });
  ASSERT_TRUE(list.grid4.clickCell(2, 1));
  EXPECT_TRUE(list.Timer1.Enabled());
  EXPECT_EQ(column(list.grid4, 2), (std::vector<std::string>{"陳先生", "黃先生"}));

  // A change is written into the row it was opened from.
  expectTicket([](TBookingForm& f) {
    f.name_.setText("陳太太");
    f.pressKey(ui::vk::F2);
  });
  ASSERT_TRUE(list.grid4.clickCell(2, 1));
  EXPECT_EQ(list.grid4.cell(2, 1), "陳太太");
  EXPECT_EQ(std::string(list_test::storedRecord<Booking>(admin, "Booking", first).name), "陳太太");

  // Changed by another terminal while open: the version refusal.
  expectTicket([this, first](TBookingForm& f) {
    Booking b;
    list_test::readStored(admin, "Booking", first, b);
    b.name = "別處";
    EXPECT_EQ(admin.request(UPDATE,
                            [&](WWWconnection& c) {
                              putString(c, "Booking");
                              putValue(c, first);
                              writeRecord(b, c);
                            }),
              STATUS_DONE);
    f.name_.setText("再改");
    f.pressKey(ui::vk::F2);
  });
  list_test::expectBox(responder(), "版本錯誤, 這資料已被其他用戶更改了.");
  ASSERT_TRUE(list.grid4.clickCell(2, 1));
  EXPECT_EQ(list.grid4.cell(2, 1), "陳太太");

  // Deleted: asked by name, then gone from the queue.
  expectTicket([](TBookingForm& f) { f.deleteButton.click(); });
  list_test::expectBox(responder(), "刪除 '黃先生' 嗎?");
  ASSERT_TRUE(list.grid4.clickCell(2, 2));
  EXPECT_EQ(column(list.grid4, 1), std::vector<std::string>{"B101"});

  // "帶位": the list closes with mrYes, the ticket still listed.
  expectTicket([](TBookingForm& f) { f.updateButton.click(); });
  ASSERT_TRUE(list.grid4.clickCell(2, 1));
  EXPECT_EQ(list.ModalResult, ui::mrYes);
  EXPECT_EQ(list.chosenBooking, first);
  EXPECT_EQ(column(list.grid4, 1), std::vector<std::string>{"B101"});
}

TEST_F(BookingList, TheMainWindowsOpenerAndTheWidthsOfTheLeftQueue) {
  registerBookingForms();
  const std::int32_t ticket = draw(1, "張先生");
  ASSERT_GT(ticket, 0);
  // Past 999: the server's text, which the form builds alike.
  Booking b;
  list_test::readStored(admin, "Booking", ticket, b);
  b.id = 999;
  ASSERT_EQ(admin.request(UPDATE,
                          [&](WWWconnection& c) {
                            putString(c, "Booking");
                            putValue(c, ticket);
                            writeRecord(b, c);
                          }),
            STATUS_DONE);
  const std::int32_t big = draw(1, "周先生");
  ASSERT_GT(big, 0);
  responder().expectForm("排隊單列表").answer([this](ui::TForm& f) {
    auto& list = dynamic_cast<TBookingListForm&>(f);
    EXPECT_EQ(column(list.grid, 1), (std::vector<std::string>{"A999", "A100"}));
    list.grid.ColWidths[2] = 250;
    expectTicket([](TBookingForm& t) {
      EXPECT_EQ(t.id.Text(), "A100");
      t.updateButton.click();
    });
    ASSERT_TRUE(list.grid.clickCell(2, 2));
  });
  EXPECT_EQ(tillForms().chooseBooking(nullptr, &admin.connection()), big);
  // The left queue's widths serve all three at the next opening.
  TBookingListForm again(nullptr);
  for (const ui::TAdvStringGrid* g : {&again.grid, &again.grid4, &again.grid5}) EXPECT_EQ(g->ColWidths[2], 250);
  tillForms().chooseBooking = nullptr;
}

}  // namespace
