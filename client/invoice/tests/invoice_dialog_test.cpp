// The invoice record and its texts, the business number check and the
// checkout's invoice dialog, headless on a local database of its own: keys
// and clicks as a cashier gives them, the number pad answered through the
// responder, a pseudo-terminal as the pole display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/invoice/invoice_form.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/tests/invoice_till.h"
#include "client/invoice/tests/pty_port.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/lang_form.h"
#include "engine/datetime.h"
#include "platform/clock.h"
#include "schema/terminal_setup.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using ui::TForm;

// The digits are weighted 1, 2, 1, 2, 1, 2, 4, 1 and the digits of the products are added. A
// seventh digit of 7 gives 28, then 2 + 8 = 10, which may count as 0 or as 1: those are sums A and
// B. For 12345676 the rest is 1 + 4 + 3 + 8 + 5 + 3 + 6 = 30, so A is 30 and B is 31. 04595257 has
// no 7 there and adds up to 40.
TEST(BusinessNumber, ChecksDigitsWeightsAndTheSeventhDigitSeven) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"12345676", true},   // A 30, B 31
      {"12345675", true},   // A 29, B 30: through B alone
      {"12345677", false},  // A 31, B 32
      {"87654321", false},  // 39
      {"00000000", true},
      {"04595257", true},
      {"1234567", false},
      {"123456760", false},
      {"", false},
      {"1234567A", false},  // a non-digit fails like a wrong check digit
      {"1234 676", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidBusinessNumber(c.text), c.valid) << c.text;
}

// The year is counted from 1911 and an odd month moves to the next even one: May 2024 gives 2024 -
// 1911 = 113 and 06. The year is not padded, so 1921 gives the four characters 1008. Both
// overloads must agree.
TEST(InvoiceTexts, PeriodIsTheRepublicYearAndTheEvenMonth) {
  const struct {
    int year, month;
    const char* period;
  } cases[] = {
      {2024, 5, "11306"}, {2024, 12, "11312"}, {2025, 1, "11402"}, {2025, 2, "11402"},
      {2024, 3, "11304"}, {2024, 4, "11304"},  {2011, 11, "10012"}, {1921, 7, "1008"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invoicePeriod(c.year, c.month), c.period) << c.year << "-" << c.month;
    EXPECT_EQ(invoicePeriod(dbDateTime::fromDate(c.year, c.month, 15, 12)), c.period) << c.year << "-" << c.month;
  }
  // Today's period follows the one clock.
  platform::clock::setFixed(dbDateTime::fromDate(2024, 5, 20, 9).getStamp());
  EXPECT_EQ(invoicePeriod(dbDateTime::current()), "11306");
  // The fixed time would otherwise stay in force for the tests that follow.
  platform::clock::useSystem();
}

// Eight digits are a minimum and not a limit: 123456789 is written in full with nine, and an empty
// track leaves the digits alone.
TEST(InvoiceTexts, NumberIsTheTrackAndEightDigits) {
  EXPECT_EQ(invoiceNumberText("AB", 123), "AB00000123");
  EXPECT_EQ(invoiceNumberText("AB", 0), "AB00000000");
  EXPECT_EQ(invoiceNumberText("AB", 12345678), "AB12345678");
  EXPECT_EQ(invoiceNumberText("AB", 123456789), "AB123456789");
  EXPECT_EQ(invoiceNumberText("", 5), "00000005");
}

