// The client's start-up as a shop runs it: a real ZorvantaServer process on
// a loopback port, the client's forms in this process on the headless back
// end, driven by keys and clicks, its local database in a folder of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/tests/server_process.h"
#include "client/catalogue/product_list_form.h"
#include "client/session/client_settings.h"
#include "client/shell/client_setup_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/shell/terminal_number.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "platform/big5.h"
#include "schema/client/local_tables.h"
#include "schema/label_layout.h"
#include "schema/terminal_setup.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/ini_file.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Takes the client's main form through start-up, login, refusal and restart against server
// processes, then covers a few smaller pieces without a server. A shell test prepares the login
// file or local records, queues answers for the dialogs it expects, and only then shows the main
// form, because Show itself runs the login. What start-up left behind is read back through cursors
// on the local database. The database, the settings and the current employee and branch are shared
// by the whole process, so the forms and the tests see the same state and a new start needs the
// database closed first.
std::string readFile(const std::string& path) {
  // Binary mode keeps each \r\n as it is, so callers can compare byte for byte. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. The temporary stream is closed when the statement ends, so a form
// started next reads the whole text.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Takes the number of rows from selectAll; the local database must be open at the call.
template <class T>
std::size_t countOf() {
  dbCursor<T> c;
  return c.selectAll();
}

// The server member starts its process while the fixture is constructed, before SetUp runs.
// Members are destroyed in reverse order, so the temporary folder goes before the server does.
class ClientShell : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not come up.
    ASSERT_TRUE(server.ready()) << server.output();
    clientFolder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(clientFolder, dir.path() + "/config"));
    // The maintenance login test types this password.
    clientSettings().maintenancePassword = "FIXIT";
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    // Some tests have already closed the database themselves, others leave it open after a
    // session. Closing it here keeps it from staying open into the next test, which has another
    // folder.
    if (localDatabase().isOpen()) localDatabase().close();
  }

  std::string file(const std::string& name) const { return clientFolder + "/" + name; }
  // The terminal knows the server from its login file.
  void pointAtServer(int port) { client_test::pointAtServer(clientFolder, port); }
  void pointAtServer() { pointAtServer(server.port()); }

  // The login dialog answered by typing into it and pressing its login key.
  void expectLogin(const std::string& id, const std::string& password, bool autoLogin = false) {
    // The answer runs later, when the dialog is up. Capturing by value keeps copies of the id and
    // password, since the arguments may be temporaries that are gone by then.
    responder().expectForm("TEmployeeLoginForm").answer([=](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      // The dialog can come up already filled, as with ADMIN and OPEN on a first start, so both
      // fields are emptied before the typing.
      d.id.setText("");
      d.password.setText("");
      d.id.type(id);
      d.password.SetFocus();
      d.password.type(password);
      if (autoLogin != d.autoLogin.Checked()) d.autoLogin.setChecked(autoLogin);
      ASSERT_TRUE(d.login.click());
    });
  }
  // A message or question (the yes/no dialog) with this text, answered.
  void expectBox(const std::string& text, int result) {
    responder().expectForm("TYesNoForm").answer([text, result](ui::TForm& f) {
      // The text may stand anywhere in the dialog's transcript. A failure prints the transcript
      // converted from Big5 so that it can be read.
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << platform::big5ToUtf8(f.transcriptText());
      // The result is set directly, with no button pressed, so a box can be answered with whatever
      // result the test passes.
      f.ModalResult = result;
    });
  }
  void expectCancelledLogin() {
    responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
      ASSERT_TRUE(dynamic_cast<TEmployeeLoginForm&>(f).cancel.click());
    });
  }
  // The local database as a later start finds it.
  void reopenLocal() {
    if (localDatabase().isOpen()) localDatabase().close();
    ASSERT_TRUE(localDatabase().open("ZorvantaClient"));
  }

  ShopServer server{ZORVANTA_SERVER_604};
  testing_support::TempDir dir;
  std::string clientFolder;
};

// ---- first start and the login file ------------------------------------------

