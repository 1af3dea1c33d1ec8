#pragma once
// The goods received note ("入貨單"): supplier, branch, delivery-note number
// ("貨單號碼"), rate, paid date and the lines, entered by scan, picker and
// typing; a double click on an amount sets the line's total exactly (a line
// that cannot be split evenly becomes two: 10 over 3 is 2 at 3.33 and 1 at
// 3.34). Unfinished notes are kept on the server as held notes ("暫存單"):
// shown and opened, saved as new or over the one opened, deleted. The form
// stores no note: the goods received list sends what it holds (and, on the
// form's Retry, saves the held note through saveHeldNote).
//
// Two modes, chosen by the opener through the save button: edit (a new or
// copied note, or one turned from a purchase order) and read-only (a stored
// note).
#include <cstdint>
#include <string>

#include "client/stock/supplier_lines_form.h"

struct PO;
struct TPO;

class TPOForm : public TSupplierLinesForm {
  UI_CLASS(TPOForm, TSupplierLinesForm)
  // `list` null: the session's product list.
  explicit TPOForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TLabel branchLabel{this, "branchLabel"}, payLabel{this, "payLabel"}, unpaidLabel{this, "unpaidLabel"};
  // The branch names (filled by the opener).
  ui::TComboBox branch{this, "branch"};
  ui::TCheckBox pay{this, "pay"};
  ui::TDateTimePicker payDate{this, "payDate"};
  // "顯示暫存單" / "儲存暫存單" / "刪除暫存單".
  ui::TButton toButton{this, "toButton"};
  // "儲存": closes with OK without the checks (hidden until a stored note
  // is shown).
  ui::TButton sButton{this, "sButton"};
  ui::TButton fastAddButton{this, "fastAddButton"};
  ui::TAction insertProductAction{this, "insertProductAction", &ActionList1};
  ui::TAction fastInsertAction{this, "fastInsertAction", &ActionList1};

  // The held note the form was loaded from (0: none).
  std::int32_t heldOid = 0;

  void formToRecord(PO& r);
  void recordToForm(const PO& r);
  void formToHeld(TPO& r);
  void heldToForm(const TPO& r);
  // The stored note's lines ("PItem").
  void loadLines(std::int32_t noteOid);
  // Sums the lines: false (after saying why) at the first line of
  // quantity 0.
  bool computeTotals();
  // The checks before saving; the grid is cut to its lines.
  bool checkNote();

  void saveActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);
  void toButtonClick(ui::TObject* sender);
  void payClick(ui::TObject* sender);
  void fastInsertActionExecute(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return supplier.Text(); }

 protected:
  bool recompute() override { return computeTotals(); }
  std::string quantityFault(int row, std::int64_t quantity) const override;
  // A line summed: the note is one to save as held again.
  void lineSummed(int row) override;

 private:
  // The amount typed over a line: the price follows, the line is split
  // when the amount in cents does not divide by the quantity.
  void setLineAmount(int row);
  void showHeldNotes();
  void deleteHeldNote();
};

// The held note of what the form holds, as the goods received list saves
// it on the form's Retry: a new one (INSERT) when the form opened none,
// else over the one it opened (UPDATE). `branchOid` is the branch selected,
// `employeeOid` who keeps it. The reply's status: -1 or above accepted.
std::int32_t saveHeldNote(TPOForm& form, std::int32_t branchOid, std::int32_t employeeOid);
