/*
 * Shows customers a page at a time and lets the user search, add, change, import, export or pick
 * them. FormShow fetches the categories and the page, and conditions() turns the search boxes into
 * query conditions. Adding and changing go through a TCustomerForm built by makeRecordForm, with
 * recordInserted and recordUpdated carrying the result back to the list. The category box and
 * categoryIds are parallel lists, shifted by one because item 0 of the box is "所有", and search,
 * form, import and export rely on that. The free functions at the end drive the same form for
 * other screens, some without showing it, so they must make its calls in the right order
 * themselves.
 */
#include "client/records/customer_list_form.h"

#include <cstdlib>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/records/customer_form.h"
#include "client/reports/report_links.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/customer.htm";

}  // namespace

TCustomerListForm::TCustomerListForm(TComponent* owner) : TPagedListForm(owner) {
  Name = "CustomerListForm";
  Caption = "客戶列表";
  table = "Customer";
  helpPage = helpPageOf;
  widthType = 3;
  // The code below refers to these columns by position, counted from 0: the object id is 0, the
  // number 2, the name 3 and the unpaid amount 7. Moving a column means changing those numbers
  // too.
  columns({{"ID", 1},
           {"類別", 100},
           {"編號", 100},
           {"名稱", 400},
           {"聯絡人", 100},
           {"電話", 100},
           {"電郵", 200},
           {"未付", 100},
           {"積分", 100}});
  narrowColumns({{3, 200}, {5, 80}});
  messages = {"無法加入.", "這記錄已有其他使用者更改了, 不能更改.", "刪除客戶 '", "' 嗎?", "無法刪除 '", "'"};
  multiRefusedPrefix = "無法刪除 '";
  multiDeleteNoun = "客戶";
  deleteCell = refusedCell = 3;
  // Twelve text columns, one for each caption in exportCaptions().
  exportLastTextColumn = 12;
  importKeyColumn = 1;
  kit::dock(filterPanel, TAlign::alTop, 80);
  kit::label(categoryLabel, filterPanel, "類別:", 8, 12);
  kit::place(category, filterPanel, 60, 8, 130, 28);
  kit::label(idLabel, filterPanel, "客戶編號:", 200, 12);
  kit::place(id, filterPanel, 280, 8, 120, 28);
  kit::label(nameLabel, filterPanel, "客戶名稱:", 410, 12);
  kit::place(name, filterPanel, 490, 8, 160, 28);
  kit::label(personLabel, filterPanel, "聯絡人:", 8, 48);
  kit::place(person, filterPanel, 60, 44, 130, 28);
  kit::label(telephoneLabel, filterPanel, "聯絡電話:", 200, 48);
  kit::place(telephone, filterPanel, 280, 44, 120, 28);
  kit::label(emailLabel, filterPanel, "電郵:", 410, 48);
  kit::place(email, filterPanel, 490, 44, 160, 28);
  kit::place(searchButton, filterPanel, 660, 42, 70, 32);
  category.Style = TComboBoxStyle::csDropDownList;
  // Item 0 stands for no category filter; conditions() adds nothing for it.
  category.Items = {"所有"};
  category.setItemIndex(0);
  id.CharCase = TEditCharCase::ecUpperCase;
  previousButton.Caption = "前頁";
  previousButton.Hint = "前一頁";
  nextButton.Caption = "後頁";
  nextButton.Hint = "後一頁";
  ImportButton.Caption = "匯入";
  exportButton.Caption = "匯出";
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 90)
      .add(updateButton, 90)
      .add(deleteButton, 90)
      .add(closeButton, 90)
      .add(ImportButton, 70)
      .add(exportButton, 70);
  kit::Row(actionPanel, 600, 8, 40).add(previousButton, 70).add(nextButton, 70);
  kit::label(totalRecord, actionPanel, "總數: 0", 760, 6);
  kit::label(displayRecord, actionPanel, "顯示: 1-0", 760, 28);
  using Self = TCustomerListForm;
  category.OnChange = std::bind_front(&Self::searchButtonClick, this);
  for (TEdit* box : {&id, &name, &person, &telephone, &email}) box->OnKeyPress = std::bind_front(&Self::boxKeyPress, this);
  ImportButton.OnClick = std::bind_front(&Self::ImportButtonClick, this);
  exportButton.OnClick = std::bind_front(&Self::exportButtonClick, this);
  // Code that uses the list unseen calls FormShow directly, so it gets the data without the column
  // widths being restored.
  OnShow = [this](TObject* sender) {
    restoreColumnWidths();
    FormShow(sender);
  };
}