TEST_F(ClientShell, FirstStartOffersAdminWithTheInstallationsPassword) {
  // No login file has been written, so these are the dialog's own defaults. Cancelling means
  // nothing has to listen on port 8000.
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    EXPECT_EQ(d.id.Text(), "ADMIN");
    EXPECT_EQ(d.password.Text(), "OPEN");
    EXPECT_EQ(d.ip, "127.0.0.1");
    EXPECT_EQ(d.port, 8000);
    d.cancel.click();
  });
  {
    // The inner block destroys the form before reopenLocal closes the database and opens it again.
    TMainForm form(nullptr);
    form.Show();
    EXPECT_TRUE(form.startupAborted);
    EXPECT_FALSE(form.Visible);
  }
  reopenLocal();
  dbCursor<EmployeeLogin> saved;
  ASSERT_EQ(saved.selectAll(), 1u);
  EXPECT_EQ(saved.current()->port, 8000);
  EXPECT_STREQ(saved.current()->ip, "127.0.0.1");
  // The dialog showed ADMIN and OPEN, yet a cancelled login stores only the address and leaves id
  // and password empty.
  EXPECT_STREQ(saved.current()->id, "");
  EXPECT_STREQ(saved.current()->password, "");
}

TEST_F(ClientShell, OnlyTheLoginFileItsLinesAreTakenOverAndTheFileStays) {
  // The first line is the address and the third the port. The second is empty, and the fourth is
  // there to show that further lines do no harm.
  const std::string lines = "10.1.2.3\r\n\r\n9123\r\nignored\r\n";
  writeFile(file("clientLogin.cfg"), lines);
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    EXPECT_EQ(d.ip, "10.1.2.3");
    EXPECT_EQ(d.port, 9123);
    EXPECT_EQ(d.id.Text(), "");
    d.cancel.click();
  });
  { TMainForm form(nullptr); form.Show(); }
  // Compared byte for byte, so the extra fourth line must still be there too.
  EXPECT_EQ(readFile(file("clientLogin.cfg")), lines);
  reopenLocal();
  dbCursor<EmployeeLogin> saved;
  ASSERT_EQ(saved.selectAll(), 1u);
  EXPECT_STREQ(saved.current()->ip, "10.1.2.3");
  EXPECT_EQ(saved.current()->port, 9123);
}

// ---- a session on the real server ----------------------------------------------

TEST_F(ClientShell, AdminOfAllBranchesStartsASessionOnTheShop) {
  // A separate session adds the second branch before the client logs in, so that the client finds
  // two branches at its start.
  ShopTill admin(server.port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.employee(), 0);
  const std::int32_t second = admin.addBranch("B2", "旺角");
  ASSERT_GT(second, 0);
  pointAtServer();
  expectLogin("admin", "open");
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted) << ::testing::PrintToString(responder().messages());
  ASSERT_TRUE(form.connection.socket);
  // Typed in small letters, sent in capitals.
  EXPECT_EQ(form.loginId, "ADMIN");
  EXPECT_STREQ(currentEmployee->id, "ADMIN");
  EXPECT_STREQ(currentEmployee->password, "") << "the server sends no password";
  const std::string caption = form.Caption;
  const std::string tail = std::string(".604) 註冊公司:") + shopName;
  // With a shorter caption the subtraction below would wrap round and substr would throw, so the
  // length is checked first.
  ASSERT_GE(caption.size(), tail.size());
  EXPECT_EQ(caption.substr(caption.size() - tail.size()), tail);
  EXPECT_FALSE(shopName.empty());
  EXPECT_EQ(form.StatusBar1.Panels[0].Text, "員工: Adminstrator   分店: 所有");
  // An employee of all branches works with the first branch.
  ASSERT_EQ(branchOids.size(), 2u);
  EXPECT_EQ(branchOids[1], second);
  EXPECT_STREQ(currentBranch->name, "OSTIX");
  EXPECT_EQ(form.branch.Items, (std::vector<std::string>{"OSTIX", "旺角"}));
  EXPECT_EQ(form.mainMenu->regName.Caption, shopName);
  ASSERT_NE(productListForm, nullptr);
  EXPECT_EQ(productListForm->branchList.Items, (std::vector<std::string>{"所有", "OSTIX", "旺角"}));
  EXPECT_EQ(productListForm->category.Items.front(), "所有");
  // ADMIN has every right of bits 0 to 16 and the settings right.
  EXPECT_TRUE(form.settingButton.Visible);
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_EQ(form.Timer1.Interval(), 5000u);

  // The local records of a first session.
  EXPECT_EQ(countOf<ReceiptSetting>(), 1u);
  EXPECT_EQ(countOf<BusinessTime>(), 1u);
  {
    dbCursor<AboutConfig> about;
    ASSERT_EQ(about.selectAll(), 1u);
    EXPECT_EQ(about.current()->version, 4);
    dbCursor<BusinessTime> day;
    ASSERT_EQ(day.selectAll(), 1u);
    EXPECT_EQ(day.current()->from, dbDateTime::currentDate());
    EXPECT_EQ(day.current()->to.hour(), 23);
    EXPECT_EQ(day.current()->to.minute(), 59);
    EXPECT_FALSE(day.current()->from1.isSet());
    dbCursor<BarcodeSetup> labels;
    ASSERT_EQ(labels.selectAll(), 2u);
    // Each record sets the bit of its type: types 0 and 1 give 1 | 2 = 3. Two records of the same
    // type would leave a bit out and fail the check.
    int types = 0;
    for (BarcodeSetup* b = labels.first(); b != nullptr; b = labels.next()) {
      types |= 1 << b->type;
      if (b->type == 1) {
        EXPECT_DOUBLE_EQ(b->space3, 3.0);
      }
    }
    EXPECT_EQ(types, 3);
    localDatabase().commit();
  }

  // A restart of the session changes none of them and names the shop once.
  form.Close();
  EXPECT_FALSE(form.connection.socket);
  // With the database closed, the next Show has to open it again and meets the records of the
  // first session, as a restarted client would.
  localDatabase().close();
  expectLogin("ADMIN", "OPEN");
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  EXPECT_EQ(std::string(form.Caption), caption);
  EXPECT_EQ(countOf<ReceiptSetting>(), 1u);
  EXPECT_EQ(countOf<BusinessTime>(), 1u);
  EXPECT_EQ(countOf<BarcodeSetup>(), 2u);
  EXPECT_EQ(countOf<AboutConfig>(), 1u);
  localDatabase().commit();
  // Showing the window again while the session runs starts nothing.
  form.Hide();
  form.Show();
  EXPECT_TRUE(form.connection.socket);
}

