/*
 * Drives the shared dialogs without a screen and checks their answers, keys, layout and language
 * files. A modal call blocks until its form closes, so each test first queues a handler with the
 * responder; the handler runs on the live form, checks it and presses the key that ends it. What
 * was shown is read afterwards from the responder's transcript. The forms read or write their
 * language file while being built, so a test prepares that file before it constructs the form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/dialogs.h"
#include "testing/temp_dir.h"
#include "ui/grids.h"
#include "ui/ini_file.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;

// Binary mode keeps the "\r\n" line ends visible to the comparison. A file that cannot be opened
// reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Dialog tests run in a folder of their own, so the language files the
// translatable dialogs write land there.
class DialogTest : public ui::testing::HeadlessTest {
 protected:
  // The folder is set for the whole TLForm class, not for one form, so it must be in place before
  // a test builds its first form.
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());
  }
  // The setting is taken back while the temporary folder still exists; the folder itself goes
  // later, with the fixture.
  void TearDown() override {
    TLForm::setWorkingFolder("");
    HeadlessTest::TearDown();
  }
  std::string langFile(const std::string& form) const { return dir.path() + "/lang/" + form + ".ini"; }
  testing_support::TempDir dir;
};

// ---- yes/no and message box -------------------------------------------------------------

TEST_F(DialogTest, YesNoFormWritesItsLanguageFileOnFirstBuild) {
  // The constructor is expected to create the folder as well as the file, so neither may exist
  // yet.
  ASSERT_FALSE(std::filesystem::exists(dir.path() + "/lang"));
  TYesNoForm form(nullptr);
  std::string text = readFile(langFile("YesNoForm"));
  // rfind with position 0 asks whether the text starts with this prefix, which pins the section
  // line, the first key and the line ends.
  EXPECT_EQ(text.rfind("[YesNoForm]\r\nCaption=信息\r\n", 0), 0u) << text;
  TIniFile ini(langFile("YesNoForm"));
  EXPECT_EQ(ini.ReadSection("YesNoForm"),
            (TStrings{"Caption", "msg", "msg_Size", "NoButton", "NoButton_Size", "YesButton", "YesButton_Size"}));
  EXPECT_EQ(ini.ReadString("YesNoForm", "msg", ""), "離開系統?");
  EXPECT_EQ(ini.ReadString("YesNoForm", "msg_Size", ""), "24");  // the 32-pixel font in points
  EXPECT_EQ(ini.ReadString("YesNoForm", "YesButton", ""), "是 F4 (&Y)");
  // The form shows what it was designed with.
  EXPECT_EQ(form.Caption, "信息");
  // A negative height measures the characters themselves; at 96 pixels per inch 32 pixels are 32 *
  // 72 / 96 = 24 points, the size in the file.
  EXPECT_EQ(form.msg.Font.Height, -32);
}

TEST_F(DialogTest, LanguageFileReplacesTextsAndSizes) {
  std::filesystem::create_directory(dir.path() + "/lang");
  {
    // The block ends the ini object's life before the form opens the same file.
    TIniFile ini(langFile("YesNoForm"));
    ini.WriteString("YesNoForm", "Caption", "Message");
    ini.WriteString("YesNoForm", "msg", "Quit?");
    ini.WriteString("YesNoForm", "msg_Size", "abc");  // no whole number: the designed font stays
    ini.WriteString("YesNoForm", "NoButton", "");      // an empty value blanks the text
    ini.WriteString("YesNoForm", "NoButton_Size", "12");
    ini.WriteString("YesNoForm", "YesButton_Size", "0");  // hides the button
  }
  TYesNoForm form(nullptr);
  EXPECT_EQ(form.Caption, "Message");
  EXPECT_EQ(form.msg.Caption, "Quit?");
  EXPECT_EQ(form.msg.Font.Height, -32);
  EXPECT_EQ(form.NoButton.Caption, "");
  EXPECT_EQ(form.NoButton.Font.Size(), 12);
  EXPECT_FALSE(form.YesButton.Visible);
  EXPECT_EQ(form.YesButton.Caption, "是 F4 (&Y)");  // a missing key keeps the designed text
  // An existing file is not rewritten.
  EXPECT_EQ(TIniFile(langFile("YesNoForm")).ReadString("YesNoForm", "YesButton", "none"), "none");
}

// F4, Y, N and Esc answer the same wherever the focus is, while Enter presses the focused button.
// The focus starts on No unless the caller asks for Yes, so a stray Enter declines.
TEST_F(DialogTest, AskYesNoAnswersByKey) {
  struct Case {
    const char* what;
    bool focusYes;
    Word key;
    bool expected;
  };
  const Case cases[] = {
      {"F4", false, vk::F4, true},         {"Y", false, 'Y', true},        {"Esc", false, vk::Escape, false},
      {"N", false, 'N', false},            {"Y, focus on Yes", true, 'Y', true},
      {"N, focus on Yes", true, 'N', false}, {"Enter on No", false, vk::Return, false},
      {"Enter on Yes", true, vk::Return, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    responder().expectForm("TYesNoForm").answer([&](TForm& f) {
      auto& box = static_cast<TYesNoForm&>(f);
      EXPECT_EQ(box.ActiveControl, c.focusYes ? &box.YesButton : &box.NoButton);
      box.pressKey(c.key);
    });
    EXPECT_EQ(askYesNo("要刪除嗎?", nullptr, c.focusYes), c.expected);
  }
  EXPECT_EQ(responder().transcript().back().text, "要刪除嗎?");
}

// The limit lies between 49 and 50 for plain letters. The 25 Chinese characters already count as
// long, so the length is not a count of characters.
TEST_F(DialogTest, ShortQuestionsMoveTheMessageDown) {
  struct Case {
    std::string text;
    int top;
  };
  const Case cases[] = {{std::string(49, 'x'), 40}, {std::string(50, 'x'), 24}, {"一二三四五六七八九十一二三四五六七八九十一二三四五", 24}};
  for (const auto& c : cases) {
    int top = 0;
    responder().expectForm("TYesNoForm").answer([&](TForm& f) {
      // The position is copied out here because the form exists only while askYesNo runs.
      top = static_cast<TYesNoForm&>(f).msg.Top;
      f.pressKey(vk::Escape);
    });
    askYesNo(c.text, nullptr);
    EXPECT_EQ(top, c.top) << c.text.size();
  }
}

// The message box is the yes/no form with No hidden and Yes moved and renamed, so even N, the key
// of the hidden button, closes it. The second half shows that captions set by a caller are put
// back after one ShowModal; a form shown again needs them set again.
TEST_F(DialogTest, MessageBoxHasOneButtonAndCallerCaptionsLastOneShowing) {
  for (Word key : {vk::Return, vk::Escape, Word('N')}) {
    responder().expectForm("信息").answer([key](TForm& f) {
      auto& box = static_cast<TYesNoForm&>(f);
      EXPECT_FALSE(box.NoButton.Visible);
      EXPECT_EQ(box.YesButton.Caption, "確定");
      EXPECT_EQ(box.YesButton.Left, 277);
      EXPECT_EQ(box.ActiveControl, &box.YesButton);
      box.pressKey(key);
    });
    showMessageBox("備份完成.", nullptr);
  }
  EXPECT_EQ(responder().messages(), TStrings{});  // a form, not a system message box
  // One entry for each of the three keys tried above.
  EXPECT_EQ(responder().transcript().size(), 3u);

  TYesNoForm form(nullptr);
  form.YesButton.Caption = "刪除";
  form.NoButton.Caption = "保留";
  responder().expectForm("TYesNoForm").answer(mrOk);
  form.ShowModal();
  EXPECT_EQ(form.YesButton.Caption, "是 F4 (&Y)");
  EXPECT_EQ(form.NoButton.Caption, "否 Esc (&N)");
}

// ---- language forms -----------------------------------------------------------------------

class TPagesForm : public TLForm {
  UI_CLASS(TPagesForm, TLForm)
  explicit TPagesForm(TComponent* owner) : TLForm(owner) {
    // The language file and the section in it both carry this name, so it is set before
    // loadLanguageFile runs.
    Name = "PagesForm";
    Caption = "設定";
    setClientSize(600, 400);
    title.setBounds(0, 0, 100, 20);
    title.Caption = "標題";
    code.setBounds(120, 0, 100, 24);
    kind.setBounds(240, 0, 100, 24);
    kind.Items = {"A", "B"};
    pages.setBounds(0, 40, 600, 360);
    sheet1.Caption = "一般";
    sheet2.Caption = "明細";
    // On the second sheet the grid can be reached by the mouse only after that tab is selected.
    grid.setParent(&sheet2);
    grid.setBounds(0, 0, 400, 200);
    // More rows than 200 pixels can show, so that the grid has something to scroll.
    grid.setRowCount(30);
    topPanel.setBounds(420, 0, 100, 30);
    topPanel.Caption = "面板";
    // Comes last: the designed texts must be set already, since they are what a new file receives
    // and what stays for a missing key.
    loadLanguageFile();
  }
  TLabel title{this, "title"};
  TEdit code{this, "code"};
  TComboBox kind{this, "kind"};
  TPageControl pages{this, "pages"};
  TTabSheet sheet1{this, "sheet1", &pages};
  TTabSheet sheet2{this, "sheet2", &pages};
  TStringGrid grid{this, "grid"};
  TPanel topPanel{this, "topPanel"};
};

// Labels, tabs and panels get a text key and a size key, the page control and the grid only a size
// key, and the edit and the combo box none. Size 0 hides a control, but a sheet loses just its tab
// and its own Visible stays true.
TEST_F(DialogTest, KeysFollowTheControlKindAndSizeZeroHides) {
  {
    TPagesForm first(nullptr);
    TIniFile ini(langFile("PagesForm"));
    EXPECT_EQ(ini.ReadSection("PagesForm"),
              (TStrings{"Caption", "title", "title_Size", "pages_Size", "sheet1", "sheet1_Size", "sheet2",
                        "sheet2_Size", "grid_Size", "topPanel", "topPanel_Size"}));
  }
  struct Case {
    const char* key;
    bool titleShown, pagesShown, sheet2Tab, gridShown;
  };
  const Case cases[] = {{"title_Size", false, true, true, true},
                        {"sheet2_Size", true, true, false, true},
                        {"pages_Size", true, false, true, true},
                        {"grid_Size", true, true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Without this the 0 written for the previous case would still be in the file and hide a
    // second control.
    std::filesystem::remove(langFile("PagesForm"));
    { TPagesForm fresh(nullptr); }  // writes the file afresh
    TIniFile(langFile("PagesForm")).WriteString("PagesForm", c.key, "0");
    TPagesForm form(nullptr);
    EXPECT_EQ(form.title.Visible, c.titleShown);
    EXPECT_EQ(form.pages.Visible, c.pagesShown);
    EXPECT_TRUE(form.sheet2.Visible);
    EXPECT_EQ(form.sheet2.TabVisible, c.sheet2Tab);
    EXPECT_EQ(form.grid.Visible, c.gridShown);
  }
}

// Ctrl+W asks before writing: No leaves the old title in the file, Yes replaces it. The STRING
// section, which belongs to no control, must survive the rewrite.
TEST_F(DialogTest, CtrlWWritesTheCurrentTextsWhenConfirmed) {
  TPagesForm form(nullptr);
  TIniFile ini(langFile("PagesForm"));
  ini.WriteString("STRING", "EnterID", "請輸入編號.");
  form.Show();
  form.title.Caption = "新標題";

  responder().expectForm("TYesNoForm").answer(mrNo);
  form.pressKey('W', ssCtrl);
  EXPECT_EQ(ini.ReadString("PagesForm", "title", ""), "標題");
  EXPECT_EQ(responder().transcript().back().text, "是否寫入ini檔?");

  responder().expectForm("TYesNoForm").answer(mrOk);
  form.pressKey('W', ssCtrl);
  EXPECT_EQ(ini.ReadString("PagesForm", "title", ""), "新標題");
  EXPECT_EQ(ini.ReadString("STRING", "EnterID", ""), "請輸入編號.");
}

TEST_F(DialogTest, WheelScrollsTheGridUnderTheMouse) {
  TPagesForm form(nullptr);
  form.Show();
  // The tab is selected before the screen points are taken, since the grid lies on the second
  // sheet.
  form.pages.selectTab(1);
  TPoint overGrid = form.grid.ClientToScreen({50, 50});
  TPoint overEdit = form.code.ClientToScreen({5, 5});

  // 120 is one notch of the wheel, and negative turns toward the user. One notch moves one row:
  // the top row goes from 1, just below the fixed row, to 2.
  form.mouseWheel(-120, overGrid);
  EXPECT_EQ(form.grid.TopRow(), 2);
  form.mouseWheel(120, overGrid);
  EXPECT_EQ(form.grid.TopRow(), 1);

  // Over an edit the wheel stays unhandled (the focused control gets it).
  form.code.SetFocus();
  form.mouseWheel(-120, overEdit);
  EXPECT_EQ(form.grid.TopRow(), 1);

  // An open combo list keeps the wheel.
  form.kind.SetFocus();
  form.kind.DroppedDown = true;
  form.mouseWheel(-120, overGrid);
  EXPECT_EQ(form.grid.TopRow(), 1);
}

// ---- text input and warning ----------------------------------------------------------------

TEST_F(DialogTest, InputStringRefusesEmptyAnswersAsConfigured) {
  struct Case {
    const char* what;
    bool allowEmpty;
    // What the user does in the open box; it has to end with the box closed.
    std::function<void(TInputForm&)> drive;
    bool expected;
    std::string text;
  };
  auto type = [](const char* t, Word key) {
    // Captured by value, because the returned lambda runs long after this call's parameters are
    // gone.
    return [=](TInputForm& f) {
      f.inputText.setText("");
      f.inputText.type(t);
      f.inputText.pressKey(key);
      // A refused answer leaves the box open with ModalResult at mrNone; Escape then closes it, or
      // the modal call would not return.
      if (f.ModalResult == mrNone) f.pressKey(vk::Escape);
    };
  };
  // Blanks count as empty. When empty answers are allowed only F4 gives one; Enter on an empty box
  // is still refused.
  const Case cases[] = {
      {"F4 on blanks, not allowed", false, type("  ", vk::F4), false, "old"},
      {"F4 on empty, allowed", true, type("", vk::F4), true, ""},
      {"Enter on empty, allowed", true, type("", vk::Return), false, "old"},
      {"Enter on a text", false, type("12", vk::Return), true, "12"},
      {"F4 on a text", false, type("ab", vk::F4), true, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    responder().expectForm("輸入字串").answer([&](TForm& f) {
      auto& box = static_cast<TInputForm&>(f);
      EXPECT_EQ(box.msg.Caption, "請輸入執行密碼:");
      EXPECT_EQ(box.inputText.Text(), "old");
      EXPECT_EQ(box.ActiveControl, &box.inputText);
      c.drive(box);
    });
    std::string text = "old";
    EXPECT_EQ(inputString("請輸入執行密碼:", text, nullptr, c.allowEmpty), c.expected);
    // The variable is both the text offered and the answer, and it keeps "old" unless the box was
    // accepted.
    EXPECT_EQ(text, c.text);
  }
}

// Without confirm the Yes button is hidden and the other one reads as Close, yet F4 still answers
// true, so a caller cannot take false for granted there.
TEST_F(DialogTest, WarningHasOneCloseButtonUnlessConfirmIsAsked) {
  auto& backend = headless::current();
  struct Case {
    bool confirm;
    Word key;
    bool expected;
  };
  for (const Case& c : {Case{false, vk::Escape, false}, Case{false, vk::F4, true}, Case{true, vk::F4, true},
                        Case{true, vk::Escape, false}}) {
    // Counted anew for each case, so that exactly one beep per warning is checked.
    int beeps = backend.beeps;
    responder().expectForm("警告信息").answer([&](TForm& f) {
      auto& box = static_cast<TWarningForm&>(f);
      EXPECT_EQ(box.YesButton.Visible, c.confirm);
      EXPECT_EQ(box.NoButton.Caption, c.confirm ? "不是, 取消 Esc" : "關閉 Esc");
      box.pressKey(c.key);
    });
    EXPECT_EQ(showWarning("修復會取代現有的資料庫, 確定嗎?", nullptr, c.confirm), c.expected);
    EXPECT_EQ(backend.beeps, beeps + 1);
  }
}

// ---- number pad and folder picker ------------------------------------------------------------

TEST_F(DialogTest, NumberPadKeys) {
  // The minus key toggles a sign in front and leaves "0" alone. A second point is ignored, but
  // over a full selection it starts a new number as "0.". A digit replaces a lone "0" except in
  // append mode, where leading zeros count: "0" then 7 gives "07".
  struct Case {
    const char* start;
    bool selectAll;
    bool append;
    std::vector<const char*> keys;
    const char* expected;
  };
  const Case cases[] = {
      {"0", false, false, {"5"}, "5"},
      {"0", false, false, {"."}, "."},
      {"0", false, false, {"-"}, "0"},
      {"12", false, false, {"-"}, "-12"},
      {"12", false, false, {"-", "-"}, "12"},
      {"1.5", false, false, {"."}, "1.5"},
      {"1.5", true, false, {"."}, "0."},
      {"12", true, false, {"3"}, "3"},
      {"12", false, false, {"3", "00"}, "12300"},
      {"", false, true, {"0", "9", "1"}, "091"},
      {"0", false, true, {"7"}, "07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TNumPadForm pad(nullptr);
    pad.appendMode = c.append;
    pad.Show();
    // Set after Show, because the pad opens with a "0" of its own.
    pad.num.setText(c.start);
    if (c.selectAll) pad.num.SelectAll();
    for (const char* k : c.keys) ASSERT_TRUE(pad.key(k)->click());
    EXPECT_EQ(pad.num.Text(), c.expected);
  }

  // The first digit replaces the "0" the pad opens with; F5 clears, Enter answers.
  responder().expectForm("數目輸入").answer([](TForm& f) {
    auto& pad = static_cast<TNumPadForm&>(f);
    pad.key("4")->click();
    pad.key("2")->click();
    EXPECT_EQ(pad.num.Text(), "42");
    pad.pressKey(vk::F5);
    // F5 returns to "0" rather than to empty text, so the next digit replaces it and the answer is
    // "7", not "07".
    EXPECT_EQ(pad.num.Text(), "0");
    pad.key("7")->click();
    pad.pressKey(vk::Return);
  });
  TNumPadForm pad(nullptr);
  EXPECT_EQ(pad.ShowModal(), mrOk);
  EXPECT_EQ(pad.num.Text(), "7");
  responder().expectForm("數目輸入").answer([](TForm& f) { f.pressKey(vk::F12); });
  EXPECT_EQ(pad.ShowModal(), mrCancel);
}

TEST_F(DialogTest, FolderPickerWalksTheTree) {
  std::filesystem::create_directories(dir.path() + "/b/inner");
  std::filesystem::create_directories(dir.path() + "/a");
  std::ofstream(dir.path() + "/file.txt") << "x";
  TFolderSelectForm picker(nullptr);
  picker.setDirectory(dir.path());
  EXPECT_EQ(picker.folder.Caption, dir.path());
  // A reference to the live list, which changes when the picker enters a folder; the two names
  // below are therefore copied.
  const TStrings& items = picker.DirectoryListBox1.Items;
  // The rows above the last two depend on how deep the temporary folder lies, so only the root and
  // the end of the list are checked.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], "/");
  std::string last = items[items.size() - 1], before = items[items.size() - 2];
  // Rows are indented with spaces, which are stripped here. "b" was created first but "a" comes
  // first, and file.txt is not listed.
  EXPECT_EQ(before.substr(before.find_first_not_of(' ')), "a");
  EXPECT_EQ(last.substr(last.find_first_not_of(' ')), "b");

  responder().expectForm("資料").answer([&](TForm& f) {
    auto& p = static_cast<TFolderSelectForm&>(f);
    // The last row is "b"; the double click enters it, and F4 then accepts the folder entered.
    p.DirectoryListBox1.dblClickItem(static_cast<int>(p.DirectoryListBox1.Items.size()) - 1);
    p.pressKey(vk::F4);
  });
  EXPECT_EQ(picker.ShowModal(), mrOk);
  EXPECT_EQ(picker.folder.Caption, dir.path() + "/b");
  EXPECT_EQ(picker.DirectoryListBox1.Items.back().substr(picker.DirectoryListBox1.Items.back().find_first_not_of(' ')),
            "inner");
}

}  // namespace
