/*
 * Builds, shows and answers the small modal dialogs. The message, question, text and warning
 * dialogs run from free functions that make the form on the stack, set its public controls, call
 * ShowModal and, where an answer is wanted, turn the modal result into a bool. The constructors
 * lay out the controls and bind the actions; the handlers end a dialog by setting ModalResult. A
 * caller's changes belong between construction and ShowModal, since the constructor writes the
 * defaults they replace. The folder and number forms are shown by their callers, who then read
 * Directory() or the text in num.
 */
#include "common/dialogs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The text without the blanks and control characters at either end.
std::string trimmed(const std::string& s) {
  // b and e close in on the half-open range to keep: " a " gives b=1, e=2 and so "a"; a text of
  // blanks only ends with b equal to e and gives "". The cast matters for Big5 text: where char is
  // signed, bytes from 0x80 up would be negative and count as blanks.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// ---- TYesNoForm -------------------------------------------------------------------------

TYesNoForm::TYesNoForm(TComponent* owner) : TLForm(owner) {
  Name = "YesNoForm";
  Caption = "信息";
  BorderStyle = TFormBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  setClientSize(678, 257);
  msg.setBounds(32, 24, 625, 97);
  msg.Alignment = TAlignment::taCenter;
  msg.WordWrap = true;
  msg.Font.Height = -32;
  msg.Font.Style = fsBold;
  msg.Caption = "離開系統?";
  NoButton.setBounds(357, 155, 140, 50);
  YesButton.setBounds(181, 155, 140, 50);

  kit::bindAction(YesAction, "是 F4 (&Y)", "F4", std::bind_front(&TYesNoForm::YesActionExecute, this));
  kit::bindAction(NoAction, "否 Esc (&N)", "Esc", std::bind_front(&TYesNoForm::NoActionExecute, this));
  // Action1 and Action2 belong to no button; they only let the plain letters Y and N reach the
  // same handlers as F4 and Esc.
  Action1.ShortCut = TextToShortCut("Y");
  Action1.OnExecute = std::bind_front(&TYesNoForm::YesActionExecute, this);
  Action2.ShortCut = TextToShortCut("N");
  Action2.OnExecute = std::bind_front(&TYesNoForm::NoActionExecute, this);
  YesButton.setAction(&YesAction);
  NoButton.setAction(&NoAction);
  OnClose = std::bind_front(&TYesNoForm::FormClose, this);

  // The captions are stored last, after the actions are attached and the language file is loaded,
  // so that FormClose puts back the texts the buttons really carried.
  loadLanguageFile();
  yesCaption_ = YesButton.Caption;
  noCaption_ = NoButton.Caption;
}

// Setting ModalResult is what ends ShowModal. askYesNo compares with mrOk alone, so every other
// way of closing counts as No.
void TYesNoForm::YesActionExecute(TObject*) { ModalResult = mrOk; }
void TYesNoForm::NoActionExecute(TObject*) { ModalResult = mrNo; }

// Only the captions are put back. A button's place and visibility, which showMessageBox also
// changes, stay as the caller left them.
void TYesNoForm::FormClose(TObject*, TCloseAction&) {
  YesButton.Caption = yesCaption_;
  NoButton.Caption = noCaption_;
}

BusyCursor::BusyCursor() { Screen().setCursor(TCursor::crHourGlass); }
// Sets the default pointer, not the one shown before; with two objects nested, the hourglass ends
// with the inner one.
BusyCursor::~BusyCursor() { Screen().setCursor(TCursor::crDefault); }

// True means that nothing was found at the path or that the user agreed to replace it. The old
// file is removed here, before the caller writes anything, so after a Yes its content can no
// longer be kept. The outcome of the removal is not part of the answer.
bool mayReplaceFile(const std::string& path, TComponent* owner) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  if (!askYesNo("檔案存在, 取代它嗎?", owner)) return false;
  std::filesystem::remove(path, ec);
  return true;
}

void showMessageBox(const std::string& text, TComponent* owner) {
  TYesNoForm box(owner);
  // Only the button is hidden; NoAction stays bound, which is why Esc and N still close the box.
  // The remaining button, 140 wide, moves from 181 to near the middle of the 678 wide window.
  box.NoButton.Visible = false;
  box.YesButton.Caption = "確定";
  box.YesButton.Left = 277;
  box.msg.Caption = text;
  box.ShowModal();
}

bool askYesNo(const std::string& text, TComponent* owner, bool focusYes) {
  TYesNoForm box(owner);
  box.msg.Caption = text;
  // The size is in bytes, not characters: 24 Chinese characters in Big5 are 48 bytes and count as
  // short, 25 are 50 and do not. A short text is set 16 pixels lower than the usual 24.
  if (text.size() < 50) box.msg.Top = 40;
  // Moves Yes ahead of No in the tab order, which decides the first focus, so it has to happen
  // before ShowModal.
  if (focusYes) box.YesButton.setTabOrder(0);
  return box.ShowModal() == mrOk;
}

