// The till's number pads, headless, on a fresh local database of their own:
// keys clicked as a cashier would, nested pads and questions answered
// through the responder, a second pad opened to see what the first kept.
#include <gtest/gtest.h>

#include <string>

#include "client/dialogs/number_pads.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace {

using ui::TButton;

// Gives each test an empty local database in its own temporary folder and plays the cashier. The
// database is opened before any pad exists, because the pads read their stored settings from it.
// Dialogs are answered through expectations queued on the responder before the click that opens
// them, since that click does not return until the dialog is closed.
class NumberPads : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  }
  void TearDown() override {
    // The forms' side is shut down first, and the database is committed and closed while its
    // folder still exists; the folder goes with the fixture's members after this method.
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
  }
  // Clicks the typing keys of a pad one after the other.
  template <class Pad>
  void press(Pad& pad, std::initializer_list<const char*> keys) {
    // A caption the pad does not have ends only this helper: the failure is recorded, and the
    // calling test goes on with the keys pressed so far.
    for (const char* k : keys) {
      TButton* b = pad.key(k);
      ASSERT_NE(b, nullptr) << k;
      b->Click();
    }
  }
  // The one-line question of the custom keys, answered with a text or
  // cancelled (an empty answer).
  void expectQuestion(const std::string& prompt, const std::string& answer) {
    // The texts are captured by copy, because the answer runs later, when this call's arguments
    // are gone. An empty answer means cancelling, so this helper cannot confirm an empty text.
    responder().expectForm("TInputForm").answer([prompt, answer](ui::TForm& f) {
      auto& in = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(in.msg.Caption, prompt);
      if (answer.empty()) {
        in.NoAction.Execute();
        return;
      }
      in.inputText.setText(answer);
      in.YesAction.Execute();
    });
  }
  // A message (the one-button yes/no dialog) holding this text.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos);
      f.ModalResult = ui::mrOk;
    });
  }
  // Committed here so that a pad built afterwards finds the setting already stored.
  void storeReceiptSetting(std::int8_t printCount, bool printOne) {
    ReceiptSetting r;
    r.printCount = printCount;
    r.printOne = printOne;
    insert(r);
    localDatabase().commit();
  }
  // The pad shown modally (so OnShow runs) and driven by `drive`.
  template <class Pad, class Drive>
  int showAndDrive(Pad& pad, Drive drive) {
    // Capturing by reference is fine here: ShowModal runs the answer before this function returns.
    // The drive has to close the pad itself.
    responder().expectForm(pad.ClassName()).answer([&](ui::TForm&) { drive(); });
    return pad.ShowModal();
  }

  testing_support::TempDir dir;
};

// ---- typing -------------------------------------------------------------------

TEST_F(NumberPads, KeysReplaceAppendAndSignAsATillExpects) {
  TNumPadPForm pad(nullptr);
  struct Case {
    const char* start;
    std::initializer_list<const char*> keys;
    const char* text;
  };
  // Digits and "00" append, and a lone "0" gives way to the first digit or point. The note keys
  // "50" and "1000" replace the whole number: 500 followed by "1000" gives 1000, not 5001000. The
  // sign key toggles but leaves 0 alone, and a second point is ignored.
  const Case cases[] = {
      {"0", {"5", "0", "0"}, "500"}, {"0", {"5", "0", "0", "1000"}, "1000"}, {"0", {"5", "00"}, "500"},
      {"0", {"-"}, "0"},             {"12", {"-"}, "-12"},                   {"12", {"-", "-"}, "12"},
      {"1.5", {"."}, "1.5"},         {"0", {"."}, "."},                      {"7", {"50"}, "50"},
  };
  for (const Case& c : cases) {
    pad.num.setText(c.start);
    press(pad, c.keys);
    EXPECT_EQ(pad.num.Text(), c.text) << c.start;
  }
  // A text selected (as a pad opens) is replaced by the first key.
  pad.num.setText("250");
  pad.num.SelectAll();
  press(pad, {"3"});
  EXPECT_EQ(pad.num.Text(), "3");
  // Without the typing right no key changes anything.
  pad.allowKeys = false;
  pad.num.setText("12");
  // One key of each kind is tried: digit, sign, point and note.
  press(pad, {"5", "-", ".", "1000"});
  EXPECT_EQ(pad.num.Text(), "12");
}

