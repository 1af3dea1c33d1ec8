#pragma once
// The purchase orders ("採購列表"): a dated list over "Purchase" (in force
// or voided; by number, supplier, reference, remark, product and delivery
// date); add, view and, with the right, change an order through the
// purchase order form, void it, print the list, and turn an order into
// goods received ("轉為入貨 F6") through the goods received list's insertPO.
// A stored order goes on top, a changed one rewrites its row: no reload.
#include <cstdint>
#include <string>
#include <vector>

#include "client/stock/document_list_form.h"

class TPurchaseForm;

class TPurchaseListForm : public TDocumentListForm {
  UI_CLASS(TPurchaseListForm, TDocumentListForm)
  explicit TPurchaseListForm(ui::TComponent* owner);

  ui::TCheckBox deliverySearch{this, "deliverySearch"};
  ui::TDateTimePicker deliveryDateFrom{this, "deliveryDateFrom"}, deliveryDateTo{this, "deliveryDateTo"};
  ui::TAction poAction{this, "poAction", &ActionList1};

  void insertActionExecute(ui::TObject* sender) override;
  // F3 (with the change right) or a double click: the order shown, and
  // stored again on OK when the right allows.
  void updateActionExecute(ui::TObject* sender) override;
  void poActionExecute(ui::TObject* sender);

 protected:
  std::vector<std::string> moreConditions() const override;
  // A double click shows the order, changeable only with the right.
  void openSelected() override { openOrder(true); }

 private:
  // The order of the selected row shown; stored again on OK when
  // `changeable` and the right allow it.
  void openOrder(bool changeable);
  // INSERT or UPDATE "Purchase" of the form's order: the status, the
  // number text or the refusal in `text`.
  std::int32_t sendOrder(TPurchaseForm& form, std::int32_t oid, std::int32_t number, std::string& text);
  // The cells of a row from the form (column 0 the object id).
  std::vector<std::string> rowOf(TPurchaseForm& form, std::int32_t oid, const std::string& number) const;
};

// Offers the purchase order list to the back-office menu.
void registerPurchaseOrderForms();
