#pragma once
// A form with one control of each kind, written the way the program's forms
// are: controls as members named as on the screen, handlers named after the
// control and the event, wired in the constructor. Both back ends' tests
// build and drive it.
#include <string>
#include <vector>

#include "ui/ui.h"

namespace sample {

// A small dialog the sample form opens modally.
class TNestedForm : public ui::TForm {
  UI_CLASS(TNestedForm, ui::TForm)
  explicit TNestedForm(ui::TComponent* owner);

  ui::TLabel msg{this, "msg"};
  ui::TEdit inputText{this, "inputText"};
  ui::TButton okButton{this, "okButton"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction yesAction{this, "yesAction", &ActionList1};
  ui::TAction noAction{this, "noAction", &ActionList1};
  ui::TAction skipAction{this, "skipAction", &ActionList1};  // closes with 9

  void yesActionExecute(ui::TObject* sender);
  void noActionExecute(ui::TObject* sender);
  void skipActionExecute(ui::TObject* sender);
};

class TSampleForm : public ui::TForm {
  UI_CLASS(TSampleForm, ui::TForm)
  explicit TSampleForm(ui::TComponent* owner);

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel title{this, "title"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TButton openButton{this, "openButton"};
  ui::TCheckBox printCheck{this, "printCheck"};
  ui::TRadioButton dineIn{this, "dineIn"};
  ui::TRadioButton takeAway{this, "takeAway"};
  ui::TComboBox payment{this, "payment"};
  ui::TPageControl pages{this, "pages"};
  ui::TTabSheet mainSheet{this, "mainSheet", &pages};
  ui::TTabSheet otherSheet{this, "otherSheet", &pages};
  ui::TMemo remark{this, "remark"};
  ui::TListBox branches{this, "branches"};
  ui::TCheckListBox columns{this, "columns"};
  ui::TGroupBox totals{this, "totals"};
  ui::TEdit quantity{this, "quantity"};
  ui::TUpDown quantityUpDown{this, "quantityUpDown"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TProgressBar progress{this, "progress"};
  ui::TImage photo{this, "photo"};
  ui::TShape light{this, "light"};
  ui::TAdvStringGrid grid{this, "grid"};
  ui::TStatusBar status{this, "status"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction insertItemAction{this, "insertItemAction", &ActionList1};
  ui::TAction openAction{this, "openAction", &ActionList1};
  ui::TTimer pollTimer{this, "pollTimer"};

  // What the handlers did, in order.
  std::vector<std::string> log;
  int lastModalResult = -1;
  int nestedAnswer = 0;  // what the nested form's driver may read

  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void insertItemActionExecute(ui::TObject* sender);
  void openActionExecute(ui::TObject* sender);
  void barcodeKeyPress(ui::TObject* sender, char& key);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void gridCanSort(ui::TObject* sender, int col, bool& doSort);
  void pollTimerTimer(ui::TObject* sender);
  void printCheckClick(ui::TObject* sender);
};

// The colour the grid's data rows are filled with.
constexpr ui::TColor kRowColor = 16761478;

}  // namespace sample
