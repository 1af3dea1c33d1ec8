/*
 * Builds the header shared by the purchasing documents and handles the choice of supplier, the
 * first save checks and the totals. A supplier reaches the form through setSupplier(), whether
 * picked by the clerk or found to be the shop's single one, and its object id is what
 * checkHeader() tests later. The server is asked over the connection of the form, so that must be
 * set before suppliers or employees can be looked up.
 */
#include "client/stock/supplier_lines_form.h"

#include <functional>

#include "client/records/supplier_list_form.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;
using orders::Money;

// The labels for number, date and first remark are created with empty captions. Supplier and
// employee are read-only boxes, filled by setSupplier() and showEmployee().
TSupplierLinesForm::TSupplierLinesForm(TComponent* owner, TProductListForm* list) : TLineDocumentForm(owner, list) {
  kit::label(idLabel, headerPanel, "", 8, 12);
  kit::place(id, headerPanel, 96, 8, 160, 28);
  id.CharCase = TEditCharCase::ecUpperCase;
  id.Enabled = false;
  kit::label(transDateLabel, headerPanel, "", 280, 12);
  kit::place(transDate, headerPanel, 370, 8, 160, 28);
  transDate.setDateTime(Now());
  kit::label(supplierLabel, headerPanel, "供應商名稱:", 8, 42);
  kit::place(supplier, headerPanel, 96, 38, 260, 28);
  supplier.ReadOnly = true;
  kit::place(searchButton, headerPanel, 362, 38, 60, 28);
  searchButton.Caption = "選擇";
  searchButton.OnClick = std::bind_front(&TSupplierLinesForm::searchButtonClick, this);
  kit::label(employeeLabel, headerPanel, "負責員工:", 440, 42);
  kit::place(employee, headerPanel, 520, 38, 120, 28);
  employee.ReadOnly = true;
  kit::label(remarkLabel, headerPanel, "", 8, 72);
  kit::place(remark, headerPanel, 96, 68, 200, 28);
  remark.CharCase = TEditCharCase::ecUpperCase;
  kit::label(remark2Label, headerPanel, "備註:", 8, 102);
  kit::place(remark2, headerPanel, 96, 98, 420, 28);
  remark2.CharCase = TEditCharCase::ecUpperCase;
}

void TSupplierLinesForm::setSupplier(std::int32_t oid) {
  // The id is kept before the early return, so it is set even without a connection or when the
  // name cannot be read.
  supplierOid = oid;
  if (connection == nullptr || oid == 0) return;
  WWWconnection& con = *connection;
  putString(con, "Supplier");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  try {
    Supplier s;
    readRecord(s, con);
    supplier.setText(s.name);
  } catch (const LinkError&) {
  }
}

void TSupplierLinesForm::showEmployee(std::int32_t oid) {
  if (connection == nullptr) return;
  if (std::string name; employeeName(*connection, oid, name)) employee.setText(name);
}

bool TSupplierLinesForm::chooseSupplier() {
  TSupplierListForm list(this);
  list.connection = connection;
  list.actionPanel.Visible = false;
  list.loadPage();
  if (list.ShowModal() != mrOk) return false;
  const std::int32_t oid = list.chosenSupplier().first;
  // Confirming the picker without a supplier leaves the earlier choice in place.
  if (oid == 0) return false;
  setSupplier(oid);
  return true;
}

void TSupplierLinesForm::chooseLoneSupplier() {
  if (supplierOid != 0 || connection == nullptr) return;
  TSupplierListForm suppliers(this);
  suppliers.connection = connection;
  suppliers.actionPanel.Visible = false;
  suppliers.loadPage();
  // Remembered for checkHeader(), which then points to the supplier setup instead of an empty
  // picker.
  noSupplierYet_ = suppliers.dataRowCount() == 0;
  // Row 0 is the heading, so the single supplier stands in row 1, with its object id as text in
  // column 0.
  if (suppliers.loneSupplier()) setSupplier(std::atoi(suppliers.grid.cell(0, 1).c_str()));
}

bool TSupplierLinesForm::checkHeader() {
  // A row count of 1 is the heading alone. Empty rows pass this test; checkLines() catches them.
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return false;
  }
  if (supplierOid == 0) {
    // A new shop has no supplier yet: the picker would be empty.
    showMessageBox(noSupplierYet_ ? "未選擇供應商. 請先按 [進階設定] 的 [供應商管理] 鈕設定供應商." : "未選擇供應商.",
                   this);
    if (Visible && searchButton.Visible) searchButton.SetFocus();
    return false;
  }
  return true;
}

bool TSupplierLinesForm::checkLines() {
  if (lineCount() > 0) return true;
  showMessageBox("請先輸入貨品.", this);
  return false;
}

void TSupplierLinesForm::showTotals(std::int64_t quantity, Money amount) {
  totalQuantity.Caption = quantityText(quantity);
  totalAmount.Caption = orders::formatMoney(amount, false, decimals);
  // The cost is amount times rate divided by one whole unit, in Money arithmetic: 100.00 at a rate
  // of 1.25 gives 125.00.
  totalCost.Caption = orders::formatMoney(Money::mulDiv(amount, rate(), Money::whole(1), 4), false, decimals);
}
