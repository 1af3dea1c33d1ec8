// The shop's switches, headless: the SMS account guard, the boxes that
// exclude each other, numbers and times, and the outside message services
// against an HTTP stand-in on 127.0.0.1.
#include <gtest/gtest.h>

#include "client/setup/system_option_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "common/amount_format.h"
#include "schema/system_option.h"
#include "testing/http_stand_in.h"
#include "ui/testing/ui_test.h"

namespace {

class SystemOptions : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    clientSettings() = ClientSettings();
  }
  void TearDown() override {
    registerBackOfficeForm(BackOfficeForm::systemOption, {});
    clientSettings() = ClientSettings();
    HeadlessTest::TearDown();
  }
};

// The server sends the account as empty texts, so a till loads empty boxes:
// whatever is typed into either box changes the account and asks for the
// service password, whose answer (in capitals) goes to the server with the
// record.
TEST_F(SystemOptions, ChangingTheSmsAccountAsksForTheServicePassword) {
  struct Case {
    const char* loadedId;
    const char* loadedPassword;
    const char* id;
    const char* password;
    bool asked;
    const char* answer;  // nullptr: cancelled
    bool saved;
  } cases[] = {{"abc", "old", "abc", "new", true, "lunarfox", true}, {"abc", "old", "abc", "new", true, "wrong", false},
               {"abc", "old", "abc", "new", true, nullptr, false},   {"abc", "old", "", "", false, nullptr, true},
               {"abc", "old", "abc", "old", false, nullptr, true},
               // as a till loads it
               {"", "", "", "new", true, "LunarFox", true},         {"", "", "", "new", true, "wrong", false},
               {"", "", "acct", "", true, "lunarfox", true},        {"", "", "", "", false, nullptr, true}};
  for (const Case& c : cases) {
    SystemOption r;
    r.id = c.loadedId;
    r.password = c.loadedPassword;
    TSystemOptionForm f(nullptr);
    f.recordToForm(r);
    f.Show();
    f.id.setText(c.id);
    f.password.setText(c.password);
    if (c.asked) {
      auto& e = responder().expect(ui::headless::ModalKind::Input, "更改SMS設定必須輸入密碼:");
      if (c.answer) e.answerText(c.answer);
      else e.answer(ui::mrCancel);
      if (!c.saved) responder().expectMessage("密碼錯誤.");
    }
    f.saveAction.Execute();
    EXPECT_EQ(f.ModalResult, c.saved ? ui::mrOk : ui::mrNone) << c.id << c.password << (c.answer ? c.answer : "");
    EXPECT_EQ(f.servicePassword, c.asked && c.saved ? "LUNARFOX" : "") << c.id << c.password;
  }
}