TEST_F(NumberPads, DiscountKeysPriceTheBaseWithTheChosenDecimals) {
  struct Case {
    double base;
    const char* typed;
    const char* key;
    int decimals;
    const char* text;
  };
  // A base other than 0 is what gets discounted, whatever is typed: 120 at 90% is 108. With base 0
  // the typed number counts: 99 at 85% is 84.15, shown as 84 without decimals and as 84.2 with
  // one.
  for (const Case& c : {Case{120, "100", "九折", 0, "108"}, Case{120, "100", "九折", 2, "108.00"},
                        Case{0, "99", "八五折", 0, "84"}, Case{0, "99", "八五折", 1, "84.2"}}) {
    TNumPadPForm pad(nullptr);
    pad.discountBase = c.base;
    pad.decLen.setItemIndex(c.decimals);
    pad.num.setText(c.typed);
    pad.discountKey(c.key)->Click();
    EXPECT_EQ(pad.num.Text(), c.text) << c.key << " " << c.decimals;
    // The result is left selected, so the next typed key starts a new number instead of adding to
    // it.
    EXPECT_EQ(pad.num.SelLength(), static_cast<int>(pad.num.Text().size()));
  }
  TNumPadPForm pad(nullptr);
  pad.grid.Visible = false;
  showAndDrive(pad, [&] {
    pad.num.setText("100");
    pad.discountKey("九折")->Click();
    EXPECT_EQ(pad.rate.Text(), "0.90");
    // The rate box: a factor, or above 1 an amount off; always whole numbers.
    for (auto [rate, text] : {std::pair{"0.8", "200"}, std::pair{"30", "220"}}) {
      // The number is set afresh for each rate: 250 x 0.8 is 200, and 250 - 30 is 220. Return in
      // the rate box is what applies it.
      pad.num.setText("250");
      pad.rate.setText(rate);
      pad.rate.SetFocus();
      pad.rate.pressKey(ui::vk::Return);
      EXPECT_EQ(pad.num.Text(), text) << rate;
    }
    pad.cancelAction.Execute();
  });
  // Without the discount right the keys do nothing.
  pad.allowDiscount = false;
  pad.num.setText("100");
  pad.discountKey("五折")->Click();
  EXPECT_EQ(pad.num.Text(), "100");
}

TEST_F(NumberPads, WithoutTheNumberADiscountKeyAnswersItsPercentage) {
  TNumPadPForm pad(nullptr);
  // With the number panel hidden there is nothing to discount. The key then writes its own
  // percentage, 75, as the answer and closes the pad, so a caller must read the result as a rate
  // and not as an amount.
  pad.Panel1.Visible = false;
  EXPECT_EQ(showAndDrive(pad, [&] { pad.discountKey("七五折")->Click(); }), ui::mrOk);
  EXPECT_EQ(pad.num.Text(), "75");
  EXPECT_EQ(pad.Height, 300);
}

// ---- closing ---------------------------------------------------------------------

