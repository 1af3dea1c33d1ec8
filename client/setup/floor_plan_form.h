#pragma once
// The shop's floor plan form ("店舖設定"). This first cut is its seat-picker
// mode, which the main window's seat actions and the order screens use: the
// caller sets the link, hides `actionPanel`, names its own seat
// (`currentSeat`, drawn red, not pickable), the branch whose open tickets
// count (`seatBranch`), the floor shown first (`startFloor`) and
// `pickedOrder`, shows it modally and on OK reads the grid's selected cell,
// the floor list's index, the selected cell's text and `pickedOrder`. With
// `pickedOrder` not 0 only a seat holding exactly one open order other than
// that one can be picked, and `pickedOrder` then holds that order. The
// picker never changes a record. (The plan editor comes with the shop's
// setup forms.)
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TFloorPlanForm : public TLForm {
  UI_CLASS(TFloorPlanForm, TLForm)
  explicit TFloorPlanForm(ui::TComponent* owner);

  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TComboBox floor{this, "floor"};
  ui::TPanel floorPanel{this, "floorPanel"};
  ui::TButton upButton{this, "upButton"};
  ui::TButton downButton{this, "downButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};

  WWWconnection* connection = nullptr;
  std::int32_t pickedOrder = 0;
  std::string currentSeat;
  std::int32_t seatBranch = 0;
  std::int32_t startFloor = 0;

  void FormShow(ui::TObject* sender);
  void gridClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void floorChange(ui::TObject* sender);
  void upButtonClick(ui::TObject* sender);
  void downButtonClick(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);

 private:
  void loadFloor();
  std::int16_t shownFloor() const;
};

// Offers the picker to the main window's seat actions (tillForms().pickSeat).
void registerFloorPlanPicker();
