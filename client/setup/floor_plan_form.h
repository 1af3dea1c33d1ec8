#pragma once
// The shop's floor plan ("店舖設定"): a grid of cells per floor, some of them
// seats with a name, and the shop-wide settings of seated service (service
// charge and how it is computed, a charge-free time window, the time limit
// of an open order and its reminder, the minimum spend, the fonts of the
// seat map and of the order screen's menu).
//
// Editor (the setup menu's "座位管理 "): a click on a cell names or removes
// its seat; the size of the shown floor, floors added and deleted; F4 saves
// the settings. The plan is the shop's on the server, or this terminal's
// own ("本機使用", its local FloorPlan, FloorSize and Desk rows). With the
// shop's plan each seat and floor change is stored on the server at once
// and only the FloorPlan record waits for F4; with the terminal's own plan
// every change stays in the open local transaction until F4 commits it or
// Esc rolls it back.
//
// Picker (`actionPanel` hidden; the seat actions, the sales list and the
// split buttons): the caller sets the link, names its own seat
// (`currentSeat`, drawn red, not pickable), the branch whose open tickets
// count (`seatBranch`), the floor shown first (`startFloor`) and
// `pickedOrder`, shows it modally and on OK reads the grid's selected cell,
// the floor list's index, the selected cell's text and `pickedOrder`. With
// `pickedOrder` not 0 only a seat holding exactly one open order other than
// that one can be picked, and `pickedOrder` then holds that order. The
// picker never changes a record.
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "engine/datetime.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;
struct FloorPlan;

class TFloorPlanForm : public TLForm {
  UI_CLASS(TFloorPlanForm, TLForm)
  explicit TFloorPlanForm(ui::TComponent* owner);

  // The largest side of a floor's grid a person may type.
  static constexpr int kMaxGridSide = 100;

  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TLabel floorLabel{this, "floorLabel"};
  ui::TComboBox floor{this, "floor"};
  ui::TButton addButton{this, "addButton"}, deleteButton{this, "deleteButton"};
  ui::TLabel rowLabel{this, "rowLabel"}, colLabel{this, "colLabel"};
  ui::TEdit row{this, "row"}, col{this, "col"};
  ui::TButton updateRowColButton{this, "updateRowColButton"};
  ui::TCheckBox local{this, "local"};
  // The settings.
  ui::TCheckBox hasServiceCharge{this, "hasServiceCharge"};
  ui::TEdit serviceCharge{this, "serviceCharge"};
  ui::TCheckBox changeServiceCharge{this, "changeServiceCharge"};
  ui::TComboBox serviceChargeMethod{this, "serviceChargeMethod"};
  ui::TCheckBox serviceChargeOutNo{this, "serviceChargeOutNo"};
  ui::TLabel feeLabel{this, "feeLabel"}, feeToLabel{this, "feeToLabel"};
  ui::TEdit feeFrom{this, "feeFrom"}, feeTo{this, "feeTo"};
  ui::TLabel minSaleLabel{this, "minSaleLabel"}, minuteLimitLabel{this, "minuteLimitLabel"},
      minuteWarningLabel{this, "minuteWarningLabel"}, ratioLabel{this, "ratioLabel"};
  ui::TEdit minSale{this, "minSale"}, minuteLimit{this, "minuteLimit"}, minuteWarning{this, "minuteWarning"},
      ratio{this, "ratio"};
  ui::TCheckBox showInvoice{this, "showInvoice"}, showQuantity{this, "showQuantity"};
  // Clicked to change the font; each shows its own.
  ui::TLabel menuFont{this, "menuFont"}, tableNoFont{this, "tableNoFont"};
  ui::TButton saveButton{this, "saveButton"}, cancelButton{this, "cancelButton"};

  ui::TPanel floorPanel{this, "floorPanel"};
  ui::TButton upButton{this, "upButton"};
  ui::TButton downButton{this, "downButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TAction saveAction{this, "saveAction", &ActionList};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};

  WWWconnection* connection = nullptr;
  std::int32_t pickedOrder = 0;
  std::string currentSeat;
  std::int32_t seatBranch = 0;
  std::int32_t startFloor = 0;
  // Floor 0's size: what the FloorPlan record stores.
  std::int32_t planRows = 0, planCols = 0;
  bool loading = false;

  void FormShow(ui::TObject* sender);
  void gridClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void floorChange(ui::TObject* sender);
  void upButtonClick(ui::TObject* sender);
  void downButtonClick(ui::TObject* sender);
  void updateRowColButtonClick(ui::TObject* sender);
  void addButtonClick(ui::TObject* sender);
  void deleteButtonClick(ui::TObject* sender);
  void localClick(ui::TObject* sender);
  void menuFontClick(ui::TObject* sender);
  void tableNoFontClick(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);

 private:
  void loadFloor();
  void fitCells();
  void showPlan(const FloorPlan& plan);
  // The plan as the boxes give it, of `rows` x `cols` for floor 0; throws
  // EConvertError for a box that holds no number.
  void planFromForm(FloorPlan& plan, std::int16_t rows, std::int16_t cols) const;
  // The side a size box holds; throws EConvertError.
  std::int16_t gridSide(const ui::TEdit& box) const;
  bool ownPlan() const;
  std::int16_t shownFloor() const;
  // Whether the terminal's copy of the open tickets has one on `floor`
  // (at a cell: col and row not negative).
  static bool ticketOn(std::int16_t floor, int col = -1, int row = -1);
  void pickSeat(int col, int row);
  void editSeat(int col, int row);
  bool nameSeat(int col, int row, const std::string& name);
  bool removeSeat(int col, int row);
  void resizeGrid(int cols, int rows);
  // Set while the form ticks `local` itself: no switch of plans.
  bool quiet_ = false;
  // The window of the stored plan: its dates stay, only the times change.
  dbDateTime feeFrom_, feeTo_;
};

// Offers the picker to the main window's seat actions (tillForms().pickSeat).
void registerFloorPlanPicker();
// Offers the editor to the back-office setup menu.
void registerFloorPlanEditor();
