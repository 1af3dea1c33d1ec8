// The till's devices as a shop sets them up and meets them: client.ini
// names the invoice printer's serial port and a raw receipt printer, both
// pseudo-terminals here, read as the program reads it at start; the
// receipt settings (reached from the back-office menu after a real login)
// choose drawer method 15 on that printer and the invoice printer on COM3;
// the system options choose the night-market screen; a sale at a seat,
// paid in cash, then puts the drawer's pulse and the paper invoice on the
// devices. The bytes are read back with a small ESC/POS reader of the
// test's own and Big5 decoded by iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/client_forms.h"
#include "client/dialogs/number_pads.h"
#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_port_form.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/tests/screen_reach.h"
#include "client/setup/receipt_setting_form.h"
#include "client/setup/system_option_form.h"
#include "client/session/client_settings.h"
#include "client/shell/main_setup_form.h"
#include "client/dialogs/access_code_form.h"
#include "ui/headless.h"
#include "ui/ini_file.h"
#include "ui/raw_printer.h"

namespace {

using invoice_test::PtyPort;

// Big5 to UTF-8 by the C library's converter.
std::string fromBig5(const std::string& big5) {
  iconv_t cd = ::iconv_open("UTF-8", "BIG5");
  std::string out(big5.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(big5.data());
  std::size_t inLeft = big5.size(), outLeft = out.size();
  char* at = out.data();
  ::iconv(cd, &in, &inLeft, &at, &outLeft);
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// One command of an ESC/POS stream as a printer takes it.
struct Command {
  std::string name;          // "init", "pulse", "text", "line feed", "form feed", "byte"
  std::vector<int> args;     // a pulse: pin, on and off times in 2 ms units
  std::string text;          // text: its bytes
};
std::vector<Command> readEscPos(const std::string& bytes) {
  std::vector<Command> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '@') {
      out.push_back({"init", {}, {}});
      i += 2;
    } else if (b == 0x1B && i + 4 < bytes.size() && bytes[i + 1] == 'p') {
      out.push_back({"pulse",
                     {static_cast<unsigned char>(bytes[i + 2]), static_cast<unsigned char>(bytes[i + 3]),
                      static_cast<unsigned char>(bytes[i + 4])},
                     {}});
      i += 5;
    } else if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out.push_back({"line feed", {}, {}});
      i += 2;
    } else if (b == 0x0C) {
      out.push_back({"form feed", {}, {}});
      ++i;
    } else if (b >= 0x20) {
      std::size_t end = i;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20) end += 1;
      out.push_back({"text", {}, bytes.substr(i, end - i)});
      i = end;
    } else {
      out.push_back({"byte", {b}, {}});
      ++i;
    }
  }
  return out;
}
// The printed lines of a stream: each text up to its CR LF, in UTF-8.
std::vector<std::string> printedLines(const std::vector<Command>& commands) {
  std::vector<std::string> lines;
  std::string line;
  for (const Command& c : commands) {
    if (c.name == "text") line += c.text;
    if (c.name == "line feed") {
      lines.push_back(fromBig5(line));
      line.clear();
    }
  }
  return lines;
}

// A UTF-8 text written in this file (the file's plain literals are Big5).
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr const char* kAccessCode = "SETUP7";

class TillSaleDevices : public screen_reach::ScreenReach {
 protected:
  void SetUp() override {
    ScreenReach::SetUp();
    if (HasFatalFailure()) return;
    // Every room offers its forms, as in the program.
    registerClientForms();
    ASSERT_TRUE(drawer.ok() && invoicePrinter.ok());
    // The installation's client.ini, as a technician writes it.
    ui::TIniFile ini(clientFolder + "/client.ini");
    ini.WriteString("Client", "setupAccessCode", kAccessCode);
    for (int n = 1; n <= 8; ++n)
      ini.WriteString("SerialPorts", "COM" + std::to_string(n),
                      n == 3 ? invoicePrinter.device() : clientFolder + "/no-port-" + std::to_string(n));
    ini.WriteString("RawPrinters", "收據機", drawer.device());
    // The program's start reads it.
    clientSettings() = readClientSettings(clientFolder);
    // The machine's one page printer; the raw printer follows it.
    ui::headless::current().printers = {"辦公室"};
  }
  void TearDown() override {
    ui::setRawPrinters({});
    clientSettings() = ClientSettings();
    ScreenReach::TearDown();
  }