// Serial port 2 is mapped to a pseudo-terminal, so a test that sets the display port to 2 can read
// back what the pole display would get.
class InvoiceDialog : public invoice_test::InvoiceTill {
 protected:
  void SetUp() override {
    InvoiceTill::SetUp();
    ASSERT_TRUE(display.ok());
    clientSettings().serialPorts[2] = display.device();
  }
  void storeInvoiceRow(const char* track, std::int32_t number) {
    InvoicePort row;
    row.init = track;
    row.count = number;
    storeInvoicePort(row);
    localDatabase().commit();
  }
  // A negative port leaves the table empty, which is a different case from a stored row whose port
  // is 0.
  void setDisplayPort(int port) {
    dbCursor<ReceiptSetting> rows(dbCursorForUpdate);
    rows.removeAll();
    if (port >= 0) {
      ReceiptSetting r;
      r.display_port = static_cast<std::int8_t>(port);
      insert(r);
    }
    localDatabase().commit();
  }
  // Shows the dialog and drives it; answers its modal result.
  int showAndDrive(TInvoiceForm& f, std::function<void()> drive) {
    // The answer is queued first because ShowModal does not return until the driver has closed the
    // dialog. The driver reaches the form through its own capture and so ignores the one passed
    // in.
    responder().expectForm("TInvoiceForm").answer([drive](TForm&) { drive(); });
    return f.ShowModal();
  }
  // Queue this before the key or click that opens the box, since the box is modal and is answered
  // while it opens.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](TForm& box) {
      EXPECT_NE(box.transcriptText().find(text), std::string::npos) << text;
      box.ModalResult = ui::mrOk;
    });
  }
  // The number pad: digits clicked, then OK or Cancel.
  void expectPad(std::vector<const char*> keys, bool ok) {
    // The keys are captured by value because the lambda runs only when a label opens the pad,
    // after this helper has returned.
    responder().expectForm("TNumPadPForm").answer([keys, ok](TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      EXPECT_FALSE(pad.dPanel.Visible);
      EXPECT_TRUE(pad.startEmpty);
      EXPECT_EQ(pad.num.Text(), "");
      for (const char* k : keys) {
        ui::TButton* b = pad.key(k);
        ASSERT_NE(b, nullptr) << k;
        b->Click();
      }
      if (ok) pad.saveAction.Execute();
      else pad.cancelAction.Execute();
    });
  }

  invoice_test::PtyPort display;
};

