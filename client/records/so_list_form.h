#pragma once
// The sales list ("銷售列表"): the sales orders of a date range, a page at a
// time, newest first, with the void of a sale and its undo. This first cut
// holds what the sales screens' void button uses of it (the date range, the
// invoice number filter, the page load, the 17 result columns and the
// void); the other filters, the opening of a sale, the copy, the print and
// the import come with the full list.
//
// The void button uses it unseen:
//   TSOListForm list(screen);
//   list.connection = link;
//   list.fromDate.setDateTime(Now() - 366 days);
//   list.invoiceNo.setText("AB12345678");
//   list.voidState = TSOListForm::VoidState::any;
//   list.loadPage();
//   row 1: column 0 the object id, 2 the sale number, 4 "是" when voided;
//   list.grid.setRow(1); list.deleteActionExecute(nullptr);
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TSOListForm : public TLForm {
  UI_CLASS(TSOListForm, TLForm)
  explicit TSOListForm(ui::TComponent* owner);

  static constexpr int kColumns = 17;

  ui::TPanel searchPanel{this, "searchPanel"};
  ui::TLabel Label1{this, "Label1"}, Label2{this, "Label2"}, idLabel{this, "idLabel"},
      invoiceLabel{this, "invoiceLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TEdit fromTime{this, "fromTime"}, toTime{this, "toTime"};
  ui::TEdit invoiceNo{this, "invoiceNo"};
  ui::TCheckBox cancel{this, "cancel"};
  ui::TButton searchButton{this, "searchButton"}, previousButton{this, "previousButton"},
      nextButton{this, "nextButton"};
  ui::TLabel totalRecord{this, "totalRecord"}, displayRecord{this, "displayRecord"}, totalText{this, "totalText"};
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton deleteButton{this, "deleteButton"}, closeButton{this, "closeButton"};
  ui::TAction deleteAction{this, "deleteAction", &ActionList};
  ui::TAction closeAction{this, "closeAction", &ActionList};
  ui::TStringGrid grid{this, "grid"};

  // The client's connection (set by the opener, never owned).
  WWWconnection* connection = nullptr;
  std::int32_t pageOffset = 0;
  std::int32_t pageStep = 0;

  // Which sales the list shows by their void state: the check box "未注銷"
  // (checked: the sales not voided; unchecked: only the voided ones), or
  // every sale whatever its state (the void button, which must find a sale
  // to tell it is voided already).
  enum class VoidState { byCheckBox, any };
  VoidState voidState = VoidState::byCheckBox;

  // The filter as the server reads it, from the boxes.
  std::string filterText() const;
  // Loads the page at pageOffset.
  void loadPage();
  void searchButtonClick(ui::TObject* sender);
  void previousButtonClick(ui::TObject* sender);
  void nextButtonClick(ui::TObject* sender);
  // Voids the selected sale, or takes its void back.
  void deleteActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);

 private:
  // The selected data row; 0 when none.
  int selectedRow() const;
  // The reply's status of a sent request (-2 when the link broke).
  std::int32_t exchange(std::int32_t command);
};
