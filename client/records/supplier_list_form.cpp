/*
 * Edits suppliers, lists them page by page, exchanges them with a spreadsheet and serves as a
 * supplier picker for the product form. The list builds its search from three boxes and leaves
 * paging and the add and change cycle to its base class, which calls back through the overrides
 * here. A supplier passes between boxes and connection through formToRecord and getRecord, and
 * export reuses the latter by filling an unseen form. The column order is repeated in the grid
 * headings, recordUpdated, the export functions and putImported, so these have to change together.
 */
#include "client/records/supplier_list_form.h"

#include <climits>
#include <cstdlib>
#include <functional>

#include "client/catalogue/product_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/records/address_list_form.h"
#include "client/records/supplier_report.h"
#include "client/records/surname_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/supplier.htm";

// Strips spaces and tabs from both ends, but not line breaks: " A1\t" has its first kept character
// at 1 and its last at 2, so 2 - 1 + 1 = 2 characters remain, "A1". A blank text returns early,
// since substr would throw on npos as a start.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// ---- the supplier form ----

TSupplierForm::TSupplierForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "SupplierForm";
  Caption = "供應商表格";
  // Wide enough for the address list's key beside the first address line.
  setClientSize(620, 640);
  kit::label(heading, "供應商表格資料:", 24, 4);
  field(idLabel, "編號:", id, 28, 160);
  field(nameLabel, "名稱:", name_, 62, 360);
  field(addressLabel, "地址:", address1, 96, 360);
  kit::place(address2, 160, 128, 360, 28);
  kit::place(address3, 160, 160, 360, 28);
  kit::place(address4, 160, 192, 360, 28);
  field(personLabel, "聯絡人:", person, 226, 200);
  field(telephoneLabel, "聯絡電話:", telephone, 260, 200);
  field(faxLabel, "傳真:", fax, 294, 200);
  field(emailLabel, "電郵:", email, 328, 300);
  field(remarkLabel, "備註:", remark, 362, 360);
  // Placed again to give the memo its height of 80.
  kit::place(remark, 160, 362, 360, 80);
  field(payDayLabel, "數期 (日):", payDay, 450, 80);
  field(lastUpdateLabel, "最近更改日期:", lastUpdate, 484, 160);
  field(employeeLabel, "最近更改員工:", employee, 518, 160);
  kit::place(supplierReport, buttonPanel, 360, 8, 120, 44).Caption = "供應商報表";
  supplierReport.Hint = "供應商採購報表";
  kit::place(printButton, buttonPanel, 490, 8, 120, 44);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TSupplierForm::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::place(addButton, 530, 96, 80, 28).Caption = "地址表";
  kit::place(XiButton1, 370, 226, 80, 28).Caption = "姓氏表";
  supplierReport.OnClick = std::bind_front(&TSupplierForm::supplierReportClick, this);
  addButton.OnClick = std::bind_front(&TSupplierForm::addButtonClick, this);
  XiButton1.OnClick = std::bind_front(&TSupplierForm::XiButton1Click, this);
  // No report room: no report button.
  supplierReport.Visible = supplierReportOffered();
  id.CharCase = TEditCharCase::ecUpperCase;
  employee.CharCase = TEditCharCase::ecUpperCase;
  // These two boxes only show who changed the record and when; formToRecord takes both values from
  // the clock and the session instead.
  lastUpdate.Enabled = false;
  employee.Enabled = false;
  payDay.setText("0");
  // The remark field holds under 64 KB.
  rule(remark, "客戶資料太長.", [](const std::string& text) { return text.size() < 65536; });
  // Payment days travel in one signed byte: a value beyond it is refused
  // like a text that is no whole number.
  wholeNumber(payDay, SCHAR_MIN, SCHAR_MAX);
  helpPage = helpPageOf;
  ActiveControl = &id;
  // The code and the name are kept trimmed.
  const auto previous = saveAction.OnExecute;
  // Wraps the handler already set, so that whatever it checks or sends sees the trimmed texts. The
  // handler is captured by value beforehand; calling saveAction.OnExecute from in here would call
  // this function again.
  saveAction.OnExecute = [this, previous](TObject* sender) {
    id.setText(trimmed(id.Text()));
    name_.setText(trimmed(name_.Text()));
    if (previous) previous(sender);
  };
}

void TSupplierForm::supplierReportClick(TObject*) {
  openSupplierReport({this, connection, name_.Text(), recordOid});
}

void TSupplierForm::printActionExecute(TObject*) { printFormControls(*this); }

void TSupplierForm::addButtonClick(TObject*) { pickAddress(this, connection, address1, address2, address3, address4); }

void TSupplierForm::XiButton1Click(TObject*) { pickSurname(this, connection, person); }