// Rebuilds both category lists from the server, then loads the page. If the exchange fails, only
// "所有" remains and the page is still asked for. The category choice is reset, while the texts in
// the search boxes stay as they were.
void TCustomerListForm::FormShow(TObject*) {
  category.Items.assign(1, "所有");
  categoryIds.clear();
  if (connection != nullptr) {
    putString(*connection, "CustomerCategory");
    if (orders::exchange(*connection, LISTRECORD)) {
      try {
        const std::int32_t n = getValue<std::int32_t>(*connection);
        for (std::int32_t i = 0; i < n; ++i) {
          // The reads follow the order of the reply: object id, a string not used here, then the
          // name. The unused string still has to be read, or the name would be taken from the
          // wrong place.
          categoryIds.push_back(getValue<std::int32_t>(*connection));
          ::getString(*connection);
          category.Items.push_back(::getString(*connection));
        }
      } catch (const LinkError&) {
      }
    }
  }
  category.setItemIndex(0);
  loadPage();
}

std::vector<std::string> TCustomerListForm::conditions() const {
  std::vector<std::string> all;
  if (category.ItemIndex() > 0) {
    // The category is matched by its name, not by its object id.
    all.push_back("category.name=" + quotedText(category.Items[static_cast<std::size_t>(category.ItemIndex())]));
  }
  // The number is found in the customer's number or in any of its cards.
  if (const std::string text = trimmedText(id.Text()); !text.empty()) {
    // The outer parentheses keep the "or" together as one condition beside the others.
    all.push_back("(exists i:(" + likeCondition("cards[i].id", text) + ") or " + likeCondition("id", text) + ")");
  }
  const std::pair<const char*, const TEdit*> boxes[] = {
      {"name", &name}, {"person", &person}, {"telephone", &telephone}, {"email", &email}};
  for (const auto& [field, box] : boxes) {
    // A box holding only blanks counts as empty and adds no condition.
    if (const std::string text = trimmedText(box->Text()); !text.empty()) all.push_back(likeCondition(field, text));
  }
  return all;
}

void TCustomerListForm::boxKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key consumes the Enter, so the edit box does not handle it as well.
  key = 0;
  searchButtonClick(this);
  if (pickerMode() && dataRowCount() == 1) {
    grid.setRow(1);
    ModalResult = mrOk;
  }
}

// The form's category box has no "所有", so its item i matches categoryIds[i] directly. With item 3
// chosen in the list, a new customer starts on item 2 of the form, whose id is categoryIds[2].
std::unique_ptr<TRecordFormBase> TCustomerListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TCustomerForm>(this);
  form->decimals = decimals;
  form->category.Items.assign(category.Items.begin() + 1, category.Items.end());
  form->categoryIds = categoryIds;
  if (forInsert && category.ItemIndex() > 0) form->category.setItemIndex(category.ItemIndex() - 1);
  return form;
}

void TCustomerListForm::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  // One item means "所有" alone, so there is no category to give the new customer.
  if (category.Items.size() <= 1) {
    showMessageBox("請先按 [進階管理] 鈕設定客戶類別.", this);
    return;
  }
  // Cleared first, so that an add that stores nothing leaves 0 and not the id of an earlier one.
  newCustomerOid = 0;
  insertThrough(makeRecordForm(true));
}

void TCustomerListForm::recordInserted() {
  newCustomerOid = insertedReply;
  // The page shown, at the offset it stands on.
  if (Showing()) loadPage();
}