TEST_F(ClientShell, AStoredUpgradeStepRunsOnlyTheStepsAfterIt) {
  // The stored url is expected to be rebuilt from the first host; the second one differs, so a
  // mix-up would show in the comparison.
  clientSettings().invoiceServiceHost = "https://tracks.example";
  clientSettings().invoiceTestHost = "https://test.example";
  ASSERT_TRUE(localDatabase().open("ZorvantaClient"));
  AboutConfig about;
  // Version 2 puts the till in the middle of the upgrade: steps 1 and 2 must be left out, the
  // later ones must run and bring the version to 4.
  about.version = 2;
  insert(about);
  ReceiptSetting receipt;
  // These values tell which steps ran: sleepCount and onePrint must survive because their steps
  // count as done, while useSOL must be cleared by a later one.
  receipt.sleepCount = 9;
  receipt.useSOL = true;
  receipt.onePrint = true;
  insert(receipt);
  InvoicePort invoice;
  invoice.url = "https://old.example/list";
  invoice.updateURL = "https://kept.example/update";
  // The two flags differ on purpose: with tax on and invoice off, the reprint button must show and
  // the invoice button must not.
  invoice.needTax = true;
  invoice.needInvoice = false;
  insert(invoice);
  localDatabase().commit();
  // Committed and closed, so that the form's start-up opens the database itself and finds these
  // records in it.
  localDatabase().close();

  pointAtServer();
  expectLogin("ADMIN", "OPEN");
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  dbCursor<AboutConfig> version;
  ASSERT_EQ(version.selectAll(), 1u);
  EXPECT_EQ(version.current()->version, 4);
  dbCursor<ReceiptSetting> r;
  ASSERT_EQ(r.selectAll(), 1u);
  EXPECT_EQ(r.current()->sleepCount, 9) << "step 2 had run";
  EXPECT_TRUE(r.current()->onePrint) << "step 1 had run";
  EXPECT_FALSE(r.current()->useSOL);
  dbCursor<InvoicePort> i;
  ASSERT_EQ(i.selectAll(), 1u);
  // The old address is replaced whole, host and path, while updateURL keeps its stored value.
  EXPECT_STREQ(i.current()->url, "https://tracks.example/invoice_serve/public/invoice/invoice_word_tracks_show");
  EXPECT_STREQ(i.current()->updateURL, "https://kept.example/update");
  // The invoice settings show and hide the reprint and invoice buttons.
  EXPECT_TRUE(form.reprintButton.Visible);
  EXPECT_FALSE(form.invoiceButton.Visible);
  localDatabase().commit();
}

