/*
 * Runs modal forms, message boxes and dialogs with no person present. A test first queues what it
 * expects on responder(), with an answer or a script; the code under test then opens the modal,
 * which takes the next expectation and returns at once with the result. Each answered modal is
 * added to a transcript that the tests read afterwards. A modal that was not expected, or a form
 * left open, reports through onFailure and throws UnexpectedModal. The last test covers ordinary
 * exceptions thrown by event handlers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/big5.h"
#include "ui/testing/ui_test.h"
#include "ui/tests/sample_form.h"

namespace {

using namespace ui;
using sample::TNestedForm;
using sample::TSampleForm;
using Log = std::vector<std::string>;

class ModalTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    form = std::make_unique<TSampleForm>(nullptr);
    form->Show();
  }
  // The form goes before the base class tears down the headless environment it was made in.
  void TearDown() override {
    form.reset();
    HeadlessTest::TearDown();
  }
  std::unique_ptr<TSampleForm> form;
};

TEST_F(ModalTest, NestedFormReturnsTheAnsweredResult) {
  for (int result : {1, 2, 6, 7, 9}) {
    SCOPED_TRACE(result);
    // The expectation has to be queued before the key is pressed, because F5 opens the form and
    // does not return until it has been answered.
    responder().expectForm("TNestedForm").answer(result);
    form->log.clear();
    form->pressKey(vk::F5);
    EXPECT_EQ(form->lastModalResult, result);
    // The log entry holds the result and then the input text, which is empty as nothing was typed.
    EXPECT_EQ(form->log, Log{"nested:" + std::to_string(result) + ":"});
  }
  // The transcript grows over the whole test; clearing the form's log in the loop does not touch
  // it.
  EXPECT_EQ(responder().transcript().size(), 5u);
  EXPECT_EQ(responder().transcript()[0].caption, "輸入字串");
  EXPECT_EQ(responder().transcript()[0].text, "請輸入字串:");
}

TEST_F(ModalTest, ScriptDrivesTheNestedForm) {
  // By caption this time; the script types and presses the form's keys.
  responder().expectForm("輸入字串").answer([](TForm& f) {
    auto& nested = dynamic_cast<TNestedForm&>(f);
    EXPECT_TRUE(nested.Visible);
    EXPECT_TRUE(nested.Focused() || nested.inputText.Focused());
    nested.inputText.type("12");
    nested.pressKey(vk::F4);
  });
  // Expectations are used in the order they were queued, one for each click below: F4 gives 1 with
  // the typed text, F9 gives 9 and the cancel button gives 2.
  responder().expectForm("TNestedForm").answer([](TForm& f) { f.pressKey(vk::F9); });
  responder().expectForm("TNestedForm").answer([](TForm& f) {
    EXPECT_TRUE(dynamic_cast<TNestedForm&>(f).cancelButton.click());
  });
  form->openButton.click();
  form->openButton.click();
  form->openButton.click();
  EXPECT_EQ(form->log, (Log{"nested:1:12", "nested:9:", "nested:2:"}));
}

TEST_F(ModalTest, UnexpectedModalsFailWithTheirCaptionAndText) {
  std::vector<std::string> failures;
  // With this hook the reports are collected for checking; the modal call still throws.
  responder().onFailure = [&](const std::string& what) { failures.push_back(what); };

  EXPECT_THROW(MessageDlg("找不到員工編號.", MsgType::mtWarning, MsgButtons::mbOK), headless::UnexpectedModal);
  ASSERT_EQ(failures.size(), 1u);
  // Reports are in UTF-8 while the program's strings are Big5, so the text is converted before the
  // search.
  EXPECT_NE(failures[0].find(platform::big5ToUtf8("找不到員工編號.")), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("Warning"), std::string::npos) << failures[0];

  // Another kind than the one expected next fails too, naming both.
  responder().expectMessage("已儲存.");
  // UnexpectedModal passes out through the key press. It is not turned into a message box as a
  // handler's runtime_error is in the last test, or the failure would be hidden behind a further
  // modal.
  EXPECT_THROW(form->pressKey(vk::F5), headless::UnexpectedModal);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[1].find("TNestedForm"), std::string::npos) << failures[1];
  EXPECT_NE(failures[1].find(platform::big5ToUtf8("已儲存.")), std::string::npos) << failures[1];
  EXPECT_FALSE(form->Modal());

  // A script that leaves its form open fails as well.
  responder().clear();
  responder().expectForm("TNestedForm").answer([](TForm&) {});
  EXPECT_THROW(form->pressKey(vk::F5), headless::UnexpectedModal);
  EXPECT_EQ(failures.size(), 3u);
}

TEST_F(ModalTest, TranscriptKeepsEveryMessage) {
  responder().expectMessage("已儲存.");
  responder().expectMessage("刪除嗎?").answer(mrYes);
  // For an input box the prompt is matched, and the answer text replaces the caller's value: 1
  // becomes 12.
  responder().expect(headless::ModalKind::Input, "數量:").answerText("12");
  responder().expect(headless::ModalKind::SaveFile).answerText("/tmp/out");

  ShowMessage("已儲存.");
  EXPECT_EQ(MessageDlg("刪除嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo), mrYes);
  std::string value = "1";
  EXPECT_TRUE(InputQuery("輸入", "數量:", value));
  EXPECT_EQ(value, "12");
  TSaveDialog save(nullptr, "SaveDialog1");
  save.DefaultExt = ".xls";
  EXPECT_TRUE(save.Execute());
  // The answer had no extension, so the dialog added DefaultExt.
  EXPECT_EQ(save.FileName, "/tmp/out.xls");

  // Only message boxes are listed here; the input box and the save dialog appear in the transcript
  // alone, which holds all four in order.
  EXPECT_EQ(responder().messages(), (Log{"已儲存.", "刪除嗎?"}));
  const auto& t = responder().transcript();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1].result, mrYes);
  EXPECT_EQ(t[2].kind, headless::ModalKind::Input);
  EXPECT_EQ(t[2].value, "12");
}

TEST_F(ModalTest, ResultSetWhileShowingDoesNotCloseAndCloseQueryCanRefuse) {
  TNestedForm nested(form.get());
  // A result set this early must not end the modal loop. If it did, ShowModal would return mrOk
  // and not the mrCancel checked at the end.
  nested.OnShow = [&](TObject*) { nested.ModalResult = mrOk; };
  int queries = 0;
  // The first query counts to 1 and refuses, since 1 > 1 is false; the second counts to 2 and
  // agrees.
  nested.OnCloseQuery = [&](TObject*, bool& can) { can = ++queries > 1; };
  responder().expectForm("TNestedForm").answer([](TForm& f) { f.pressKey(vk::Escape); });
  // The first close is refused, so the form would stay open: a failure.
  std::vector<std::string> failures;
  responder().onFailure = [&](const std::string& what) { failures.push_back(what); };
  EXPECT_THROW(nested.ShowModal(), headless::UnexpectedModal);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(failures.size(), 1u);
  // ShowModal hides the form even when it leaves by an exception, so the same form can be shown
  // again below.
  EXPECT_FALSE(nested.Visible);

  // Once the query agrees, the result set in OnShow was not taken: Esc's is.
  responder().onFailure = nullptr;
  responder().expectForm("TNestedForm").answer([](TForm& f) { f.pressKey(vk::Escape); });
  EXPECT_EQ(nested.ShowModal(), mrCancel);
}

// What a handler throws out of a person's gesture ends at the gesture: the
// system's message box shows its text, the program goes on, and the cleanups
// (the client's dropping of a half-built request) run first.
TEST_F(ModalTest, AHandlerThatThrowsShowsItsTextAndTheFormGoesOn) {
  int cleanups = 0;
  // The registered cleanup outlives this test, so it reaches the local count through a static
  // pointer that is null outside the test.
  static int* counter = nullptr;
  counter = &cleanups;
  // A static initialiser runs once in the process, so repeating the test does not register a
  // second cleanup and count each exception twice.
  static const bool once = [] {
    Application().addExceptionCleanup([] {
      if (counter) ++*counter;
    });
    return true;
  }();
  (void)once;
  // The returned lambda takes any arguments, so one helper fits events with different signatures.
  auto fail = [](const char* text) { return [text](auto&&...) { throw std::runtime_error(text); }; };
  form->saveButton.OnClick = fail("按鈕失敗");
  form->barcode.OnKeyPress = [](TObject*, char& key) {
    // The handler sees the key before the edit takes it, so a throw keeps that character out: 1x2
    // leaves 12.
    if (key == 'x') throw std::runtime_error("按鍵失敗");
  };
  form->payment.OnChange = fail("選項失敗");
  form->grid.OnSelectCell = [](TObject*, int, int, bool&) { throw std::runtime_error("格子失敗"); };
  form->pollTimer.OnTimer = fail("計時失敗");

  struct Case {
    const char* message;
    std::function<void()> gesture;
  } cases[] = {
      {"按鈕失敗", [&] { EXPECT_TRUE(form->saveButton.click()); }},
      {"按鍵失敗", [&] { form->barcode.type("1x2"); }},
      {"選項失敗", [&] { form->payment.select(1); }},
      {"格子失敗", [&] { form->grid.clickCell(1, 2); }},
      {"計時失敗",
       [&] {
         form->pollTimer.setInterval(100);
         form->pollTimer.setEnabled(true);
         // 150 ms holds one interval of 100, so the timer fires once. A second firing would open a
         // message box that nothing expects.
         advanceClock(150);
         Application().ProcessMessages();
         form->pollTimer.setEnabled(false);
       }},
  };
  int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    responder().expectMessage(c.message);
    c.gesture();
    EXPECT_TRUE(responder().pending().empty());
    // The transcript is never cleared between cases, so it must grow by exactly one message for
    // each gesture. The assertion also guards the back() call below.
    ASSERT_EQ(responder().transcript().size(), static_cast<std::size_t>(++shown));
    EXPECT_EQ(responder().transcript().back().text, c.message);
    // The cleanup ran once for each exception so far.
    EXPECT_EQ(cleanups, shown);
  }
  // The characters after the failing one still came.
  EXPECT_EQ(form->barcode.Text(), "12");
  // The form goes on: the next gesture runs its handler.
  form->saveButton.OnClick = [&](TObject*) { form->log.push_back("saved"); };
  form->saveButton.click();
  EXPECT_EQ(form->log.back(), "saved");
  // The count is about to go out of scope, and the cleanup stays registered.
  counter = nullptr;
}

}  // namespace