void TCustomerListForm::updateActionExecute(TObject*) {
  if (pickerMode() || !updateAction.Enabled() || connection == nullptr) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox(noSelection, this);
    return;
  }
  // Column 0 holds the object id as text. With several rows selected, the first one is opened.
  openCustomer(std::atoi(grid.cell(0, rows.front()).c_str()));
}

void TCustomerListForm::openCustomer(std::int32_t oid) {
  if (connection == nullptr) return;
  // The row is noted before the form opens; -1 stands for an unseen list and makes the grid
  // updates below do nothing.
  const int row = Showing() ? grid.Selection().Top : -1;
  std::unique_ptr<TRecordFormBase> form = fetchedForm(oid);
  if (!form) {
    showMessageBox("不能更改.", this);
    return;
  }
  // Without the change right the customer is only looked at.
  form->saveButton.Visible = updateAction.Enabled();
  updateThrough(*form, oid, row);
  // The unpaid amount as the form last read it, whatever the outcome.
  if (Showing() && row >= 1 && row < grid.RowCount()) {
    grid.Cells[7][row] = static_cast<TCustomerForm&>(*form).balance.Text();
  }
}

void TCustomerListForm::recordUpdated(int row, TRecordFormBase& stored) {
  if (!Showing() || row < 1 || row >= grid.RowCount()) return;
  auto& form = static_cast<TCustomerForm&>(stored);
  const std::string cells[] = {form.category.Text(), form.id.Text(),        form.name_.Text(),
                               form.person.Text(),   form.telephone.Text(), form.email.Text()};
  // Columns 1 to 6 take cells[0] to cells[5]; the object id in column 0 stays.
  for (int c = 1; c <= 6; ++c) grid.Cells[c][row] = cells[c - 1];
}

std::vector<std::string> TCustomerListForm::exportCaptions() const {
  return {"類別", "編號", "名稱", "地址一", "地址二", "地址三", "地址四", "聯絡人", "聯絡電話", "傳真", "電郵", "備註"};
}

// Fetches the whole record again, because the grid has no address, fax or remark columns. An empty
// result means the customer could not be read.
std::vector<std::string> TCustomerListForm::exportRow(int row) {
  putString(*connection, "Customer");
  putValue<std::int32_t>(*connection, std::atoi(grid.cell(0, row).c_str()));
  if (exchange(SELECT) != STATUS_DONE) return {};
  try {
    Customer c;
    readRecord(c, *connection);
    std::string categoryName;
    for (std::size_t i = 0; i < categoryIds.size(); ++i) {
      // Skips "所有": categoryIds[0] belongs to item 1. A category not in the list leaves the name
      // empty.
      if (categoryIds[i] == static_cast<std::int32_t>(c.category.getOid())) categoryName = category.Items[i + 1];
    }
    // Same order as exportCaptions().
    return {categoryName, c.id,     c.name,      c.address1, c.address2, c.address3,
            c.address4,   c.person, c.telephone, c.fax,      c.email,    c.remark};
  } catch (const LinkError&) {
    return {};
  }
}

// Finds the row's category by its exact name and leaves its id in importCategory_, where
// putImported picks it up; it must therefore run before putImported for each row. Returning false
// means the category could not be made.
bool TCustomerListForm::prepareImportRow(const std::vector<std::string>& cells, int count) {
  const std::string& categoryName = cells.size() > 1 ? cells[1] : std::string();
  for (std::size_t i = 1; i < category.Items.size() && i <= categoryIds.size(); ++i) {
    if (category.Items[i] == categoryName) {
      importCategory_ = categoryIds[i - 1];
      return true;
    }
  }
  // A category the shop has not got yet is made once; later rows find it.
  CustomerCategory made;
  made.id = "";
  made.name = categoryName.c_str();
  made.discountRate = 0.0f;
  putString(*connection, "CustomerCategory");
  writeRecord(made, *connection);
  const std::int32_t reply = exchange(INSERT);
  // A reply below STATUS_DONE is a failure; any other is taken as the new category's object id.
  if (reply < STATUS_DONE) {
    showMessageBox("第" + std::to_string(count) + "行不能加入類別" + categoryName + ", 匯入到這行停止了.", this);
    return false;
  }
  importCategory_ = reply;
  // Both lists grow together, which keeps item i paired with categoryIds[i - 1].
  categoryIds.push_back(reply);
  category.Items.push_back(categoryName);
  return true;
}