// ---- TInputForm -----------------------------------------------------------------------------

TTextInputForm::TTextInputForm(TComponent* owner) : TForm(owner) {
  Caption = "輸入字串";
  Position = TPosition::poScreenCenter;
  setClientSize(606, 286);
  msg.setBounds(24, 26, 551, 51);
  msg.Alignment = TAlignment::taCenter;
  msg.WordWrap = true;
  msg.Caption = "請輸入字串:";
  YesButton.setBounds(174, 150, 125, 50);
  NoButton.setBounds(314, 150, 125, 50);
  kit::bindAction(YesAction, "確定 F4", "F4", std::bind_front(&TTextInputForm::YesActionExecute, this));
  kit::bindAction(NoAction, "取消 Esc", "Esc", std::bind_front(&TTextInputForm::NoActionExecute, this));
  YesButton.setAction(&YesAction);
  NoButton.setAction(&NoAction);
}

// Called from the derived constructor, not from this class's own: the edit is a member of the
// derived form and does not exist yet while the base is being built.
void TTextInputForm::placeEdit(TWinControl& edit) {
  edit.setBounds(44, 86, 511, 26);
  edit.setTabOrder(0);
  // The answer is typed at once.
  ActiveControl = &edit;
  edit.OnKeyDown = std::bind_front(&TTextInputForm::inputTextKeyDown, this);
}

void TTextInputForm::YesActionExecute(TObject*) {
  // Returning without a ModalResult leaves the dialog open, so the user can go on typing.
  if (!allowEmpty && textIsBlank()) return;
  ModalResult = mrOk;
}

void TTextInputForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }

void TTextInputForm::inputTextKeyDown(TObject*, Word& key, TShiftState) {
  if (key == vk::Return && !textIsBlank()) ModalResult = mrOk;
}

TInputForm::TInputForm(TComponent* owner) : TTextInputForm(owner) {
  Name = "InputForm";
  placeEdit(inputText);
}

// Trims a copy for the test only; the edit keeps its blanks, and inputString hands them on.
bool TInputForm::textIsBlank() const { return trimmed(inputText.Text()).empty(); }

// text is both the proposal shown in the edit and the place for the answer. It is written only
// after mrOk, while the box still exists.
bool inputString(const std::string& prompt, std::string& text, TComponent* owner, bool allowEmpty) {
  TInputForm box(owner);
  box.msg.Caption = prompt;
  box.inputText.setText(text);
  box.allowEmpty = allowEmpty;
  if (box.ShowModal() != mrOk) return false;
  text = box.inputText.Text();
  return true;
}

// ---- TWarningForm ---------------------------------------------------------------------------

TWarningForm::TWarningForm(TComponent* owner) : TForm(owner) {
  Name = "WarningForm";
  Caption = "警告信息";
  Color = clRed;
  Position = TPosition::poScreenCenter;
  setClientSize(653, 485);
  msg.setBounds(16, 24, 609, 305);
  msg.Color = clYellow;
  msg.Alignment = TAlignment::taCenter;
  msg.WordWrap = true;
  msg.Font.Height = -24;
  msg.Font.Style = fsBold;
  YesButton.setBounds(197, 355, 200, 50);
  NoButton.setBounds(421, 355, 200, 50);
  kit::bindAction(YesAction, "是, 確定 F4", "F4", std::bind_front(&TWarningForm::YesActionExecute, this));
  kit::bindAction(noAction, "不是, 取消 Esc", "Esc", std::bind_front(&TWarningForm::noActionExecute, this));
  YesButton.setAction(&YesAction);
  // Has to follow setAction, which gives the button the action's caption; the other order would
  // lose this wording.
  YesButton.Caption = "是, 確認 F4";
  YesButton.Visible = false;
  NoButton.setAction(&noAction);
  OnShow = std::bind_front(&TWarningForm::FormShow, this);
}

void TWarningForm::YesActionExecute(TObject*) { ModalResult = mrOk; }
void TWarningForm::noActionExecute(TObject*) { ModalResult = mrCancel; }

// Runs when the dialog is shown, after showWarning has decided about YesButton. The constructor
// could not choose the caption, because there the button is always hidden.
void TWarningForm::FormShow(TObject*) {
  Beep();
  if (!YesButton.Visible) NoButton.Caption = "關閉 Esc";
}

bool showWarning(const std::string& text, TComponent* owner, bool showConfirm) {
  TWarningForm box(owner);
  box.msg.Caption = text;
  if (showConfirm) box.YesButton.Visible = true;
  return box.ShowModal() == mrOk;
}

// ---- TFolderSelectForm ----------------------------------------------------------------------

