#pragma once
// What the two purchasing documents (the purchase order and the goods
// received note) add to the line form: the supplier chosen with the
// supplier picker ("選擇"), the responsible employee, the document date,
// the number, the two remarks and the totals' figures with the exchange
// rate. A face adds its own dates, checks and requests.
#include <cstdint>
#include <string>

#include "client/stock/line_document_form.h"

class TSupplierLinesForm : public TLineDocumentForm {
  UI_CLASS(TSupplierLinesForm, TLineDocumentForm)
  TSupplierLinesForm(ui::TComponent* owner, TProductListForm* list);

  ui::TLabel idLabel{this, "idLabel"}, transDateLabel{this, "transDateLabel"}, supplierLabel{this, "supplierLabel"},
      employeeLabel{this, "employeeLabel"}, remarkLabel{this, "remarkLabel"}, remark2Label{this, "remark2Label"};
  ui::TEdit id{this, "id"};
  ui::TDateTimePicker transDate{this, "transDate"};
  ui::TEdit supplier{this, "supplier"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TEdit employee{this, "employee"};
  ui::TEdit remark{this, "remark"}, remark2{this, "remark2"};

  // The chosen supplier's object id (0: none).
  std::int32_t supplierOid = 0;

  // Keeps the supplier and shows its name ("Supplier" SELECT; a refusal
  // leaves the box as it was).
  void setSupplier(std::int32_t oid);
  // The employee's name into `employee` (nothing for 0 or a refusal).
  void showEmployee(std::int32_t oid);
  // "選擇": the supplier list as a picker; the chosen row's supplier.
  // True when one was taken.
  bool chooseSupplier();
  void searchButtonClick(ui::TObject*) { chooseSupplier(); }
  // While no supplier is chosen: the shop's only supplier, when it has
  // exactly one (a shop of one supplier need not choose it).
  void chooseLoneSupplier();
  // The shop had no supplier when the lone one was looked for.
  bool noSupplierYet_ = false;

 protected:
  // The first checks of a save: a grid of no rows ("請先輸入貨品."), no
  // supplier ("未選擇供應商.", the focus on "選擇"); and no line before
  // the first empty row ("請先輸入貨品.").
  bool checkHeader();
  bool checkLines();
  // The totals after the lines were summed (exact): quantity compact,
  // amount and amount x rate with the decimals setting.
  void showTotals(std::int64_t quantity, orders::Money amount);
};