TEST_F(InvoiceDialog, OffersTheStoredNumberAndWantsAnotherForAHandWrittenInvoice) {
  {
    TInvoiceForm empty(nullptr);
    EXPECT_EQ(empty.Caption, "建立發票");
    EXPECT_EQ(empty.init.Text(), "");
    EXPECT_EQ(empty.count.Text(), "0");
    EXPECT_FALSE(empty.toolButton.Visible);
  }
  storeInvoiceRow("AB", 123);
  TInvoiceForm f(nullptr);
  EXPECT_EQ(f.init.Text(), "AB");
  EXPECT_EQ(f.count.Text(), "123");
  const int result = showAndDrive(f, [&] {
    EXPECT_EQ(f.shownTrack, "AB");
    EXPECT_EQ(f.shownNumber, "123");
    expectBox("請輸入手寫發票編號.");
    f.pressKey(ui::vk::F4);
    // mrNone means that the dialog is still open: the unchanged number was refused.
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.count.SetFocus();
    // Selecting first makes the typed 124 replace the 123 instead of joining it.
    f.count.SelectAll();
    f.count.type("124");
    f.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(f.count.Text(), "124");

  // A changed track alone is another number too.
  TInvoiceForm track(nullptr);
  EXPECT_EQ(showAndDrive(track, [&] {
    track.init.setText("CD");
    track.YesButton.click();
  }), ui::mrOk);

  // A donation needs no number of its own.
  TInvoiceForm donation(nullptr);
  // Only the caption differs from the first dialog, yet the same unchanged number is now accepted.
  donation.YesButton.Caption = "捐贈";
  EXPECT_EQ(showAndDrive(donation, [&] { donation.pressKey(ui::vk::F4); }), ui::mrOk);
}

TEST_F(InvoiceDialog, PrintChecksTheBuyersNumberAndTheCarrierButtonAnswersRetry) {
  storeInvoiceRow("AB", 1000);
  TInvoiceForm plain(nullptr);
  // An empty buyer number is no error; the check applies to a number that was entered.
  EXPECT_EQ(showAndDrive(plain, [&] { plain.pressKey(ui::vk::F3); }), ui::mrYes);

  TInvoiceForm wrong(nullptr);
  wrong.uid.setText("87654321");
  EXPECT_EQ(showAndDrive(wrong, [&] {
    // The focus is moved away first, so finding it on uid afterwards proves that the refusal
    // brought it back.
    wrong.visa.SetFocus();
    expectBox("統一編號錯誤.");
    wrong.printButton.click();
    EXPECT_EQ(wrong.ModalResult, ui::mrNone);
    EXPECT_EQ(wrong.ActiveControl, &wrong.uid);
    EXPECT_EQ(wrong.uid.SelStart(), 0);
    EXPECT_EQ(wrong.uid.SelLength(), 8);
    // Typing replaces the whole wrong number.
    wrong.uid.type("12345676");
    wrong.pressKey(ui::vk::F3);
  }), ui::mrYes);
  EXPECT_EQ(wrong.uid.Text(), "12345676");

  TInvoiceForm letters(nullptr);
  letters.uid.setText("1234567A");
  EXPECT_EQ(showAndDrive(letters, [&] {
    expectBox("統一編號錯誤.");
    letters.pressKey(ui::vk::F3);
    EXPECT_EQ(letters.ModalResult, ui::mrNone);
    letters.pressKey(ui::vk::Escape);
  }), ui::mrCancel);

  TInvoiceForm carrier(nullptr);
  // The button starts hidden, as the first dialog test shows, and has to be made visible before a
  // click can count.
  carrier.toolButton.Visible = true;
  EXPECT_EQ(showAndDrive(carrier, [&] { EXPECT_TRUE(carrier.toolButton.click()); }), ui::mrRetry);
}

TEST_F(InvoiceDialog, WithoutTheNoActionEscAndTheCloseButtonLeaveItOpen) {
  storeInvoiceRow("AB", 1000);
  TInvoiceForm allowed(nullptr);
  EXPECT_EQ(showAndDrive(allowed, [&] { allowed.pressKey(ui::vk::Escape); }), ui::mrCancel);
  TInvoiceForm closed(nullptr);
  EXPECT_EQ(showAndDrive(closed, [&] { closed.closeByUser(); }), ui::mrCancel);

  TInvoiceForm f(nullptr);
  f.NoAction.setEnabled(false);
  EXPECT_EQ(showAndDrive(f, [&] {
    f.pressKey(ui::vk::Escape);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    // Disabling the action also disables the button bound to it, so the click reports failure.
    EXPECT_FALSE(f.NoButton.click());
    // The window's close asks to end with mrCancel; the dialog refuses.
    f.closeByUser();
    ui::TCloseAction action = ui::TCloseAction::caHide;
    // The handler answers through the reference. Starting from caHide shows that the handler
    // itself changed the value to caNone.
    f.OnClose(&f, action);
    EXPECT_EQ(action, ui::TCloseAction::caNone);
    f.pressKey(ui::vk::F3);
  }), ui::mrYes);
}

TEST_F(InvoiceDialog, TheLabelsOpenTheDigitPad) {
  TInvoiceForm f(nullptr);
  // The old texts show that the pad replaces and does not append: 999 becomes 12. A cancelled pad
  // leaves the 12 in place.
  f.uid.setText("999");
  f.visa.setText("1111");
  EXPECT_EQ(showAndDrive(f, [&] {
    expectPad({"1", "2"}, true);
    EXPECT_TRUE(f.Label1.click());
    EXPECT_EQ(f.uid.Text(), "12");
    expectPad({"0", "4"}, true);  // a leading 0 stays
    EXPECT_TRUE(f.Label2.click());
    EXPECT_EQ(f.visa.Text(), "04");
    expectPad({"5"}, false);
    EXPECT_TRUE(f.Label1.click());
    EXPECT_EQ(f.uid.Text(), "12");
    f.pressKey(ui::vk::Escape);
  }), ui::mrCancel);
}

TEST_F(InvoiceDialog, TheBuyersNumberGoesToThePoleDisplayAsItIsTyped) {
  setDisplayPort(2);
  TInvoiceForm f(nullptr);
  showAndDrive(f, [&] {
    f.uid.type("12");
    // Each key's release shows the number so far.
    EXPECT_EQ(display.received(), std::string("\x1bs1\x1bQA 1\r\x1bs1\x1bQA 12\r"));
    // Typing in the card box refreshes the display too, four keys for four messages, but they
    // repeat the buyer's 12 and carry no card digit.
    f.visa.type("4321");
    const std::string shown = display.received();
    std::string fourTimes;
    for (int i = 0; i < 4; ++i) fourTimes += "\x1bs1\x1bQA 12\r";
    EXPECT_EQ(shown, fourTimes);
    EXPECT_EQ(shown.find("4321"), std::string::npos);
    EXPECT_EQ(shown.find("43"), std::string::npos);
    f.pressKey(ui::vk::Escape);
  });
  // Reading takes the bytes away, so this empties the terminal before the cases that expect
  // silence.
  display.received();

  for (int port : {0, -1}) {
    setDisplayPort(port);  // a display port of 0, then no receipt settings at all
    TInvoiceForm none(nullptr);
    showAndDrive(none, [&] {
      none.uid.type("34");
      none.visa.type("1");
      none.pressKey(ui::vk::Escape);
    });
    EXPECT_EQ(display.received(), "") << port;
  }
}

TEST_F(InvoiceDialog, TheMainWindowEntersTheLatestNumberThroughIt) {
  storeInvoiceRow("AB", 123);
  registerInvoiceForms();
  ASSERT_TRUE(tillForms().enterInvoiceNumber);
  // The entry carries the captions in and brings the track and number back when the dialog is
  // accepted.
  InvoiceNumberEntry entry;
  entry.message = "請輸入最新的發票編號:";
  entry.yesCaption = "儲存";
  entry.noCaption = "取銷";
  responder().expectForm("TInvoiceForm").answer([](TForm& form) {
    auto& f = dynamic_cast<TInvoiceForm&>(form);
    EXPECT_FALSE(f.uid.Visible);
    EXPECT_FALSE(f.Label1.Visible);
    EXPECT_FALSE(f.printButton.Visible);
    EXPECT_EQ(f.msg.Caption, "請輸入最新的發票編號:");
    EXPECT_EQ(f.YesButton.Caption, "儲存");
    EXPECT_EQ(f.NoButton.Caption, "取銷");
    f.init.setText("XY");
    f.count.setText("500");
    f.pressKey(ui::vk::F4);
  });
  EXPECT_TRUE(tillForms().enterInvoiceNumber(nullptr, entry));
  EXPECT_EQ(entry.init, "XY");
  EXPECT_EQ(entry.count, "500");
  responder().expectForm("TInvoiceForm").answer([](TForm& f) { f.pressKey(ui::vk::Escape); });
  EXPECT_FALSE(tillForms().enterInvoiceNumber(nullptr, entry));
  // The table of forms is shared by the whole process, so the registration is taken back.
  tillForms() = TillForms();
}

TEST_F(InvoiceDialog, TheTableKeepsOneRowAndReadersTakeTheFirst) {
  insertTwoRows();
  {
    // The inner scope ends this cursor before the table is rewritten below.
    dbCursor<InvoicePort> rows;
    const InvoicePort* row = firstInvoicePort(rows);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->init, "AA");
  }
  TInvoiceForm f(nullptr);
  EXPECT_EQ(f.init.Text(), "AA");
  EXPECT_EQ(f.count.Text(), "1");

  InvoicePort stored;
  stored.init = "CC";
  stored.count = 3;
  storeInvoicePort(stored);
  localDatabase().commit();
  dbCursor<InvoicePort> rows;
  EXPECT_EQ(rows.selectAll(), 1u);
  EXPECT_STREQ(rows.current()->init, "CC");
  EXPECT_EQ(rows.current()->count, 3);
  // The field was not set above, so this checks that a new row starts with it on.
  EXPECT_TRUE(rows.current()->writeServiceCharge);
}

}  // namespace