// ---- refusals ----------------------------------------------------------------------

TEST_F(ClientShell, AWrongPasswordKeepsTheIdAndEmptiesThePassword) {
  pointAtServer();
  // The three answers follow the order of the dialogs: the wrong login, the refusal, and the login
  // dialog again, which is cancelled to end the start.
  expectLogin("ADMIN", "WRONG");
  expectBox("無法登入", ui::mrOk);
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    EXPECT_EQ(d.id.Text(), "ADMIN");
    EXPECT_EQ(d.password.Text(), "");
    d.cancel.click();
  });
  TMainForm form(nullptr);
  form.Show();
  EXPECT_TRUE(form.startupAborted);
  EXPECT_FALSE(form.connection.socket);
}

TEST_F(ClientShell, AServerOfAnotherVersionEndsTheClient) {
  // This server runs beside the fixture's own on another port, and the login file names this one.
  ShopServer old(ZORVANTA_SERVER_603);
  ASSERT_TRUE(old.ready()) << old.output();
  pointAtServer(old.port());
  expectLogin("ADMIN", "OPEN");
  expectBox("版本錯誤, 請更新版本.", ui::mrOk);
  TMainForm form(nullptr);
  form.Show();
  EXPECT_TRUE(form.startupAborted);
  EXPECT_FALSE(form.Visible);
}

TEST_F(ClientShell, NoServerWithABackupServerAsksAndComesBackToTheDialog) {
  // The port was free when asked for and the test starts nothing on it, so connecting should fail.
  const int nobody = testing_support::freeLoopbackPort();
  ASSERT_TRUE(localDatabase().open("ZorvantaClient"));
  EmployeeLogin saved;
  saved.ip = "127.0.0.1";
  saved.port = nobody;
  saved.useBackupServer = true;
  insert(saved);
  localDatabase().commit();
  localDatabase().close();

  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    ASSERT_TRUE(d.usingBackup.Visible);
    // Unticked, so that the first attempt is an ordinary login and its failure brings up the
    // question about the backup server.
    d.usingBackup.setChecked(false);
    d.id.setText("ADMIN");
    d.password.setText("OPEN");
    d.login.click();
  });
  // No: the plain refusal, and the dialog again.
  expectBox("無法連線, 是否連線到後備伺服器, 作離線開單作用?", ui::mrNo);
  expectBox("無法連線", ui::mrOk);
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    // Only the login key is pressed; the id and password are not entered a second time.
    dynamic_cast<TEmployeeLoginForm&>(f).login.click();
  });
  // Yes: offline working, but the terminal's own backup server does not
  // answer either; the dialog comes back rather than asking for ever.
  expectBox("無法連線, 是否連線到後備伺服器, 作離線開單作用?", ui::mrYes);
  expectBox("無法連線", ui::mrOk);
  expectCancelledLogin();
  TMainForm form(nullptr);
  form.Show();
  EXPECT_TRUE(form.startupAborted);
  // The yes switched to offline working, but the failed attempt and the cancelled dialog must
  // leave the mode off again.
  EXPECT_FALSE(form.offlineMode);
}

// ---- the automatic login ----------------------------------------------------------

TEST_F(ClientShell, TheAutomaticLoginCountsDownAndLogsInByItself) {
  pointAtServer();
  expectLogin("ADMIN", "OPEN", true);
  {
    TMainForm form(nullptr);
    form.Show();
    ASSERT_FALSE(form.startupAborted);
  }
  reopenLocal();
  {
    dbCursor<EmployeeLogin> saved;
    ASSERT_EQ(saved.selectAll(), 1u);
    EXPECT_STREQ(saved.current()->id, "ADMIN");
    // Copied into a string so that its whole text can be searched for the clear password.
    const std::string stored = saved.current()->password;
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("OPEN"), std::string::npos) << "sealed, never in clear";
    localDatabase().commit();
  }
  localDatabase().close();
  struct stat st {};
  // SetUp names this config folder for the user's settings. Masking with 0777 leaves only the
  // permission bits, and 0600 lets the owner alone read and write.
  ASSERT_EQ(::stat((dir.path() + "/config/zorvanta/login.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  responder().expectForm("TEmployeeLoginForm").answer([this](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    // The first start stored the password sealed; the dialog must turn it back into the clear
    // text.
    EXPECT_EQ(d.password.Text(), "OPEN");
    EXPECT_TRUE(d.autoLogin.Visible);
    EXPECT_EQ(d.autoLogin.Caption, "按此取消登入, 5秒後自動登入.");
    // Each step moves the test's clock by one second without waiting. The caption goes from 4 to 1
    // with the dialog still open, and only the fifth second, after the loop, gives mrOk.
    for (int tick = 4; tick >= 1; --tick) {
      advanceClock(1000);
      EXPECT_EQ(d.autoLogin.Caption, "按此取消登入, " + std::to_string(tick) + "秒後自動登入.");
      EXPECT_EQ(d.ModalResult, ui::mrNone);
    }
    advanceClock(1000);
    EXPECT_EQ(d.ModalResult, ui::mrOk);
  });
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  EXPECT_STREQ(currentEmployee->id, "ADMIN");
  localDatabase().commit();
}

