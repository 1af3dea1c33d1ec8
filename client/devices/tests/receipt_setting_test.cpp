// The terminal's receipt settings form, headless, on a local database of
// its own; the report templates against a real ZorvantaServer process.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "client/devices/tests/file_kit.h"
#include "client/devices/till_devices.h"
#include "client/layouts/tests/layout_test_kit.h"
#include "client/records/booking_list_form.h"
#include "client/setup/receipt_setting_form.h"
#include "schema/receipt_setup.h"
#include "schema/terminal_setup.h"
#include "platform/big5.h"
#include "testing/shop_server.h"
#include "ui/raw_printer.h"
#include "ui/testing/designer_driver.h"

namespace {

using devices_test::readFile;
using devices_test::writeFile;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A relay between one till and the server on loopback: it keeps what the
// till sent, and once armed passes only the first `keep` bytes of the
// server's next reply before it cuts both sides.
class Relay {
 public:
  explicit Relay(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  void cutNextReplyAfter(int keep) { keep_ = keep; }
  std::string sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  void run() {
    pollfd l{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&l, 1, 50) == 0) {
    }
    if (stop_) return;
    const int till = ::accept(listener_, nullptr, nullptr);
    const int shop = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
    ::connect(shop, reinterpret_cast<sockaddr*>(&a), sizeof a);
    char buffer[65536];
    bool open = true;
    while (!stop_ && open) {
      pollfd p[2] = {{till, POLLIN, 0}, {shop, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[0].revents) {
        const ssize_t n = ::read(till, buffer, sizeof buffer);
        if (n <= 0) break;
        {
          std::lock_guard lock(mutex_);
          sent_.append(buffer, static_cast<std::size_t>(n));
        }
        ::send(shop, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
      if (p[1].revents) {
        const ssize_t n = ::read(shop, buffer, sizeof buffer);
        if (n <= 0) break;
        const int keep = keep_;
        if (keep >= 0) {
          ::send(till, buffer, std::min<std::size_t>(static_cast<std::size_t>(keep), static_cast<std::size_t>(n)),
                 MSG_NOSIGNAL);
          open = false;
        } else {
          ::send(till, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
      }
    }
    ::shutdown(till, SHUT_RDWR);
    ::close(till);
    ::close(shop);
  }
  int serverPort_, port_ = 0, listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> keep_{-1};
  std::mutex mutex_;
  std::string sent_;
  std::thread thread_;
};

class ReceiptSettings : public layout_test::LocalTill {
 protected:
  void SetUp() override {
    LocalTill::SetUp();
    clientStartDirectory = dir.path();
  }
  void TearDown() override {
    clientStartDirectory.clear();
    ui::setRawPrinters({});
    LocalTill::TearDown();
  }
  void storeRow(const ReceiptSetting& r) {
    dbCursor<ReceiptSetting> rows(dbCursorForUpdate);
    rows.removeAll();
    insert(r);
    localDatabase().commit();
  }
  static ReceiptSetting row() {
    dbCursor<ReceiptSetting> rows;
    EXPECT_GT(rows.selectAll(), 0);
    return *rows.current();
  }
  static int layoutRows() {
    dbCursor<POSReceiptSetup> rows;
    return rows.selectAll();
  }
  // Shown and closed as a person does: Esc.
  static void closeWithEsc(TReceiptSettingForm& f) { f.exitAction.Execute(); }
};

TEST_F(ReceiptSettings, TheReceiptKindIsStoredFromTheTickedButton) {
  storeRow(ReceiptSetting{});
  for (auto [pick, kind] : {std::pair{&TReceiptSettingForm::adv, 2}, {&TReceiptSettingForm::fr, 3},
                            {&TReceiptSettingForm::a4, 0}, {&TReceiptSettingForm::pos, 1}}) {
    TReceiptSettingForm f(nullptr);
    f.Show();
    (f.*pick).click();
    int ticked = f.a4.Checked() + f.pos.Checked() + f.adv.Checked() + f.fr.Checked();
    EXPECT_EQ(ticked, 1);
    closeWithEsc(f);
    EXPECT_EQ(row().receiptType, kind);
  }
}

TEST_F(ReceiptSettings, TickingASetMealTicketClearsTheTwoItExcludes) {
  ReceiptSetting r;
  r.packagePrint = false;
  r.accuPrint = true;
  r.useHypen = true;
  storeRow(r);
  TReceiptSettingForm f(nullptr);
  f.Show();
  // Loading ticks both and clears nothing.
  EXPECT_TRUE(f.accuPrint.Checked());
  EXPECT_TRUE(f.useHypen.Checked());
  f.packagePrint.click();
  EXPECT_TRUE(f.packagePrint.Checked());
  EXPECT_FALSE(f.accuPrint.Checked());
  EXPECT_FALSE(f.useHypen.Checked());
  f.useHypen.click();
  EXPECT_FALSE(f.packagePrint.Checked());
  f.packagePrint.click();
  f.accuPrint.click();
  EXPECT_FALSE(f.packagePrint.Checked());
  // Unticking changes nothing else.
  f.accuPrint.click();
  EXPECT_FALSE(f.useHypen.Checked());
  closeWithEsc(f);
  EXPECT_FALSE(row().packagePrint);
}

TEST_F(ReceiptSettings, APrinterNoLongerListedKeepsTheStoredIndexAndStoresThatPrintersName) {
  ReceiptSetting r;
  r.cashPrinter = 0;
  r.printerName = "舊印表機";
  storeRow(r);
  {
    TReceiptSettingForm f(nullptr);
    f.Show();
    EXPECT_EQ(f.printer.ItemIndex(), 0);
    closeWithEsc(f);
  }
  EXPECT_EQ(std::string(row().printerName), "A4 印表機");
  r.cashPrinter = 0;
  r.printerName = "收據機";
  storeRow(r);
  TReceiptSettingForm f(nullptr);
  EXPECT_EQ(f.printer.ItemIndex(), 1);  // the name wins over the index
  f.Show();
  closeWithEsc(f);
  EXPECT_EQ(row().cashPrinter, 1);
}

TEST_F(ReceiptSettings, WithoutRollLayoutsNoUsedFlagIsWritten) {
  ReceiptSetting r;
  r.receiptType = 1;
  storeRow(r);
  TReceiptSettingForm f(nullptr);
  EXPECT_TRUE(f.pos.Checked());
  f.Show();
  closeWithEsc(f);
  EXPECT_EQ(layoutRows(), 0);
}

TEST_F(ReceiptSettings, NoRowKeepsTheDesignValuesAndStoresNothing) {
  TReceiptSettingForm f(nullptr);
  EXPECT_EQ(f.pageHeight.Text(), "148");
  EXPECT_EQ(f.width.Text(), "1024");
  EXPECT_EQ(f.cashier_port.ItemIndex(), 0);
  f.Show();
  closeWithEsc(f);
  dbCursor<ReceiptSetting> rows;
  EXPECT_EQ(rows.selectAll(), 0);
}

TEST_F(ReceiptSettings, CountsOutsideASignedByteAreRefusedNotCut) {
  ReceiptSetting r;
  r.printCount = 2;
  storeRow(r);
  TReceiptSettingForm f(nullptr);
  f.Show();
  struct Case {
    ui::TEdit TReceiptSettingForm::*box;
    const char* text;
    const char* message;
  } cases[] = {{&TReceiptSettingForm::printCount, "300", "'300' 不是有效的整數."},
               {&TReceiptSettingForm::sleepCount, "-129", "'-129' 不是有效的整數."},
               {&TReceiptSettingForm::pageHeight, "ab", "'ab' 不是有效的整數."},
               {&TReceiptSettingForm::sleepSecond, "1,5", "'1,5' 不是有效的浮點數值."}};
  for (const Case& c : cases) {
    const std::string kept = (f.*c.box).Text();
    (f.*c.box).setText(c.text);
    responder().expectMessage(c.message);
    closeWithEsc(f);
    EXPECT_TRUE(f.Visible) << c.text;
    EXPECT_EQ(row().printCount, 2);
    (f.*c.box).setText(kept);
  }
  f.printCount.setText("127");
  f.sleepSecond.setText("0.5");
  closeWithEsc(f);
  EXPECT_EQ(row().printCount, 127);
  EXPECT_FLOAT_EQ(row().sleepSecond, 0.5f);
}

TEST_F(ReceiptSettings, TheUsbDrawerTestUsesTheChosenPrinterBeforeAnyStore) {
  storeRow(ReceiptSetting{});
  const std::string out = dir.file("drawer.out");
  ui::setRawPrinters({{"收據機", ui::RawPrinter{out, {}, 0}}});
  drawerPrinterIndex = 0;
  TReceiptSettingForm f(nullptr);
  f.Show();
  f.PageControl1.setActivePageIndex(1);
  f.printer.setItemIndex(1);
  f.cashier_port.setItemIndex(15);
  f.openButton.click();
  EXPECT_EQ(drawerPrinterIndex, 1);
  EXPECT_EQ(readFile(out), std::string("\x1bp\x00\x19\xfa\x00", 6));
  EXPECT_EQ(row().cashier_port, 0);  // nothing stored yet
  closeWithEsc(f);
  EXPECT_EQ(row().cashier_port, 15);
  EXPECT_EQ(row().cashPrinter, 1);
}

TEST_F(ReceiptSettings, TheQueueTicketButtonDesignsTheBookingTemplate) {
  storeRow(ReceiptSetting{});
  TReceiptSettingForm f(nullptr);
  f.Show();
  responder().expectForm("TReportDesignerForm").answer(
      [](ui::TForm& f) { ui::testing::retextAndSave(f, "Memo1", "請等候叫號"); });
  ASSERT_EQ(f.XiButton9.Caption, "排隊單設定");
  f.XiButton9.click();
  EXPECT_TRUE(responder().pending().empty());
  const std::string designed = readFile(dir.file("booking.fr3"));
  EXPECT_NE(designed.find(platform::big5ToUtf8("請等候叫號")), std::string::npos);
  // The queue prints what was designed.
  TBookingTicketPrint ticket(nullptr);
  EXPECT_EQ(ticket.frxReport1.findView("Memo1")->Text, "請等候叫號");
  closeWithEsc(f);
}

// ---- the shop's report templates ---------------------------------------------------------------

class ReportTemplates : public ReceiptSettings {
 protected:
  void SetUp() override {
    ReceiptSettings::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin->employee(), 0);
    storeRow(ReceiptSetting{});
  }
  std::string local(const char* name) const { return dir.file(name); }
  std::string remote(const char* name) const { return server.folder() + "/" + name; }
  std::unique_ptr<TReceiptSettingForm> open(WWWconnection& link) {
    auto f = std::make_unique<TReceiptSettingForm>(nullptr);
    f->connection = &link;
    f->Show();
    return f;
  }

  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  std::unique_ptr<testing_support::ShopTill> admin;
};

TEST_F(ReportTemplates, DownloadReplacesOnlyWhatTheServerHolds) {
  for (const char* name : TReceiptSettingForm::kSharedTemplates) writeFile(local(name), std::string("local ") + name);
  std::string kitchen = "<report>kitchen</report>";
  kitchen += std::string("\0\xff", 2);
  writeFile(remote("kitchen.fr3"), kitchen);
  auto f = open(admin->connection());
  responder().expectMessage("是否由伺服器下載所有Fast Report的設定嗎?").answer(ui::mrYes);
  responder().expectMessage("已成功下載");
  f->nextOption.click();
  for (const char* name : TReceiptSettingForm::kSharedTemplates)
    EXPECT_EQ(readFile(local(name)), std::string(name) == "kitchen.fr3" ? kitchen : std::string("local ") + name);
  EXPECT_FALSE(exists(local("kitchen.fr3.part")));
  // No: nothing asked of the server.
  responder().expectMessage("是否由伺服器下載所有Fast Report的設定嗎?").answer(ui::mrNo);
  f->nextOption.click();
  closeWithEsc(*f);
}

TEST_F(ReportTemplates, UploadIsConfirmedByReadingTheFilesBack) {
  auto f = open(admin->connection());
  // Nothing here: six empty entries, the server's files stay.
  writeFile(remote("bar.fr3"), "server bar");
  responder().expectMessage("是否上傳所有Fast Report的設定到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("已成功上傳");
  f->upOption.click();
  EXPECT_EQ(readFile(remote("bar.fr3")), "server bar");

  writeFile(local("invoice.fr3"), "new invoice");
  writeFile(local("monitor1.fr3"), std::string("m\0n", 3));
  responder().expectMessage("是否上傳所有Fast Report的設定到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("已成功上傳");
  f->upOption.click();
  EXPECT_EQ(readFile(remote("invoice.fr3")), "new invoice");
  EXPECT_EQ(readFile(remote("monitor1.fr3")), std::string("m\0n", 3));
  EXPECT_EQ(readFile(remote("bar.fr3")), "server bar");
  closeWithEsc(*f);
}

// The shop's shared templates are shop settings: "店鋪設定" (update bit 10)
// decides, whatever else the employee may do.
TEST_F(ReportTemplates, OnlyTheShopSettingsRightUploads) {
  struct Case {
    const char* id;
    std::int32_t use, change;
    bool stored;
  } cases[] = {
      {"C1", -1, ~(1 << 10), false},       // every right but shop settings
      {"C2", ~(1 << 9), 1 << 10, true},    // shop settings without advanced management
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_GT(admin->addEmployee(c.id, "PW", c.use, -1, c.change, -1), 0);
    testing_support::ShopTill clerk(server.port(), c.id, "PW", 3);
    ASSERT_GT(clerk.employee(), 0);
    writeFile(remote("kitchen.fr3"), "server kitchen");
    writeFile(local("kitchen.fr3"), std::string(c.id) + " kitchen");
    auto f = open(clerk.connection());
    responder().expectMessage("是否上傳所有Fast Report的設定到伺服器嗎?").answer(ui::mrYes);
    responder().expectMessage(c.stored ? "已成功上傳" : "上傳失敗");
    f->upOption.click();
    EXPECT_EQ(readFile(remote("kitchen.fr3")), c.stored ? std::string(c.id) + " kitchen" : "server kitchen");
    closeWithEsc(*f);
  }
}

TEST_F(ReportTemplates, AnUploadOfNothingSendsTheNameAndSixZeroLengths) {
  Relay relay(server.port());
  testing_support::ShopTill till(relay.port(), "ADMIN", "OPEN");
  ASSERT_GT(till.employee(), 0);
  auto f = open(till.connection());
  responder().expectMessage("是否上傳所有Fast Report的設定到伺服器嗎?").answer(ui::mrYes);
  responder().expectMessage("已成功上傳");
  f->upOption.click();
  const std::string request = std::string("FastReport\0", 11) + std::string(24, '\0');
  EXPECT_NE(relay.sent().find(request), std::string::npos);
  closeWithEsc(*f);
}

TEST_F(ReportTemplates, AReplyCutInsideAnEntryWritesNoFile) {
  writeFile(remote("invoice.fr3"), std::string(3000, 'i'));
  writeFile(remote("monitor.fr3"), std::string(3000, 'm'));
  writeFile(local("invoice.fr3"), "kept");
  Relay relay(server.port());
  testing_support::ShopTill till(relay.port(), "ADMIN", "OPEN");
  ASSERT_GT(till.employee(), 0);
  auto f = open(till.connection());
  // The first entry arrives whole, the reply ends inside the fifth.
  relay.cutNextReplyAfter(4000);
  responder().expectMessage("是否由伺服器下載所有Fast Report的設定嗎?").answer(ui::mrYes);
  responder().expectMessage("下載失敗");
  f->nextOption.click();
  EXPECT_EQ(readFile(local("invoice.fr3")), "kept");
  EXPECT_FALSE(exists(local("monitor.fr3")));
  closeWithEsc(*f);
}

}  // namespace