TEST_F(SystemOptions, ExcludingPairsNumbersAndTimes) {
  SystemOption r;
  r.roundTotal = true;
  r.eoCount = 77;
  r.eoDate = dbDateTime::fromDate(2026, 1, 2, 3, 4, 5);
  r.resetDate = dbDateTime::fromDate(2026, 12, 1);
  r.startTime = dbDateTime::fromDate(2026, 5, 6, 8, 15);
  TSystemOptionForm f(nullptr);
  f.recordToForm(r);
  f.Show();
  EXPECT_EQ(f.startTime.Text(), "08:15");
  f.PageControl1.setActivePageIndex(2);  // "銷售"
  f.box("roundAll")->click();
  EXPECT_TRUE(f.box("roundAll")->Checked());
  EXPECT_FALSE(f.box("roundTotal")->Checked());
  f.useSOS.click();
  f.useSOL.click();
  EXPECT_FALSE(f.useSOS.Checked());
  EXPECT_TRUE(f.useSOL.Checked());

  f.startTime.setText("9:30");  // no colon third: the stored time stays
  f.endTime.setText("22:45");
  SystemOption out = r;
  f.formToRecord(out);
  EXPECT_TRUE(out.roundAll);
  EXPECT_FALSE(out.roundTotal);
  EXPECT_EQ(out.eoCount, 77);
  EXPECT_EQ(out.eoDate.getStamp(), r.eoDate.getStamp());
  EXPECT_EQ(out.resetDate.getStamp(), r.resetDate.getStamp());
  EXPECT_EQ(out.startTime.getStamp(), r.startTime.getStamp());
  EXPECT_EQ(out.endTime.hour(), 22);
  EXPECT_EQ(out.endTime.minute(), 45);

  struct Bad {
    ui::TEdit TSystemOptionForm::*edit;
    const char* text;
    const char* message;
  } bad[] = {{&TSystemOptionForm::startTime, "ab:cd", "'ab' 不是有效的整數."},
             {&TSystemOptionForm::resetDay, "300", "'300' 不是有效的整數."},
             {&TSystemOptionForm::ratio, "-129", "'-129' 不是有效的整數."},
             {&TSystemOptionForm::takeawayCount, "x", "'x' 不是有效的整數."}};
  for (const Bad& b : bad) {
    const std::string kept = (f.*b.edit).Text();
    (f.*b.edit).setText(b.text);
    SystemOption untouched = out;
    try {
      f.formToRecord(untouched);
      ADD_FAILURE() << b.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
    EXPECT_EQ(untouched.resetDay, out.resetDay);
    (f.*b.edit).setText(kept);
  }
}

TEST_F(SystemOptions, TheSmsTestPostsItsFieldsInOrderWithBasicAuth) {
  testing_support::HttpStandIn service("0");
  clientSettings().smsServiceUrl = service.endpoint() + "/sms";
  SystemOption r;
  r.id = "abc";
  r.password = "p&w";
  TSystemOptionForm f(nullptr);
  f.recordToForm(r);
  f.Show();
  f.PageControl1.setActivePageIndex(5);  // "SMS"
  responder().expect(ui::headless::ModalKind::Input, "請輸入接收SMS手提電話號碼:").answerText("91234567");
  f.smsButton.click();
  ASSERT_EQ(service.requests().size(), 1u);
  const auto req = service.requests()[0];
  EXPECT_EQ(req.line, "POST /sms?page=insertSMS HTTP/1.1");
  EXPECT_EQ(req.body, "mobile=91234567&id=abc&password=p%26w&title=TEST%20Title&body=TESTING%20Body");
  EXPECT_EQ(req.header("Authorization"), "Basic b3N0aXhhcGk6bW9rODA0OTIzODQ=");  // ostixapi
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");

  service.setReply("ERR");
  responder().expect(ui::headless::ModalKind::Input, "請輸入接收SMS手提電話號碼:").answerText("91234567");
  responder().expectMessage("無法SEND SMS");
  f.smsButton.click();
  // No account: nothing is sent.
  f.id.setText("");
  responder().expect(ui::headless::ModalKind::Input, "請輸入接收SMS手提電話號碼:").answerText("91234567");
  f.smsButton.click();
  EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(SystemOptions, APushTextWithSeparatorsArrivesAsOneMessage) {
  testing_support::HttpStandIn relay("ok");
  clientSettings().pushRelayUrl = relay.endpoint();
  TSystemOptionForm f(nullptr);
  f.sendPushMessage("91234567", "A&B=C");
  ASSERT_EQ(relay.requests().size(), 1u);
  const auto req = relay.requests()[0];
  EXPECT_EQ(req.line, "POST /gcm_send HTTP/1.1");
  EXPECT_EQ(req.body, "appID=com.ostix.shopping&userID=91234567&token=QwhtpoZrlemvBnsxuroy71kcjaxb9urwtzq518Pmnbv46"
                      "&message=A%26B%3DC");
}

TEST_F(SystemOptions, UseCustomerIdHoldsInTheMenusCopyOnly) {
  registerSystemOptionForm();
  SystemOption shown;
  BackOfficeOpening o = openingOf(BackOfficeForm::systemOption, nullptr, nullptr);
  o.systemOption = &shown;
  responder().expectForm("系統選項設定").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TSystemOptionForm&>(form);
    EXPECT_FALSE(f.box("useCustomerId")->Checked());
    f.PageControl1.setActivePageIndex(2);
    f.box("useCustomerId")->click();
    f.PageControl1.setActivePageIndex(6);
    f.name.setText("總店");
    f.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrOk);
  EXPECT_TRUE(shown.useCustomerId);
  EXPECT_EQ(std::string(shown.name), "總店");
  // A new start reads the record afresh: the switch is off.
  EXPECT_FALSE(SystemOption().useCustomerId);
}

TEST_F(SystemOptions, ThePictureGoesBackOnlyWhenTheDialogChangedIt) {
  registerSystemOptionForm();
  SystemOption shown;
  BackOfficeOpening o = openingOf(BackOfficeForm::systemOption, nullptr, nullptr);
  o.systemOption = &shown;
  o.picture = "not a picture";  // shown as none, sent back only when changed
  responder().expectForm("系統選項設定").answer([](ui::TForm& form) { form.pressKey(ui::vk::F4); });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrOk);
  EXPECT_FALSE(o.pictureChanged);
  EXPECT_EQ(o.picture, "not a picture");

  responder().expectForm("系統選項設定").answer([this](ui::TForm& form) {
    auto& f = dynamic_cast<TSystemOptionForm&>(form);
    f.PageControl1.setActivePageIndex(6);
    responder().expectForm("圖案文件資料").answer(ui::mrCancel);
    f.pictureClick(&f.picture);
    EXPECT_FALSE(f.pictureChanged);
    responder().expectForm("圖案文件資料").answer(ui::mrOk);
    f.pictureClick(&f.picture);
    f.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrOk);
  EXPECT_TRUE(o.pictureChanged);
  EXPECT_EQ(o.picture, "");  // none: sent as a length of 0
}

}  // namespace