TEST_F(ClientShell, TheServerButtonForgetsTheSavedLogin) {
  pointAtServer();
  // A full start with the automatic login ticked leaves a saved id and password, which the second
  // start must then clear.
  expectLogin("ADMIN", "OPEN", true);
  { TMainForm form(nullptr); form.Show(); }
  localDatabase().close();

  responder().expectForm("TEmployeeLoginForm").answer([this](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    d.autoLogin.click();  // stops the countdown
    // Queued from inside the login dialog's answer, because the address dialog opens within
    // serverButton.click() below and needs its answer ready by then.
    responder().expectForm("TClientSetupForm").answer([](ui::TForm& s) {
      auto& setup = dynamic_cast<TClientSetupForm&>(s);
      EXPECT_EQ(setup.hdsn.Text(), std::to_string(terminalNumberOf(clientStartDirectory)));
      // The address dialog is left with No, and the saved id and password must be gone all the
      // same, while the port stays.
      setup.NoButton.click();
    });
    ASSERT_TRUE(d.serverButton.click());
    d.cancel.click();
  });
  { TMainForm form(nullptr); form.Show(); }
  reopenLocal();
  dbCursor<EmployeeLogin> saved;
  ASSERT_EQ(saved.selectAll(), 1u);
  EXPECT_STREQ(saved.current()->id, "");
  EXPECT_STREQ(saved.current()->password, "");
  EXPECT_EQ(saved.current()->port, server.port());
  localDatabase().commit();
}

TEST_F(ClientShell, TheServerSettingIsReachedBeforeTheFirstAutomaticLoginFires) {
  // A terminal's first start fills ADMIN and the installation's password
  // and counts down towards port 8000; the server listens elsewhere. The
  // address dialog stops the countdown, however long it stays open.
  responder().expectForm("TEmployeeLoginForm").answer([this](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    EXPECT_EQ(d.autoLogin.Caption, "按此取消登入, 5秒後自動登入.");
    advanceClock(1000);
    // Capturing d by reference works because the login dialog is still open while this nested
    // dialog is answered.
    responder().expectForm("TClientSetupForm").answer([this, &d](ui::TForm& s) {
      auto& setup = dynamic_cast<TClientSetupForm&>(s);
      // Ten seconds are twice the whole countdown, so a timer still running would have logged in
      // by now.
      for (int second = 0; second < 10; ++second) advanceClock(1000);
      EXPECT_EQ(d.ModalResult, ui::mrNone) << "no login while the address is being set";
      setup.port.setText("");
      setup.port.type(std::to_string(server.port()));
      ASSERT_TRUE(setup.YesButton.click());
    });
    ASSERT_TRUE(d.serverButton.click());
    // Another ten seconds after the address dialog has closed: the countdown must not start again
    // by itself.
    for (int second = 0; second < 10; ++second) advanceClock(1000);
    EXPECT_EQ(d.ModalResult, ui::mrNone);
    EXPECT_EQ(d.port, server.port());
    d.password.setText("");
    d.password.SetFocus();
    d.password.type("OPEN");
    ASSERT_TRUE(d.login.click());
  });
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  EXPECT_STREQ(currentEmployee->id, "ADMIN");
  // Accepting the address also writes the login file, in its usual form of address, empty line and
  // port.
  EXPECT_EQ(readFile(file("clientLogin.cfg")), "127.0.0.1\r\n\r\n" + std::to_string(server.port()) + "\r\n");
  localDatabase().commit();
}