TEST_F(NumberPads, DoneAsksForAPaymentMethodAndEnoughMoney) {
  {
    TNumPadPForm pad(nullptr);
    pad.grid.Cells[0][0] = "現金";
    // Row 0 names a payment method and row 1 is empty, so selecting row 1 means that no method is
    // chosen.
    pad.grid.setRow(1);  // an empty cell
    EXPECT_EQ(showAndDrive(pad, [&] {
                expectBox("必須選擇付款方式");
                pad.YesButton.click();
                EXPECT_EQ(pad.ModalResult, ui::mrNone);
                // Return in the number box closes the pad with the same empty cell selected; no
                // further box is expected for it.
                pad.num.SetFocus();
                pad.num.pressKey(ui::vk::Return);
              }),
              ui::mrOk);
  }
  {
    TNumPadPForm pad(nullptr);
    pad.grid.Visible = false;
    pad.couponPanel.Visible = true;
    pad.amountDue = 300;
    pad.couponUse.setText("100");
    // The coupon counts towards the amount due: 100 + 150 is 250, short of 300, and the pad stays
    // open. With 200 typed the sum is exactly 300, which is accepted.
    pad.num.setText("150");
    EXPECT_EQ(showAndDrive(pad, [&] {
                expectBox("收取必須大過300.00");
                pad.saveAction.Execute();
                EXPECT_EQ(pad.ModalResult, ui::mrNone);
                pad.num.setText("200");
                pad.saveAction.Execute();
              }),
              ui::mrOk);
  }
}

TEST_F(NumberPads, StoredValueTakenOnANestedPadLeavesTheRestToReceive) {
  TNumPadPForm pad(nullptr);
  pad.grid.Visible = false;
  pad.couponPanel.Visible = true;
  pad.amountDue = 1250;
  pad.num.setText("1250");
  showAndDrive(pad, [&] {
    // Queued only once the outer pad is running. Both pads have the same class name, so the order
    // of the expectations decides which pad gets which answer.
    responder().expectForm("TNumPadPForm").answer([this](ui::TForm& f) {
      auto& stored = dynamic_cast<TNumPadPForm&>(f);
      EXPECT_FALSE(stored.dPanel.Visible);
      EXPECT_EQ(stored.num.Text(), "");
      press(stored, {"2", "5", "0"});
      stored.saveAction.Execute();
    });
    EXPECT_TRUE(pad.Label21.click());
    pad.cancelAction.Execute();
  });
  // The 250 taken on the nested pad goes into the coupon box, and the number drops from 1250 to
  // the remaining 1,000.00.
  EXPECT_EQ(pad.couponUse.Text(), "250");
  EXPECT_EQ(pad.num.Text(), "1,000.00");
}

// ---- what the terminal keeps ---------------------------------------------------

TEST_F(NumberPads, CustomKeysAndChoicesCarryToTheNextPad) {
  storeReceiptSetting(1, true);
  {
    TNumPadPForm pad(nullptr);
    // The box is hidden, yet its stored value has to survive when the pad writes the setting back;
    // this is checked below.
    EXPECT_FALSE(pad.printOne.Visible);
    // Button25 renamed and re-priced; the other keys' questions cancelled.
    expectQuestion("請輸入自訂名稱:", "會員價");
    expectQuestion("請輸入自訂折扣 (85代表85折):", "88");
    // Cancelling the name does not skip the percentage: both questions come for each of the other
    // three keys.
    for (int i = 0; i < 3; ++i) {
      expectQuestion("請輸入自訂名稱:", "");
      expectQuestion("請輸入自訂折扣 (85代表85折):", "");
    }
    pad.ImportButton.Click();
    pad.noReceiptPrint.setChecked(true);
    pad.decLen.setItemIndex(2);
  }
  {
    // Read after the pad is gone. Four rows are stored, one per custom key, including those whose
    // questions were cancelled; a row is found by the button's component name and not by its
    // caption.
    dbCursor<DiscountSetting> rows;
    ASSERT_EQ(rows.selectAll(), 4u);
    EXPECT_STREQ(rows.current()->name, "Button25");
    dbCursor<ReceiptSetting> setting;
    ASSERT_EQ(setting.selectAll(), 1u);
    EXPECT_TRUE(setting.current()->printOne) << "written back as it was";
    EXPECT_TRUE(setting.current()->noReceiptPrint);
    EXPECT_EQ(setting.current()->decLen, 2);
    localDatabase().commit();
  }
  TNumPadPForm payment(nullptr);
  EXPECT_EQ(payment.Button25.Caption, "會員價");
  EXPECT_EQ(payment.Button25.Tag, 88);
  // A key whose questions were cancelled keeps its built-in caption.
  EXPECT_EQ(payment.Button26.Caption, "自訂二");
  EXPECT_TRUE(payment.noReceiptPrint.Checked());
  EXPECT_EQ(payment.decLen.ItemIndex(), 2);
  // The night-market pad reads the same rows, so a key changed on one kind of pad changes on the
  // other.
  TNumPadSForm night(nullptr);
  EXPECT_EQ(night.Button25.Caption, "會員價");
  EXPECT_EQ(night.Button25.Tag, 88);
}