// startFill comes before the first keep, and the record leans on the form's buffer for its texts,
// so it should be written before the form is filled again or destroyed. Date and employee are set
// afresh on each call, while `version` is returned as it was read.
void TSupplierForm::formToRecord(Supplier& r) {
  startFill();
  r.id = keep(id.Text());
  r.name = keep(name_.Text());
  r.lastUpdate = dbDateTime::current();
  r.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  r.email = keep(email.Text());
  r.remark = keep(remark.Text());
  r.version = version;
  r.telephone = keep(telephone.Text());
  r.fax = keep(fax.Text());
  r.address1 = keep(address1.Text());
  r.address2 = keep(address2.Text());
  r.address3 = keep(address3.Text());
  r.address4 = keep(address4.Text());
  r.person = keep(person.Text());
  r.payDay = static_cast<std::int8_t>(numberIn(payDay));
}

void TSupplierForm::putRecord(WWWconnection& con) {
  Supplier r;
  formToRecord(r);
  writeRecord(r, con);
}

// Reads the supplier completely before asking for the employee, because both replies come over the
// same connection. The lookup is an extra: without a connection or an employee id, or when it
// fails, the supplier's own fields are already in place.
void TSupplierForm::getRecord(WWWconnection& con) {
  Supplier r;
  readRecord(r, con);
  id.setText(r.id);
  name_.setText(r.name);
  email.setText(r.email);
  remark.setText(r.remark);
  telephone.setText(r.telephone);
  fax.setText(r.fax);
  address1.setText(r.address1);
  address2.setText(r.address2);
  address3.setText(r.address3);
  address4.setText(r.address4);
  person.setText(r.person);
  payDay.setText(std::to_string(r.payDay));
  // A record without a change date shows an empty box.
  lastUpdate.setText(r.lastUpdate.isSet() ? formatDateSlashed(r.lastUpdate) : std::string());
  version = r.version;
  const std::int32_t who = static_cast<std::int32_t>(r.employee.getOid());
  if (connection == nullptr || who == 0) return;
  // The name of whoever changed it last (nothing when that fails).
  putString(*connection, "Employee");
  putValue(*connection, who);
  if (!orders::exchange(*connection, SELECT)) return;
  try {
    // The status stands ahead of the employee in the reply and has to be consumed first; any other
    // status means no record is read.
    if (getValue<std::int32_t>(*connection) != STATUS_DONE) return;
    Employee e;
    readRecord(e, *connection);
    employee.setText(e.name);
  } catch (const LinkError&) {
  }
}

// ---- the list ----

TSupplierListForm::TSupplierListForm(TComponent* owner) : TPagedListForm(owner) {
  Name = "SupplierListForm";
  Caption = "供應商列表";
  table = "Supplier";
  helpPage = helpPageOf;
  helpAction.setCaption("helpAction");
  columns({{"ID", 1}, {"編號", 100}, {"名稱", 400}, {"聯絡人", 100}, {"電郵", 200}, {"電話", 200}});
  narrowColumns({{2, 200}, {4, 80}});
  kit::label(idLabel, filterPanel, "編號:", 8, 12);
  kit::place(id, filterPanel, 48, 8, 100, 28);
  kit::label(nameLabel, filterPanel, "名稱:", 160, 12);
  kit::place(name, filterPanel, 200, 8, 160, 28);
  kit::label(telephoneLabel, filterPanel, "聯絡電話:", 372, 12);
  kit::place(telephone, filterPanel, 440, 8, 120, 28);
  kit::place(searchButton, filterPanel, 570, 6, 80, 32);
  id.CharCase = TEditCharCase::ecUpperCase;
  // The three boxes share the base class's key handler, unlike the buttons, which each have their
  // own.
  for (TEdit* box : {&id, &name, &telephone}) box->OnKeyPress = std::bind_front(&TPagedListForm::searchKeyPress, this);
  previousButton.Caption = "前頁";
  previousButton.Hint = "前一頁";
  nextButton.Caption = "後頁";
  nextButton.Hint = "後一頁";
  kit::place(ImportButton, actionPanel, 600, 8, 70, 40).Caption = "匯入";
  kit::place(exportButton, actionPanel, 676, 8, 70, 40).Caption = "匯出";
  // Importing adds suppliers: only with the right to add them.
  ImportButton.OnClick = [this](TObject* s) {
    if (insertAction.Enabled()) ImportButtonClick(s);
  };
  exportButton.OnClick = std::bind_front(&TPagedListForm::exportButtonClick, this);
  // Agrees with the eleven captions of exportCaptions, the last of which is the remark.
  exportLastTextColumn = 11;
  const auto restore = OnShow;
  // Keeps the handler already installed and runs it first, then loads the page.
  OnShow = [this, restore](TObject* s) {
    if (restore) restore(s);
    FormShow(s);
  };
}

void TSupplierListForm::FormShow(TObject*) { loadPage(); }

// An object id of 0 stands for no choice, which covers the heading row and a selection outside the
// grid. Column 0 holds the id and column 2 the name.
std::pair<std::int32_t, std::string> TSupplierListForm::chosenSupplier() const {
  const int row = grid.Selection().Top;
  if (row < 1 || row >= grid.RowCount()) return {0, {}};
  return {std::atoi(grid.cell(0, row).c_str()), grid.cell(2, row)};
}