TEST_F(ClientShell, AdminsFirstPasswordLogsInAsWrittenInTheServersSettings) {
  // The password box turns letters into capitals; the server stored the
  // first password the same way, so each spelling logs in as written.
  for (const char* written : {"adm1234", "Adm1234q", "ADM1234"}) {
    // Each round has a server of its own whose first ADMIN password is this spelling.
    ShopServer shop(ZORVANTA_SERVER_604, written);
    ASSERT_TRUE(shop.ready()) << shop.output();
    // A new folder for each round keeps the local database of one spelling, with its saved server
    // address, out of the next.
    const std::string till = dir.path() + "/till-" + written;
    ASSERT_TRUE(client_test::enterTillFolder(till, dir.path() + "/config"));
    client_test::pointAtServer(till, shop.port());
    // The spelling is typed as written; the box turns Adm1234q into ADM1234Q, which must match
    // what the server stored.
    expectLogin("ADMIN", written);
    {
      TMainForm form(nullptr);
      form.Show();
      ASSERT_FALSE(form.startupAborted) << written;
      EXPECT_STREQ(currentEmployee->id, "ADMIN");
    }
    // Closed at the end of a round so that the next start opens the database of its own folder.
    localDatabase().close();
  }
}

// ---- rights ---------------------------------------------------------------------

TEST_F(ClientShell, RightsShowAndEnableTheButtonsOfTheirBits) {
  ShopTill admin(server.port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.employee(), 0);
  // 0x1FFFF has the 17 bits 0 to 16 set. Clearing bit 10 takes away 0x400 and leaves 0x1FBFF.
  const std::int32_t all = 0x1FFFF;
  ASSERT_GT(admin.addEmployee("CLERK", "1234", all, all, all & ~(1 << 10), all), 0);
  pointAtServer();
  expectLogin("CLERK", "1234");
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted) << ::testing::PrintToString(responder().messages());
  // Bits 0 to 16 only: no settings button (bit 18).
  EXPECT_FALSE(form.settingButton.Visible);
  EXPECT_TRUE(form.soButton.Visible);
  EXPECT_TRUE(form.saleReportButton.Visible);
  // Only the floor plan button follows update bit 10.
  TMainSetupForm& menu = *form.mainMenu;
  EXPECT_FALSE(menu.floorButton.Enabled);
  for (ui::TAction* a : {&menu.saleAction, &menu.poAction, &menu.shiftAction, &menu.expenseAction, &menu.cashAction,
                         &menu.productAction, &menu.settingAction, &menu.srAction, &menu.sysmteOptionAction})
    EXPECT_TRUE(a->Enabled()) << a->Name;
  for (ui::TButton* b : {&menu.employeeButton, &menu.branchReportButton, &menu.csButton})
    EXPECT_TRUE(b->Enabled) << b->Name;
  EXPECT_TRUE(productListForm->insertAction.Enabled());
  EXPECT_TRUE(productListForm->updateAction.Enabled());
  EXPECT_TRUE(productListForm->deleteAction.Enabled());
  localDatabase().commit();
}

TEST_F(ClientShell, TheMaintenanceLoginOpensTheLocalStaffListAndSendsNothing) {
  pointAtServer();
  expectLogin("ADMINISTRATOR", "FIXIT");
  // The maintenance login leads to the staff list in place of a session; once that is cancelled,
  // the start ends.
  responder().expectForm("TEmployeeListForm").answer(ui::mrCancel);
  TMainForm form(nullptr);
  form.Show();
  EXPECT_TRUE(form.startupAborted);
  EXPECT_FALSE(form.connection.socket);
  // The server saw no login (its log names failed ones).
  EXPECT_EQ(server.output().find("ADMINISTRATOR"), std::string::npos);
}

// ---- a second client in the folder ------------------------------------------------