TEST_F(NumberPads, APercentageTheTableCannotHoldIsRefused) {
  TNumPadPForm pad(nullptr);
  // A value unlike the rejected one, so that the last check can tell that the key was left
  // unchanged.
  pad.Button25.Tag = 90;
  expectQuestion("請輸入自訂名稱:", "");
  // 70000 is written as a proper number but is too large, and is refused with the message for an
  // invalid integer. That ends the whole round of questions, which is why none is queued for the
  // other keys.
  expectQuestion("請輸入自訂折扣 (85代表85折):", "70000");
  responder().expectMessage("'70000' 不是有效的整數.").answer(ui::mrOk);
  pad.ImportButton.Click();  // the later keys are not asked
  EXPECT_EQ(pad.Button25.Tag, 90);
}

// ---- the night-market pad and the code pad -------------------------------------

TEST_F(NumberPads, TheNightMarketPadDiscountsTheAmountItOpenedWith) {
  TNumPadSForm pad(nullptr);
  // Set before the pad is shown, because the amount to discount is taken at opening. Typing 999
  // later does not alter it: 80% of 200 gives 160.
  pad.num.setText("200");
  EXPECT_EQ(showAndDrive(pad, [&] {
              pad.num.setText("999");
              pad.discountKey("八折")->Click();
              EXPECT_EQ(pad.num.Text(), "160");
              pad.clearAction.Execute();
              EXPECT_EQ(pad.num.Text(), "0");
              pad.cancelAction.Execute();
            }),
            ui::mrCancel);
  TNumPadSForm small(nullptr);
  // Without the discount panel the pad opens at a height of 350 and hides its grid as well.
  small.dPanel.Visible = false;
  showAndDrive(small, [&] { small.cancelAction.Execute(); });
  EXPECT_EQ(small.Height, 350);
  EXPECT_FALSE(small.grid.Visible);
}

TEST_F(NumberPads, TheCodePadAppendsAndAnswersOnlyWithAText) {
  TNumPadTForm pad(nullptr);
  pad.num.setText("");
  EXPECT_EQ(showAndDrive(pad, [&] {
              press(pad, {"4", "7", "1", "1"});
              pad.saveAction.Execute();
            }),
            ui::mrOk);
  EXPECT_EQ(pad.num.Text(), "4711");

  TNumPadTForm empty(nullptr);
  empty.num.setText("");
  EXPECT_EQ(showAndDrive(empty, [&] {
              // The save action does nothing on an empty text, but Return in the box still closes
              // with mrOk. A caller must therefore be ready for an empty code even after mrOk.
              empty.saveAction.Execute();
              EXPECT_EQ(empty.ModalResult, ui::mrNone);
              empty.num.pressKey('\r');
            }),
            ui::mrOk);
  EXPECT_EQ(empty.num.Text(), "");

  TNumPadTForm cleared(nullptr);
  cleared.num.setText("AB");
  cleared.clearAction.Execute();
  EXPECT_EQ(cleared.num.Text(), "0");
  // Codes are texts: keys only append, so the 0 left by clearing stays in front and "05TG"
  // results, where the payment pad would have replaced the 0.
  press(cleared, {"5", "T", "G"});
  EXPECT_EQ(cleared.num.Text(), "05TG");
}

}  // namespace
