#pragma once
// The small modal dialogs every form talks to the user through: a message
// box and a yes/no question (TYesNoForm, translatable through
// "lang/YesNoForm.ini"), a red warning with an optional confirm button, a
// one-line text input, a folder picker and a numeric keypad. Each is
// created by the function or form that needs it, with the calling form as
// owner, shown modally and freed as soon as it closes.
#include <string>

#include "common/lang_form.h"
#include "ui/stdctrls.h"

class TYesNoForm : public TLForm {
  UI_CLASS(TYesNoForm, TLForm)
  explicit TYesNoForm(ui::TComponent* owner);

  ui::TLabel msg{this, "msg"};
  ui::TButton NoButton{this, "NoButton"};  // first in the tab order: No has the focus
  ui::TButton YesButton{this, "YesButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};
  ui::TAction Action1{this, "Action1", &ActionList1};  // Y key
  ui::TAction Action2{this, "Action2", &ActionList1};  // N key

  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

 private:
  // The button captions as built; a caller's captions last one showing.
  std::string yesCaption_, noCaption_;
};

// What the one-line text inputs share (this Big5 one, and the client's
// wide-text one): the prompt, the two buttons on F4 and Esc, and when an
// answer counts. F4 refuses a text that is empty or only blanks unless
// allowEmpty; Enter in the edit answers only with a text, whatever
// allowEmpty says. The text comes back untrimmed.
class TTextInputForm : public ui::TForm {
  UI_CLASS(TTextInputForm, ui::TForm)
  ui::TLabel msg{this, "msg"};
  ui::TButton YesButton{this, "YesButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};
  bool allowEmpty = false;

  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void inputTextKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);

 protected:
  explicit TTextInputForm(ui::TComponent* owner);
  // The face's edit: placed, first in the tab order, Enter handled.
  void placeEdit(ui::TWinControl& edit);
  // Whether the edit's text is empty or only blanks.
  virtual bool textIsBlank() const = 0;
};

class TInputForm : public TTextInputForm {
  UI_CLASS(TInputForm, TTextInputForm)
  explicit TInputForm(ui::TComponent* owner);
  ui::TEdit inputText{this, "inputText"};

 protected:
  bool textIsBlank() const override;
};

class TWarningForm : public ui::TForm {
  UI_CLASS(TWarningForm, ui::TForm)
  explicit TWarningForm(ui::TComponent* owner);

  ui::TLabel msg{this, "msg"};
  ui::TButton YesButton{this, "YesButton"};  // hidden unless the caller wants a confirm button
  ui::TButton NoButton{this, "NoButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction noAction{this, "noAction", &ActionList1};

  void YesActionExecute(ui::TObject* sender);
  void noActionExecute(ui::TObject* sender);
  void FormShow(ui::TObject* sender);
};

// Picks a folder: a list of roots, the folder tree of the chosen one, and
// the chosen folder's full path in `folder`.
class TFolderSelectForm : public ui::TForm {
  UI_CLASS(TFolderSelectForm, ui::TForm)
  explicit TFolderSelectForm(ui::TComponent* owner);

  ui::TLabel Label1{this, "Label1"};
  ui::TComboBox DriveComboBox1{this, "DriveComboBox1"};
  ui::TLabel Label2{this, "Label2"};
  ui::TListBox DirectoryListBox1{this, "DirectoryListBox1"};
  ui::TLabel Label3{this, "Label3"};
  ui::TLabel folder{this, "folder"};
  ui::TPanel bottomPanel{this, "bottomPanel"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TButton exitButton{this, "exitButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction exitAction{this, "exitAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // Shows that folder: its ancestors from the root, itself, then its
  // sub-folders (sorted); `folder` shows its path. A folder that cannot be
  // read shows no sub-folders.
  void setDirectory(const std::string& path);
  const std::string& Directory() const { return directory_; }

  void saveActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  void DriveComboBox1Change(ui::TObject* sender);
  void DirectoryListBox1DblClick(ui::TObject* sender);

 private:
  std::string directory_;
  std::vector<std::string> itemPaths_;  // the folder each list item stands for
};

class TNumPadForm : public ui::TForm {
  UI_CLASS(TNumPadForm, ui::TForm)
  explicit TNumPadForm(ui::TComponent* owner);

  ui::TEdit num{this, "num"};
  // Keys 7 8 9 / 4 5 6 / 1 2 3 / 0 00 . and "-"; all run Button1Click.
  ui::TButton Button1{this, "Button1"}, Button2{this, "Button2"}, Button3{this, "Button3"},
      Button4{this, "Button4"}, Button5{this, "Button5"}, Button6{this, "Button6"}, Button7{this, "Button7"},
      Button8{this, "Button8"}, Button9{this, "Button9"}, Button10{this, "Button10"},
      Button11{this, "Button11"}, Button12{this, "Button12"}, Button13{this, "Button13"};
  ui::TButton clearButton{this, "clearButton"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction clearAction{this, "clearAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  // When true every key appends to the text.
  bool appendMode = false;

  // The key with that caption ("0".."9", "00", ".", "-"); nullptr if none.
  ui::TButton* key(const std::string& caption);

  void Button1Click(ui::TObject* sender);
  void clearActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void numKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
};

// The hourglass while a long job runs, the pointer back however it ends.
struct BusyCursor {
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The text in a TYesNoForm with one button, "確定"; returns when it closes
// (Enter, F4, Y, Esc or N).
void showMessageBox(const std::string& text, ui::TComponent* owner);
// The question in a TYesNoForm; true only on Yes (the button, F4 or Y).
// The focus is on No unless focusYes.
bool askYesNo(const std::string& text, ui::TComponent* owner, bool focusYes = false);
// The text in a red TWarningForm, with a confirm button when showConfirm;
// true only on OK.
bool showWarning(const std::string& text, ui::TComponent* owner, bool showConfirm);
// Asks for a line of text: true on OK with the answer written into text;
// false leaves text unchanged.
bool inputString(const std::string& prompt, std::string& text, ui::TComponent* owner, bool allowEmpty);