  // The back-office menu, driven by `driver` and closed with Esc.
  void inMenu(const std::function<void(TMainSetupForm&)>& driver) {
    responder().expectForm("TMainSetupForm").answer([driver](ui::TForm& f) {
      auto& menu = dynamic_cast<TMainSetupForm&>(f);
      driver(menu);
      if (f.ModalResult == 0) menu.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(main->settingButton.click());
  }
  void typeAccessCode() {
    responder().expectForm("TLoginForm").answer([](ui::TForm& f) {
      auto& d = dynamic_cast<TLoginForm&>(f);
      d.password.type(kAccessCode);
      ASSERT_TRUE(d.login.click());
    });
  }
  template <class Form>
  void onForm(const std::string& match, std::function<void(Form&)> driver) {
    responder().expectForm(match).answer([driver](ui::TForm& f) {
      driver(dynamic_cast<Form&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }

  PtyPort drawer, invoicePrinter;
};

TEST_F(TillSaleDevices, ACashSaleOpensTheDrawerOnTheRawPrinterAndPrintsTheInvoiceOnCom3) {
  logIn();
  // 收據和收銀機設定: the receipt printer is the raw one, the drawer opens
  // on it (method 15, "USB Printer"); 發票設定: the invoice printer on the
  // one serial port that opens, invoices wanted.
  inMenu([&](TMainSetupForm& menu) {
    typeAccessCode();
    onForm<TReceiptSettingForm>("收據和收銀機設定", [&](TReceiptSettingForm& f) {
      ASSERT_EQ(f.printer.Items, (std::vector<std::string>{"辦公室", "收據機"}));
      ASSERT_TRUE(f.printer.select(1));
      onForm<TInvoicePortForm>("TInvoicePortForm", [](TInvoicePortForm& port) {
        ASSERT_EQ(port.ListBox1.Items, std::vector<std::string>{"COM3"});
        ASSERT_TRUE(port.ListBox1.clickItem(0));
        if (!port.needInvoice.Checked()) {
          ASSERT_TRUE(port.needInvoice.click());
        }
        port.edCompName.setText("好吃店");
        port.edUniNo.setText("");
        port.representID.setText("");
        port.businessID.setText("");
        ASSERT_TRUE(port.closeButton.click());
      });
      ASSERT_TRUE(f.XiButton2.click());
      ASSERT_TRUE(f.PageControl1.selectTab(1));
      ASSERT_TRUE(f.cashier_port.select(15));
      EXPECT_EQ(f.cashier_port.Text(), "USB Printer");
      f.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(menu.receiptButton.click());
  });
  // 系統選項: this terminal sells on the night-market screen.
  inMenu([&](TMainSetupForm& menu) {
    typeAccessCode();
    onForm<TSystemOptionForm>("系統選項設定", [](TSystemOptionForm& f) {
      ASSERT_TRUE(f.PageControl1.selectTab(2));
      if (!f.useSOS.Checked()) {
        ASSERT_TRUE(f.useSOS.click());
      }
      f.pressKey(ui::vk::F4);
    });
    menu.pressKey('S', ui::ssCtrl);
  });
  EXPECT_TRUE(drawer.received().empty());
  EXPECT_TRUE(invoicePrinter.received().empty());
  {
    dbCursor<ReceiptSetting> stored;
    ASSERT_GT(stored.selectAll(), 0);
    EXPECT_EQ(stored.current()->cashier_port, 15);
    EXPECT_EQ(stored.current()->cashPrinter, 1);
    EXPECT_STREQ(stored.current()->printerName, "收據機");
  }

  // Two 紅茶 at 40 and the seat's service charge, 100 in cash.
  atSeat<TSOSForm>(0, 0, "TSOSForm", [&](TSOSForm& f) {
    scan(f, "4710001");
    scan(f, "4710001");
    ASSERT_EQ(f.totalAmount.Text(), "88.00") << "80 and the floor's service charge of 10%";
    responder().expectForm("TNumPadSForm").answer([](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadSForm&>(form);
      pad.num.setText("100");
      form.ModalResult = ui::mrOk;
    });
    responder().expectForm("TInvoiceForm").answer([](ui::TForm& form) { form.ModalResult = ui::mrYes; });
    responder().expectForm("TYesNoForm").answer([](ui::TForm& form) {
      EXPECT_NE(form.transcriptText().find("請找錢 $12"), std::string::npos) << form.transcriptText();
      form.ModalResult = ui::mrYes;
    });
    f.pressKey(ui::vk::F3);
  });

  // The drawer: the pulse first, on pin 2 (m = 0), 50 ms on and 500 ms
  // off, then one NUL byte; what the receipt printed may follow it.
  const std::string drawerBytes = drawer.received();
  const std::vector<Command> pulse = readEscPos(drawerBytes);
  ASSERT_GE(pulse.size(), 2u);
  EXPECT_EQ(pulse[0].name, "pulse");
  EXPECT_EQ(pulse[0].args, (std::vector<int>{0, 25, 250}));
  EXPECT_EQ(pulse[1].name, "byte");
  EXPECT_EQ(pulse[1].args, std::vector<int>{0});

  // The invoice: ESC @, the header, the item line, the totals, a form feed.
  const std::vector<Command> invoice = readEscPos(invoicePrinter.received());
  ASSERT_GE(invoice.size(), 3u);
  EXPECT_EQ(invoice.front().name, "init");
  EXPECT_EQ(invoice.back().name, "form feed");
  EXPECT_EQ(std::count_if(invoice.begin(), invoice.end(), [](const Command& c) { return c.name == "form feed"; }), 1)
      << "one page";
  const std::vector<std::string> lines = printedLines(invoice);
  // Six header lines (company, region, business number, address, phone,
  // date and time), one line per item with its amount in a column of 6
  // and "T" (the seat's service charge is an item of its own), the total,
  // what was received, the change and the payment.
  ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], utf8(u8"好吃店"));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], "") << i;
  EXPECT_EQ(lines[5].size(), 16u) << "yyyy/mm/dd hh:nn: " << lines[5];
  EXPECT_EQ(lines[6], utf8(u8"紅茶") + std::string(12, ' ') + " " + "    80T") << "2 x 40 on one line";
  EXPECT_EQ(lines[7], utf8(u8"服務費") + std::string(10, ' ') + " " + "     8T");
  EXPECT_EQ(lines[8], utf8(u8"合計:$88元"));
  EXPECT_EQ(lines[9], utf8(u8"收取:$100.00元"));
  EXPECT_EQ(lines[10], utf8(u8"找零:$12.00元"));
  EXPECT_EQ(lines[11], utf8(u8"現金:$100.00元"));
}

}  // namespace