bool TCustomerListForm::putImported(WWWconnection& con, const std::vector<std::string>& cells) {
  // Columns missing from a short row read as empty text. Sheet cells count from 1, with the
  // category in cell 1, so the number is cell 2 and the remark, the twelfth caption, is cell 12.
  auto cell = [&cells](std::size_t i) { return i < cells.size() ? cells[i].c_str() : ""; };
  Customer c;
  c.category = dbReference<CustomerCategory>(static_cast<oid_t>(importCategory_));
  c.id = cell(2);
  c.name = cell(3);
  c.address1 = cell(4);
  c.address2 = cell(5);
  c.address3 = cell(6);
  c.address4 = cell(7);
  c.person = cell(8);
  c.telephone = cell(9);
  c.fax = cell(10);
  c.email = cell(11);
  c.remark = cell(12);
  writeRecord(c, con);
  // No cards.
  putValue<std::int32_t>(con, 0);
  return true;
}

// ---- the order screens' uses ----

std::int32_t addCustomer(TComponent* owner, WWWconnection* connection) {
  TCustomerListForm list(owner);
  list.connection = connection;
  // Loads the categories first; without them insertActionExecute would stop at its message about
  // setting up categories.
  list.FormShow(&list);
  list.insertActionExecute(&list);
  return list.newCustomerOid;
}

void openCustomer(TComponent* owner, WWWconnection* connection, std::int32_t customer, bool canUpdate) {
  if (customer == 0) return;
  TCustomerListForm list(owner);
  list.connection = connection;
  list.FormShow(&list);
  // Must come before openCustomer, which reads this state to decide whether the save button is
  // visible.
  list.updateAction.setEnabled(canUpdate);
  list.openCustomer(customer);
}

std::int32_t pickCustomer(TComponent* owner, WWWconnection* connection, const std::string& number,
                          const std::string& name) {
  TCustomerListForm list(owner);
  list.connection = connection;
  list.actionPanel.Visible = false;
  list.id.setText(number);
  list.name.setText(name);
  // Searches without fetching the categories, as no category filter is set yet. If the list has to
  // be shown, its OnShow runs FormShow, which fetches them and keeps the number and name typed
  // here.
  list.loadPage();
  if (list.dataRowCount() != 1 && list.ShowModal() != mrOk) return 0;
  const std::vector<int> rows = list.selectedRows();
  // A list never shown may have no selected row; its single match is then in row 1, below the
  // headings.
  if (rows.empty()) return list.dataRowCount() == 1 ? std::atoi(list.grid.cell(0, 1).c_str()) : 0;
  return std::atoi(list.grid.cell(0, rows.front()).c_str());
}

void registerCustomerForms() {
  registerBackOfficeForm(BackOfficeForm::customers, [](BackOfficeOpening& o) {
    TCustomerListForm list(o.owner);
    // The rights are set before ShowModal, so the list opens with them in force.
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.exportButton.Visible = o.exportShown;
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
}

bool pickFromCustomerList(ui::TComponent* owner, WWWconnection* connection, CustomerChoice& chosen) {
  TCustomerListForm list(owner);
  list.connection = connection;
  list.actionPanel.Visible = false;
  // On cancel, or with no row selected, `chosen` is left untouched.
  if (list.ShowModal() != ui::mrOk) return false;
  const std::vector<int> rows = list.selectedRows();
  if (rows.empty()) return false;
  const int row = rows.front();
  chosen.oid = std::atoi(list.grid.cell(0, row).c_str());
  chosen.id = list.grid.cell(2, row);
  chosen.name = list.grid.cell(3, row);
  // An id cell that does not hold a number gives 0, which counts as no choice.
  return chosen.oid != 0;
}