TEST_F(ClientShell, ASecondClientInTheFolderStopsAndTheFirstKeepsItsSession) {
  pointAtServer();
  expectLogin("ADMIN", "OPEN");
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  localDatabase().commit();

  // A real client process in the same folder, because the forms in this process share one local
  // database object and could not show the clash.
  apps_test::ServerProcess second(ZORVANTA_CLIENT, clientFolder, dir.file("second-errors.txt"));
  ASSERT_TRUE(second.started());
  // The second client must end by itself, with exit code 0 in spite of the message; nothing here
  // stops it.
  EXPECT_EQ(second.wait(), 0);
  EXPECT_NE(second.errors().find(platform::big5ToUtf8("資料庫不能同時開啟.")), std::string::npos)
      << second.errors();

  // The first still talks to the server.
  putString(form.connection, "SystemOption");
  putValue(form.connection, std::int32_t{0});
  ASSERT_TRUE(sendCommand(form.connection, SELECT));
  ASSERT_TRUE(receiveMessage(form.connection));
  EXPECT_EQ(getValue<std::int32_t>(form.connection), STATUS_DONE);
}

// ---- pieces ----------------------------------------------------------------------

TEST(TerminalNumber, NegativeIdsAreNegatedAndTheSmallestFits) {
  struct Case {
    std::uint32_t id;
    std::int32_t number;
  };
  // The id is read as a signed number: 0xFFFFFFFF is -1 and gives 1, 0x80000001 gives 2147483647.
  // The negative of 0x80000000 does not fit into 32 bits, so it gives 2147483647 as well.
  for (const Case& c : {Case{0, 0}, Case{12345, 12345}, Case{0xFFFFFFFFu, 1}, Case{0x80000001u, 2147483647},
                        Case{0x80000000u, 2147483647}, Case{0x7FFFFFFFu, 2147483647}})
    EXPECT_EQ(terminalNumberFromId(c.id), c.number) << c.id;
  // The test cannot know the number of a real folder, so only its sign is checked.
  EXPECT_GE(terminalNumberOf("/"), 0);
}

// For forms that need neither server nor login; their working folder is the test's temporary
// folder.
class Messages : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
  }
  testing_support::TempDir dir;
};

TEST_F(Messages, TheFormsLanguageFileReplacesTheDefaultPerForm) {
  std::filesystem::create_directory(dir.file("lang"));
  // One key with a text and one that is empty; a third, Exit, is left out altogether. The checks
  // below take the three cases in turn.
  writeFile(dir.file("lang/EmployeeLoginForm.ini"), "[STRING]\r\nEnterID=請輸入員工編號\r\nFailLogin=\r\n");
  clientStartDirectory = dir.path();
  // The path is given in full because this fixture does not change the current folder.
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  {
    TEmployeeLoginForm login(nullptr);
    TClientSetupForm setup(nullptr, 0);
    // Read once both forms exist, so that anything written while they were built does not count as
    // a change made by getString.
    const std::string before = readFile(login.languageFilePath());
    // Absent: the default, the file untouched.
    EXPECT_EQ(login.getString("Exit", "離開系統?"), "離開系統?");
    EXPECT_EQ(readFile(login.languageFilePath()), before);
    // Present: the shop's text, in this form only.
    EXPECT_EQ(login.getString("EnterID", "請輸入編號."), "請輸入員工編號");
    EXPECT_EQ(setup.getString("EnterID", "請輸入編號."), "請輸入編號.");
    // Empty: the default, written in for the shop to see.
    EXPECT_EQ(login.getString("FailLogin", "無法登入"), "無法登入");
    // Opened afresh, so that the text is checked as stored in the file and not as the form
    // remembers it.
    ui::TIniFile ini(login.languageFilePath());
    EXPECT_EQ(ini.ReadString("STRING", "FailLogin", "?"), "無法登入");
  }
  // This fixture has no TearDown of its own to close the database, so the test does it once the
  // forms are gone.
  localDatabase().close();
}

TEST_F(Messages, TheAddressDialogResolvesHostNamesToTheirFirstAddress) {
  TClientSetupForm setup(nullptr, 42);
  EXPECT_EQ(setup.hdsn.Text(), "42");
  struct Case {
    const char* domain;
    const char* ipAfter;
  };
  // One name resolves; one cannot, as .invalid is reserved for names that never exist; one is only
  // blanks. The last two must leave the address alone.
  for (const Case& c : {Case{"localhost", "127.0.0.1"}, Case{"no-such-host.invalid", "10.9.8.7"},
                        Case{"   ", "10.9.8.7"}}) {
    setup.ip.setText("10.9.8.7");
    setup.domain.setText(c.domain);
    // The handler takes the key by reference, and setting it to 0 shows that it used up the Enter.
    char enter = '\r';
    setup.domainKeyPress(&setup.domain, enter);
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(setup.ip.Text(), c.ipAfter) << c.domain;
  }
}

}  // namespace
