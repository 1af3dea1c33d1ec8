#pragma once
// The stock transfers ("調貨列表"): a dated list over "Shift" (the last
// three days, valid or voided; by branch, as source or destination, and by
// number), a new note leaving the own branch, a stored note shown
// read-only (printed from its form), voiding, and the quick transfer the
// order screens start when a branch lacks stock (insertQuickTransfer on a
// list that is never shown). The server numbers each note and moves the
// stock; a stored note goes on top of the list without a reload.
#include <cstdint>
#include <string>
#include <vector>

#include "client/stock/document_list_form.h"

class TShiftForm;

class TShiftListForm : public TDocumentListForm {
  UI_CLASS(TShiftListForm, TDocumentListForm)
  explicit TShiftListForm(ui::TComponent* owner);

  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  // Shows a stored note read-only.
  void viewShift(std::int32_t oid);
  // The transfer form with both branches and the product of `barcode`
  // entered; stored when the user takes it (a refusal is said and the
  // form shows again), nothing when cancelled.
  void insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& barcode);

 protected:
  std::string branchCondition(std::int32_t branchOid) const override;
  std::string voidSubject(const std::string& number) const override { return "調貨編號 '" + number + "'"; }

 private:
  // A new note's form: the employee and both branch boxes.
  void prepareForm(TShiftForm& form);
  // INSERT "Shift" of the form's note: the reply's status, the number or
  // the refusal in `text`. `dateShown`: the date as the form shows it even
  // when the shop does not let it be changed (else it travels as 0, the
  // server's clock).
  std::int32_t store(TShiftForm& form, bool dateShown, std::string& text);
};

// Offers the transfer list to the back-office menu and the quick transfer
// to the order screens.
void registerTransferForms();
