// The access-code dialog, the label-sheet start cell and the wide-text
// input, headless: keys, clicks and typing as a person does them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/dialogs/access_code_form.h"
#include "client/dialogs/barcode_start_form.h"
#include "client/dialogs/tests/program_folder_test.h"
#include "client/dialogs/wide_input_form.h"
#include "common/desktop.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using DialogsTest = ui::testing::HeadlessTest;

TEST_F(DialogsTest, TheAccessCodeDialogAnswersWhatWasTyped) {
  TLoginForm dialog(nullptr);
  dialog.Label2.Caption = "請輸入指令:";
  responder().expectForm("TLoginForm").answer([&](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("請輸入指令:"), std::string::npos);
    EXPECT_FALSE(dialog.savePassword.Visible);
    EXPECT_EQ(f.ActiveControl, &dialog.password);
    dialog.password.pressKey(ui::vk::Return);
  });
  EXPECT_EQ(dialog.ShowModal(), ui::mrOk);
  EXPECT_EQ(dialog.password.Text(), "");

  // Typed, masked, remembered on the caller's offer.
  TLoginForm code(nullptr);
  code.savePassword.Visible = true;
  responder().expectForm("TLoginForm").answer([&](ui::TForm&) {
    code.password.type("AB12");
    EXPECT_EQ(code.password.PasswordChar, '*');
    code.savePassword.click();
    code.login.click();
  });
  EXPECT_EQ(code.ShowModal(), ui::mrOk);
  EXPECT_EQ(code.password.Text(), "AB12");
  EXPECT_TRUE(code.savePassword.Checked());
  // What was typed appears in no transcript.
  for (const auto& r : responder().transcript()) EXPECT_EQ(r.text.find("AB12"), std::string::npos);

  TLoginForm left(nullptr);
  responder().expectForm("TLoginForm").answer([&](ui::TForm&) {
    left.password.type("99");
    left.password.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(left.ShowModal(), ui::mrCancel);
}

class StartCell : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    documentOpener() = [this](const std::string& path) { opened.push_back(path); };
  }
  void TearDown() override {
    documentOpener() = nullptr;
    ProgramFolderTest::TearDown();
  }
  // A sheet of 4 labels a row and 3 rows, sized as the label printing does.
  static void sheet(TBarcodeStartForm& f) {
    f.grid.setColCount(4);
    f.grid.setRowCount(3);
    f.grid.ColWidths.assign(4, (f.grid.Width - 20) / 4);
    f.grid.setDefaultRowHeight((f.grid.Height - 20) / 3);
  }
  std::vector<std::string> opened;
};

TEST_F(StartCell, IsTheLabelClickedOrTheFirst) {
  TBarcodeStartForm clicked(nullptr);
  sheet(clicked);
  responder().expectForm("TBarcodeStartForm").answer([&](ui::TForm&) { clicked.grid.clickCell(2, 1); });
  EXPECT_EQ(clicked.ShowModal(), ui::mrOk);
  EXPECT_EQ(clicked.startCol, 2);
  EXPECT_EQ(clicked.startRow, 1);

  TBarcodeStartForm first(nullptr);
  sheet(first);
  responder().expectForm("TBarcodeStartForm").answer([&](ui::TForm& f) {
    f.pressKey(ui::vk::F1);  // no help folder here: nothing opens
    f.pressKey(ui::vk::F10);
  });
  EXPECT_EQ(first.ShowModal(), ui::mrOk);
  EXPECT_EQ(first.startCol, 0);
  EXPECT_EQ(first.startRow, 0);
  EXPECT_TRUE(opened.empty());

  TBarcodeStartForm cancelled(nullptr);
  sheet(cancelled);
  responder().expectForm("TBarcodeStartForm").answer([&](ui::TForm& f) { f.pressKey(ui::vk::Escape); });
  EXPECT_EQ(cancelled.ShowModal(), ui::mrCancel);
}

TEST_F(StartCell, HelpOpensThePageOfTheCurrentFolder) {
  std::filesystem::create_directory(dir.file("client_help"));
  std::ofstream(dir.file("client_help/setting.htm")) << "<html></html>";
  TBarcodeStartForm f(nullptr);
  sheet(f);
  responder().expectForm("TBarcodeStartForm").answer([&](ui::TForm& form) {
    form.pressKey(ui::vk::F1);
    form.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(f.ShowModal(), ui::mrCancel);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir.file("client_help/setting.htm"));
}

TEST_F(DialogsTest, WideTextComesBackAsTyped) {
  // Blanks only: neither F4 nor Enter answers; Esc cancels.
  TInputUForm blanks(nullptr);
  blanks.inputText.setText(u"   ");
  responder().expectForm("TInputUForm").answer([&](ui::TForm& f) {
    f.pressKey(ui::vk::F4);
    blanks.inputText.pressKey(ui::vk::Return);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(blanks.ShowModal(), ui::mrCancel);

  // allowEmpty lets F4 answer an empty text; Enter still does not.
  TInputUForm empty(nullptr);
  empty.allowEmpty = true;
  responder().expectForm("TInputUForm").answer([&](ui::TForm& f) {
    empty.inputText.pressKey(ui::vk::Return);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(empty.ShowModal(), ui::mrOk);
  EXPECT_EQ(empty.inputText.Text(), u"");

  // Characters Big5 cannot hold (e acute) come back untrimmed and unchanged.
  const std::u16string typed = u"  珈琲 caf\u00e9  ";
  TInputUForm name(nullptr);
  responder().expectForm("TInputUForm").answer([&](ui::TForm&) {
    name.inputText.typeWide(typed);
    name.inputText.typeWide(u"\r");
  });
  EXPECT_EQ(name.ShowModal(), ui::mrOk);
  EXPECT_EQ(name.inputText.Text(), typed);
}

TEST_F(DialogsTest, TheWideEditEditsByCharacter) {
  // The caller's text is selected at show, so typing replaces it; the
  // caret and deletes never split a character outside the basic plane.
  TInputUForm f(nullptr);
  f.inputText.setText(u"舊名");
  responder().expectForm("TInputUForm").answer([&](ui::TForm& form) {
    f.inputText.typeWide(u"a\U0002000Bb");  // a surrogate pair between a and b
    f.inputText.pressKey(ui::vk::Left);
    f.inputText.pressKey(ui::vk::Back);
    EXPECT_EQ(f.inputText.Text(), u"ab");
    f.inputText.typeWide(u"漢字");  // Big5 as well, through the keyboard's path
    f.inputText.type("\xa6\x72");   // 字 typed as Big5 bytes
    form.pressKey(ui::vk::F4);
  });
  EXPECT_EQ(f.ShowModal(), ui::mrOk);
  EXPECT_EQ(f.inputText.Text(), u"a漢字字b");
}

}  // namespace
