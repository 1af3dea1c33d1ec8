#pragma once
// The goods received notes ("入貨列表"): a dated list over "PO" (valid or
// voided, unpaid, paid or paid within dates; by branch, number, supplier,
// delivery-note number, remark and product), and the two routines through
// which the client creates and opens notes: insertPO (a blank note, or one
// turned from a purchase order) and openPO (a stored note read-only, its
// header changed by its "儲存"). The server numbers each note and books its
// stock, on-order quantities and average costs; a stored note goes on top
// of the list without a reload. Notes are voided, never deleted; F6 marks
// one paid today.
#include <cstdint>
#include <string>
#include <vector>

#include "client/stock/document_list_form.h"

class TPOForm;
class TPOTouchForm;
class TProductListForm;

class TPOListForm : public TDocumentListForm {
  UI_CLASS(TPOListForm, TDocumentListForm)
  explicit TPOListForm(ui::TComponent* owner);

  ui::TLabel totalAmount{this, "totalAmount"};
  ui::TCheckBox noPay{this, "noPay"}, paySearch{this, "paySearch"};
  ui::TDateTimePicker payDateFrom{this, "payDateFrom"}, payDateTo{this, "payDateTo"};
  ui::TButton copyButton{this, "copyButton"}, ImportButton{this, "ImportButton"};
  ui::TAction payAction{this, "payAction", &ActionList1};

  // Creates one note: blank, or from the purchase order `purchaseOid`, or
  // stored at once from what the touch goods-in screen `touch` holds after
  // its OK (its supplier, delivery-note number, remark, branch and lines).
  // False only when the server refused the touch screen's note (the
  // refusal was said; the caller shows the screen again).
  bool insertPO(std::int32_t purchaseOid, TPOTouchForm* touch = nullptr);
  // Shows a stored note read-only; its "儲存" stores the header.
  void openPO(std::int32_t oid);
  // The paid date of the note of the selected row.
  void markPaid(std::int32_t stamp);

  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  void payActionExecute(ui::TObject* sender);
  // "複製加入": a new note from the selected one (today, its branch,
  // supplier, lines, rate and remarks), stored through the note form's
  // checks.
  void copyButtonClick(ui::TObject* sender);
  // "匯入": one note per branch that received something on a supplier's
  // sheet; products, categories and brands it names are created first.
  void ImportButtonClick(ui::TObject* sender);

 protected:
  std::vector<std::string> moreConditions() const override;
  void readBeforeRows(WWWconnection& con) override;
  std::string printTitle() const override { return totalAmount.Caption; }

 private:
  // The note form of a new note: rate, employee, branches.
  void prepareNewNote(TPOForm& form);
  // INSERT "PO" of the form's note: the reply's status (the new object id
  // or a refusal), the number text or the refusal text in `text`.
  std::int32_t storeNote(TPOForm& form, std::int32_t branchOid, std::string& text);
  // The new note's row on top of the grid.
  void addTopRow(TPOForm& form, std::int32_t oid, const std::string& number);
  // Stores the note the form holds and shows it read-only once; false
  // after saying the refusal (the form is to be shown again).
  bool storeShown(TPOForm& form, std::int32_t branchOid);
  std::int32_t branchOidOf(const std::string& branchName) const;
  // The touch screen's header and lines into the note form.
  void takeTouchLines(TPOForm& form, TPOTouchForm& touch);
};

// Offers the goods received list to the back-office menu.
void registerGoodsReceivedForms();
