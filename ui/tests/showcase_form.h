#pragma once
// A till-like form with every kind of control the window layer offers,
// laid out with the form kit the program's forms use: a menu bar, a
// coloured top panel with its captions, two board switches (the lowered
// one is the active board), touch boards split by a splitter, the order
// lines in a grid of 100 rows, a page control full of the ordinary
// controls, a status bar. The Qt back end's tests and its picture drive it.
#include <string>
#include <vector>

#include "ui/ui.h"

namespace sample {

class TShowcaseForm : public ui::TForm {
  UI_CLASS(TShowcaseForm, ui::TForm)
  explicit TShowcaseForm(ui::TComponent* owner);

  ui::TMainMenu MainMenu1{this, "MainMenu1"};
  ui::TMenuItem fileMenu{this, "fileMenu", &MainMenu1.Items};
  ui::TMenuItem saveMenu{this, "saveMenu", &fileMenu};
  ui::TMenuItem exitMenu{this, "exitMenu", &fileMenu};
  ui::TPopupMenu linesMenu{this, "linesMenu"};
  ui::TMenuItem removeLineMenu{this, "removeLineMenu", &linesMenu.Items};

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TPanel productPanel{this, "productPanel"};
  ui::TPanel packagePanel{this, "packagePanel"};
  ui::TLabel totalLabel{this, "totalLabel"};

  ui::TStatusBar status{this, "status"};

  ui::TPanel boards{this, "boards"};
  ui::TStringGrid category{this, "category"};
  ui::TSplitter boardSplitter{this, "boardSplitter"};
  ui::TStringGrid product{this, "product"};
  ui::TSplitter sideSplitter{this, "sideSplitter"};

  ui::TPageControl pages{this, "pages"};
  ui::TTabSheet mainSheet{this, "mainSheet", &pages};
  ui::TTabSheet otherSheet{this, "otherSheet", &pages};
  ui::TMemo remark{this, "remark"};
  ui::TCheckBox printCheck{this, "printCheck"};
  ui::TRadioButton dineIn{this, "dineIn"};
  ui::TRadioButton takeAway{this, "takeAway"};
  ui::TComboBox payment{this, "payment"};
  ui::TComboBox customerName{this, "customerName"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TEdit personCount{this, "personCount"};
  ui::TUpDown personUpDown{this, "personUpDown"};
  ui::TProgressBar progress{this, "progress"};
  ui::TGroupBox totals{this, "totals"};
  ui::TLabel amountLabel{this, "amountLabel"};
  ui::TListBox branches{this, "branches"};
  ui::TCheckListBox columnsList{this, "columnsList"};
  ui::TImage photo{this, "photo"};
  ui::TShape light{this, "light"};

  ui::TAdvStringGrid lines{this, "lines"};

  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TTimer clockTimer{this, "clockTimer"};

  // What the handlers did, in order.
  std::vector<std::string> log;

  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void exitMenuClick(ui::TObject* sender);
  void removeLineMenuClick(ui::TObject* sender);
  void barcodeKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  void productMouseMove(ui::TObject* sender, ui::TShiftState shift, int x, int y);
  void productPanelClick(ui::TObject* sender);
  void packagePanelClick(ui::TObject* sender);
  void boardSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void clockTimerTimer(ui::TObject* sender);
};

// The colours of the category board while each panel is active.
constexpr ui::TColor kProductBoardColor = 12910532;
constexpr ui::TColor kPackageBoardColor = 13565951;
// The top panel's colour.
constexpr ui::TColor kTopPanelColor = 0xC0FFFF;

}  // namespace sample