// Each box that is not blank adds one condition on its field: "A1" as the code with the other two
// empty gives a single condition, and three blank boxes give none, so nothing is filtered.
std::vector<std::string> TSupplierListForm::conditions() const {
  std::vector<std::string> c;
  const std::pair<const char*, const TEdit*> boxes[] = {{"id", &id}, {"name", &name}, {"telephone", &telephone}};
  for (const auto& [field, box] : boxes) {
    const std::string text = trimmed(box->Text());
    if (!text.empty()) c.push_back(likeCondition(field, text));
  }
  return c;
}

std::unique_ptr<TRecordFormBase> TSupplierListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TSupplierForm>(this);
  // A supplier not yet stored has no object id for the report to work on.
  if (forInsert) form->supplierReport.Visible = false;
  return form;
}

// Goes back to the first page when the list is on screen. Otherwise the grid is cut down to the
// heading and one row, whose cells are blanked first so that no earlier supplier's name stands
// beside the new id.
void TSupplierListForm::recordInserted() {
  pageOffset = 0;
  if (Showing()) {
    loadPage();
    return;
  }
  grid.setRowCount(2);
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][1] = "";
  grid.Cells[0][1] = std::to_string(insertedReply);
  grid.setFixedRows(1);
  // Makes the new row the current one, so that a caller can fetch the id from the grid.
  grid.setRow(1);
}

// The cast relies on makeRecordForm creating nothing but TSupplierForm. The array starts at 0 and
// the columns at 1, column 0 being the object id, which a change leaves alone: cells[0], the code,
// goes to column 1 and cells[4], the telephone, to column 5.
void TSupplierListForm::recordUpdated(int row, TRecordFormBase& f) {
  const auto& form = static_cast<TSupplierForm&>(f);
  const std::string cells[] = {form.id.Text(), form.name_.Text(), form.person.Text(), form.email.Text(),
                               form.telephone.Text()};
  for (int c = 1; c <= 5; ++c) grid.Cells[c][row] = cells[c - 1];
}

// The order has to match the values of exportRow and the cells read by putImported.
std::vector<std::string> TSupplierListForm::exportCaptions() const {
  return {"編號", "名稱", "地址一", "地址二", "地址三", "地址四", "聯絡人", "聯絡電話", "傳真", "電郵", "備註"};
}

// The grid lacks the addresses, fax and remark, hence one request for each row. An empty result
// marks a record that could not be fetched.
std::vector<std::string> TSupplierListForm::exportRow(int row) {
  // Every record is fetched whole; one that cannot be is left out.
  putString(*connection, table.c_str());
  putValue<std::int32_t>(*connection, std::atoi(grid.cell(0, row).c_str()));
  if (exchange(SELECT) != STATUS_DONE) return {};
  // The form is never shown and serves to unpack the record. Its own connection is not set here,
  // and that is what getRecord tests before looking up the employee's name.
  TSupplierForm form(this);
  try {
    form.getRecord(*connection);
  } catch (const LinkError&) {
    return {};
  }
  return {form.id.Text(),       form.name_.Text(),     form.address1.Text(), form.address2.Text(),
          form.address3.Text(), form.address4.Text(),  form.person.Text(),   form.telephone.Text(),
          form.fax.Text(),      form.email.Text(),     form.remark.Text()};
}

// Cells count from 1, so cell 0 is passed over and cell 1 is the code. A short row is padded with
// empty texts: with three cells, the code and name are filled and all from the first address line
// on is empty.
bool TSupplierListForm::putImported(WWWconnection& con, const std::vector<std::string>& cells) {
  auto at = [&cells](std::size_t i) { return i < cells.size() ? cells[i].c_str() : ""; };
  Supplier s;
  s.id = at(1);
  s.name = at(2);
  s.address1 = at(3);
  s.address2 = at(4);
  s.address3 = at(5);
  s.address4 = at(6);
  s.person = at(7);
  s.telephone = at(8);
  s.fax = at(9);
  s.email = at(10);
  s.remark = at(11);
  writeRecord(s, con);
  return true;
}

// The rights and the connection are set before ShowModal, since showing the list already loads a
// page and the import button looks at insertAction.
void registerSupplierForms() {
  registerBackOfficeForm(BackOfficeForm::suppliers, [](BackOfficeOpening& o) {
    TSupplierListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.exportButton.Visible = o.exportShown;
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
  // "選擇" beside the product form's supplier: the list as a picker.
  productFormScreens().pickSupplier = [](TProductForm& form, std::int32_t& oid, std::string& name) {
    TSupplierListForm list(&form);
    list.connection = form.connection;
    list.actionPanel.Visible = false;
    list.loadPage();
    if (list.ShowModal() != mrOk) return false;
    const auto chosen = list.chosenSupplier();
    if (chosen.first == 0) return false;
    oid = chosen.first;
    name = chosen.second;
    return true;
  };
}