TFolderSelectForm::TFolderSelectForm(TComponent* owner) : TForm(owner) {
  Name = "FolderSelectForm";
  Caption = "資料";
  Position = TPosition::poScreenCenter;
  setClientSize(800, 600);
  Label1.setBounds(16, 18, 60, 20);
  Label1.Caption = "磁碟:";
  DriveComboBox1.setBounds(80, 14, 300, 24);
  DriveComboBox1.Style = TComboBoxStyle::csDropDownList;
  DriveComboBox1.Items = {"/"};
  DriveComboBox1.setItemIndex(0);
  DriveComboBox1.OnChange = std::bind_front(&TFolderSelectForm::DriveComboBox1Change, this);
  Label2.setBounds(16, 50, 60, 20);
  Label2.Caption = "資料夾:";
  DirectoryListBox1.setBounds(80, 48, 700, 440);
  DirectoryListBox1.OnDblClick = std::bind_front(&TFolderSelectForm::DirectoryListBox1DblClick, this);
  Label3.setBounds(16, 500, 60, 20);
  Label3.Caption = "選擇:";
  folder.setBounds(80, 500, 700, 20);
  bottomPanel.Align = TAlign::alBottom;
  bottomPanel.Height = 64;
  // With the panel as parent the buttons' bounds count from the panel's corner, so they move with
  // it when it is aligned to the bottom.
  for (TButton* b : {&saveButton, &exitButton, &helpButton}) b->setParent(&bottomPanel);
  saveButton.setBounds(420, 8, 120, 48);
  exitButton.setBounds(550, 8, 120, 48);
  helpButton.setBounds(680, 8, 110, 48);
  kit::bindAction(saveAction, "確定 F4", "F4", std::bind_front(&TFolderSelectForm::saveActionExecute, this));
  kit::bindAction(exitAction, "取消 Esc", "Esc", std::bind_front(&TFolderSelectForm::exitActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", nullptr);
  saveButton.setAction(&saveAction);
  exitButton.setAction(&exitAction);
  helpButton.setAction(&helpAction);
  // If the current folder cannot be read, current_path(ec) gives an empty path, which setDirectory
  // takes as "/".
  std::error_code ec;
  setDirectory(std::filesystem::current_path(ec).string());
  realign();
}

// path may refer to an element of itemPaths_, as it does after a double click, so it must be used
// up before that list is cleared below. Items and itemPaths_ are filled in pairs and must keep the
// same length and order, since a list index is looked up in itemPaths_.
void TFolderSelectForm::setDirectory(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Works on the text of the path and does not resolve links: "/home/a/../b/" becomes "/home/b/".
  // The trailing slash leaves an empty file name, so the next line cuts it to "/home/b"; the root
  // is left as it is.
  fs::path dir = fs::absolute(fs::path(path.empty() ? "/" : path), ec).lexically_normal();
  if (dir.has_filename() == false && dir != dir.root_path()) dir = dir.parent_path();
  directory_ = dir.string();
  DirectoryListBox1.Items.clear();
  itemPaths_.clear();
  // The folder's ancestors from the root, the folder itself, then its
  // sub-folders, each indented one step deeper than its parent.
  fs::path walk = dir.root_path();
  int depth = 0;
  DirectoryListBox1.Items.push_back(walk.string());
  itemPaths_.push_back(walk.string());
  // For "/home/b" the items are "/", "home" after 2 blanks and "b" after 4, with the paths "/",
  // "/home" and "/home/b"; a sub-folder then gets 6 blanks.
  for (const fs::path& part : dir.relative_path()) {
    if (part.empty()) continue;
    walk /= part;
    ++depth;
    DirectoryListBox1.Items.push_back(std::string(depth * 2, ' ') + part.string());
    itemPaths_.push_back(walk.string());
  }
  // Taken before the sub-folders are added, while the last entry is still the folder itself; it
  // becomes the selected line.
  int current = static_cast<int>(itemPaths_.size()) - 1;
  std::vector<std::string> subs;
  // The error code keeps an unreadable folder from throwing: the loop ends and the names read so
  // far are kept. typeEc is separate, so one entry of unknown type is passed over without ending
  // the walk.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) subs.push_back(it->path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted, by byte value.
  std::sort(subs.begin(), subs.end());
  for (const std::string& s : subs) {
    DirectoryListBox1.Items.push_back(std::string((depth + 1) * 2, ' ') + s);
    itemPaths_.push_back((dir / s).string());
  }
  DirectoryListBox1.setItemIndex(current);
  folder.Caption = directory_;
}

void TFolderSelectForm::saveActionExecute(TObject*) { ModalResult = mrOk; }
void TFolderSelectForm::exitActionExecute(TObject*) { ModalResult = mrCancel; }

void TFolderSelectForm::DriveComboBox1Change(TObject*) {
  if (DriveComboBox1.ItemIndex() >= 0) setDirectory(DriveComboBox1.Items[DriveComboBox1.ItemIndex()]);
}

void TFolderSelectForm::DirectoryListBox1DblClick(TObject*) {
  int i = DirectoryListBox1.ItemIndex();
  // The index is -1 when no line is selected.
  if (i >= 0 && i < static_cast<int>(itemPaths_.size())) setDirectory(itemPaths_[i]);
}

// ---- TNumPadForm ----------------------------------------------------------------------------

TNumPadForm::TNumPadForm(TComponent* owner) : TForm(owner) {
  Name = "NumPadForm";
  Caption = "數目輸入";
  Position = TPosition::poScreenCenter;
  setClientSize(534, 402);
  num.setBounds(16, 12, 502, 40);
  num.Font.Height = -28;
  num.setText("0");
  num.OnKeyDown = std::bind_front(&TNumPadForm::numKeyDown, this);

  // A telephone pad of three columns; the fourth holds the commands.
  TButton* keys[] = {&Button1, &Button2, &Button3, &Button4,  &Button5,  &Button6,
                     &Button7, &Button8, &Button9, &Button10, &Button11, &Button12};
  // Matched to keys by position, not by button number: index 7 is Button8 with caption "2", at
  // left 16 + 1 * 128 = 144 and top 64 + 2 * 84 = 232. Button1Click types the caption, so changing
  // one changes the input too.
  const char* captions[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", "00", "."};
  for (int i = 0; i < 12; ++i) {
    keys[i]->setBounds(16 + (i % 3) * 128, 64 + (i / 3) * 84, 120, 76);
    keys[i]->Caption = captions[i];
  }
  Button13.Caption = "-";
  Button13.setBounds(400, 148, 120, 76);
  clearButton.setBounds(400, 64, 120, 76);
  cancelButton.setBounds(400, 232, 120, 76);
  saveButton.setBounds(400, 316, 120, 76);
  for (TButton* b : keys) b->OnClick = std::bind_front(&TNumPadForm::Button1Click, this);
  Button13.OnClick = std::bind_front(&TNumPadForm::Button1Click, this);
  kit::bindAction(clearAction, "清除 F5", "F5", std::bind_front(&TNumPadForm::clearActionExecute, this));
  kit::bindAction(cancelAction, "取消 F12", "F12", std::bind_front(&TNumPadForm::cancelActionExecute, this));
  kit::bindAction(saveAction, "完成 F4", "F4", std::bind_front(&TNumPadForm::saveActionExecute, this));
  clearButton.setAction(&clearAction);
  cancelButton.setAction(&cancelAction);
  saveButton.setAction(&saveAction);
  // The pad's buttons never take the focus from the number, so Enter
  // always answers and a typed digit always lands in it.
  for (TComponent* c : components())
    if (auto* b = dynamic_cast<TButton*>(c)) b->TabStop = false;
}

// Finds a key by what it types, so callers need not know the button numbers. The button belongs to
// the form and lives no longer than it.
TButton* TNumPadForm::key(const std::string& caption) {
  for (TComponent* c : components())
    if (auto* b = dynamic_cast<TButton*>(c); b && b->OnClick && b->Caption == caption) return b;
  return nullptr;
}

// The sender must be a control, because its caption is the text to add. A selection of any length
// makes a digit replace the whole text.
void TNumPadForm::Button1Click(TObject* sender) {
  const std::string k = static_cast<TControl*>(sender)->Caption;
  std::string t = num.Text();
  bool selected = num.SelLength() > 0;
  // A number takes one point: "1.5" stays as it is, but if part of it is selected a new number
  // starts with "0.".
  if (k == "." && t.find('.') != std::string::npos) {
    if (selected) num.setText("0.");
    return;
  }
  // Toggles the sign whatever the selection or appendMode: "5" becomes "-5", "-5" becomes "5", and
  // "0" stays without a sign.
  if (k == "-") {
    if (t.starts_with('-')) t.erase(0, 1);
    else if (t != "0") t = "-" + t;
    num.setText(t);
    return;
  }
  // A lone "0" is a placeholder: 7 turns it into "7", then 00 gives "700". In appendMode it is
  // kept, so 5 gives "05".
  if (!appendMode && (t == "0" || selected)) num.setText(k);
  else num.setText(t + k);
}

void TNumPadForm::clearActionExecute(TObject*) { num.setText("0"); }
void TNumPadForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }
void TNumPadForm::saveActionExecute(TObject*) { ModalResult = mrOk; }

// Enter answers like F4. Neither checks that the text is a number, so that is left to the caller.
void TNumPadForm::numKeyDown(TObject*, Word& key, TShiftState) {
  if (key == vk::Return) ModalResult = mrOk;
}
