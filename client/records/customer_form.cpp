/*
 * Shows and edits one customer together with the card numbers, and opens reports on that
 * customer's sales. getRecord reads the record and the cards and fills the boxes; putRecord
 * collects them again and sends them in the same order. The cards live only in the grid, below a
 * heading row, and cards and setCards convert between it and a list of texts. The report methods
 * send a request over the same connection, gather the reply with reportRows and pass a
 * DetailReportView on for display. The caller has to supply connection, customerOid and
 * categoryIds, the last before a record is loaded.
 */
#include "client/records/customer_form.h"

#include <functional>

#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/money.h"
#include "client/records/address_list_form.h"
#include "client/records/detail_report_view.h"
#include "client/records/surname_list_form.h"
#include "client/setup/system_option_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/customer.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "link/records/setup_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/customer.htm";

// An amount text of a report (separators allowed; anything else is 0).
orders::Money amountIn(const std::string& text) {
  try {
    return orders::Money::parse(text);
  } catch (const orders::MoneyTextError&) {
    return orders::Money();
  }
}

// The totals arrive as floats and are shown to one decimal, whatever the form's decimals are. The
// histories start their running balance from these texts, so the rounding carries over into the
// reports.
std::string oneDecimal(float value) { return orders::formatNumber(orders::Money::fromWire(value, 1), 1); }

// Rows of `width` texts up to the empty text that ends a report.
std::vector<std::vector<std::string>> reportRows(WWWconnection& con, std::size_t width) {
  std::vector<std::vector<std::string>> rows;
  try {
    for (;;) {
      std::string first = ::getString(con);
      // The end mark is an empty text where a row would begin, so the first text of a real row
      // cannot be empty. Empty texts later in a row are ordinary cells.
      if (first.empty()) break;
      std::vector<std::string> row{std::move(first)};
      while (row.size() < width) row.emplace_back(::getString(con));
      // A row is added only once it is complete. A reply that breaks off inside a row loses that
      // row, and the callers can index its cells without checking the length.
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
    // A reply cut short shows the rows read so far.
  }
  return rows;
}

}  // namespace

TCustomerForm::TCustomerForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "CustomerForm";
  Caption = "客戶表格";
  setClientSize(820, 640);
  field(categoryLabel, "客戶類別:", category, 12, 200);
  field(idLabel, "客戶編號:", id, 46, 200);
  field(nameLabel, "客戶名稱:", name_, 80, 280);
  kit::place(nameButton, 450, 80, 70, 28).Caption = "姓氏表";
  field(personLabel, "聯絡人:", person, 114, 200);
  kit::place(XiButton1, 370, 114, 70, 28).Caption = "姓氏表";
  field(telephoneLabel, "手提電話:", telephone, 148, 200);
  field(faxLabel, "傳真:", fax, 182, 200);
  field(emailLabel, "客戶電郵:", email, 216, 280);
  // The address lines leave room for their picker's key left of the
  // cards on the right.
  field(addressLabel, "地址:", address1, 250, 300);
  kit::place(address2, 160, 282, 300, 28);
  kit::place(address3, 160, 314, 300, 28);
  kit::place(address4, 160, 346, 300, 28);
  kit::place(addButton, 468, 250, 70, 28).Caption = "地址表";
  field(remarkLabel, "客戶備註:", remark, 380, 360);
  kit::place(remark, 160, 380, 360, 90);
  field(lastUpdateLabel, "最近更改日期:", lastUpdate, 478, 160);
  field(employeeLabel, "最近更改員工:", employee, 512, 160);
  kit::label(couponLeftLabel, "可用儲值:", 560, 16);
  kit::place(couponLeft, 650, 12, 90, 28);
  kit::place(couponLeftButton, 744, 12, 60, 28).Caption = "詳表";
  kit::label(markLeftLabel, "可用積分:", 560, 50);
  kit::place(markLeft, 650, 46, 90, 28);
  kit::place(markLeftButton, 744, 46, 60, 28).Caption = "詳表";
  kit::label(balanceLabel, "未付餘額:", 560, 84);
  kit::place(balance, 650, 80, 90, 28);
  kit::place(balanceButton, 744, 80, 60, 28).Caption = "詳表";
  kit::label(passwordLabel, "使用儲值密碼:", 560, 118);
  kit::place(password, 680, 114, 120, 28);
  kit::place(blackList, 560, 150, 120, 24).Caption = "黑名單";
  kit::place(grid, 560, 182, 190, 200);
  kit::place(insertButton, 560, 388, 90, 32).Caption = "加入";
  kit::place(deleteButton, 660, 388, 90, 32).Caption = "刪除";
  kit::place(saleReportButton, 560, 430, 120, 32).Caption = "銷售報表";
  kit::place(msgButton, 560, 470, 120, 32).Caption = "傳送短信";
  kit::place(importButton, 560, 510, 120, 32).Caption = "載入";
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TCustomerForm::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::Row(buttonPanel, 100, 8, 44).add(saveButton, 120).add(cancelButton, 120).add(printButton, 120);

  // A drop-down list takes no typed text, so ItemIndex is either -1 or a real choice. The category
  // check and formToRecord both rely on that.
  category.Style = TComboBoxStyle::csDropDownList;
  id.CharCase = TEditCharCase::ecUpperCase;
  password.CharCase = TEditCharCase::ecUpperCase;
  password.PasswordChar = '*';
  // These boxes only display values: formToRecord does not read them back.
  for (TEdit* box : {&lastUpdate, &employee, &couponLeft, &markLeft, &balance}) {
    box->ReadOnly = true;
    box->Color = clSilver;
  }
  lastUpdate.setText(formatDateSlashed(dbDateTime::current()));
  couponLeft.setText("0");
  markLeft.setText("0");
  balance.setText("0");
  grid.setColCount(1);
  // The one row is the heading. It is not fixed yet because, as in the VCL, a grid must keep at
  // least one row that is not fixed; setCards and insertButtonClick fix it once a card row exists.
  grid.setRowCount(1);
  grid.setFixedCols(0);
  grid.Options |= goRowSelect;
  grid.Cells[0][0] = "咭號";
  grid.ColWidths[0] = 170;
  // The shop's message account stays on the server (a till only ever
  // gets it empty), and the message itself goes through the push relay
  // of the terminal's settings: the button is there when that is set.
  msgButton.Visible = !clientSettings().pushRelayUrl.empty();
  importButton.Visible = clientSettings().customerRemarkImport;

  // The remark holds under 64 KB; a category must be chosen.
  rule(remark, "客戶資料太長.", [](const std::string& text) { return text.size() < 65536; });
  check(category, "請選擇類別.", [this] { return category.ItemIndex() >= 0; });
  // The number and the name are kept trimmed.
  const auto checks = saveAction.OnExecute;
  // Wraps the handler already on saveAction, which was copied just before because this assignment
  // replaces it. It runs first, and trimming follows only if it ended with mrOk, so a refused save
  // leaves the boxes as typed.
  saveAction.OnExecute = [this, checks](TObject* sender) {
    checks(sender);
    if (ModalResult != mrOk) return;
    id.setText(trimmedText(id.Text()));
    name_.setText(trimmedText(name_.Text()));
  };

  using Self = TCustomerForm;
  // Enter in the category list acts as Tab and moves to the next box; the key itself is cleared so
  // that it does nothing else.
  category.OnKeyPress = [this](TObject*, char& key) {
    if (key != '\r') return;
    key = 0;
    pressKey(vk::Tab);
  };
  insertButton.OnClick = std::bind_front(&Self::insertButtonClick, this);
  deleteButton.OnClick = std::bind_front(&Self::deleteButtonClick, this);
  passwordLabel.OnClick = std::bind_front(&Self::passwordLabelClick, this);
  nameButton.OnClick = std::bind_front(&Self::nameButtonClick, this);
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  addButton.OnClick = std::bind_front(&Self::addButtonClick, this);
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);
  markLeftButton.OnClick = std::bind_front(&Self::markLeftButtonClick, this);
  balanceButton.OnClick = std::bind_front(&Self::balanceButtonClick, this);
  couponLeftButton.OnClick = std::bind_front(&Self::couponLeftButtonClick, this);
  saleReportButton.OnClick = std::bind_front(&Self::saleReportButtonClick, this);
  msgButton.OnClick = std::bind_front(&Self::msgButtonClick, this);
  helpPage = helpPageOf;
  ActiveControl = &id;
}

// Starts at row 1 to leave out the heading, and keeps the order of the grid. The duplicate check
// and putRecord both use this list.
std::vector<std::string> TCustomerForm::cards() const {
  std::vector<std::string> numbers;
  for (int r = 1; r < grid.RowCount(); ++r) numbers.push_back(grid.cell(0, r));
  return numbers;
}

// Replaces all card rows: three numbers make four rows, and an empty list leaves just the heading,
// for which no fixed row is set.
void TCustomerForm::setCards(const std::vector<std::string>& numbers) {
  grid.setRowCount(1 + static_cast<int>(numbers.size()));
  for (std::size_t i = 0; i < numbers.size(); ++i) grid.Cells[0][static_cast<int>(i) + 1] = numbers[i];
  if (!numbers.empty()) grid.setFixedRows(1);
}

void TCustomerForm::formToRecord(Customer& r) {
  // Must precede the keep calls, which store the texts in the form's buffer; the record is
  // therefore used while the form is alive.
  startFill();
  r.id = keep(id.Text());
  r.name = keep(name_.Text());
  // The record is stamped with the present time and the employee logged in now, not with the date
  // and name on display, which belong to the last change.
  r.lastUpdate = dbDateTime::current();
  r.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  r.email = keep(email.Text());
  r.remark = keep(remark.Text());
  // The version noted by recordToForm goes back unchanged, so the record sent still tells which
  // state was edited.
  r.version = version;
  r.telephone = keep(telephone.Text());
  r.fax = keep(fax.Text());
  r.address1 = keep(address1.Text());
  r.address2 = keep(address2.Text());
  r.address3 = keep(address3.Text());
  r.address4 = keep(address4.Text());
  r.person = keep(person.Text());
  r.password = keep(password.Text());
  r.blackList = blackList.Checked();
  // The list box and categoryIds run in parallel, so the index of one selects the id in the other.
  // The check covers both no choice and an index past the ids.
  const int i = category.ItemIndex();
  if (i >= 0 && static_cast<std::size_t>(i) < categoryIds.size()) {
    r.category = dbReference<CustomerCategory>(static_cast<oid_t>(categoryIds[static_cast<std::size_t>(i)]));
  }
}

void TCustomerForm::recordToForm(const Customer& r) {
  id.setText(r.id);
  name_.setText(r.name);
  person.setText(r.person);
  telephone.setText(r.telephone);
  fax.setText(r.fax);
  email.setText(r.email);
  address1.setText(r.address1);
  address2.setText(r.address2);
  address3.setText(r.address3);
  address4.setText(r.address4);
  remark.setText(r.remark);
  lastUpdate.setText(formatDateSlashed(r.lastUpdate));
  // The stored password never comes back: an empty box keeps it.
  password.setText(r.password != nullptr ? r.password : "");
  blackList.setChecked(r.blackList);
  couponLeft.setText(oneDecimal(r.couponLeft));
  markLeft.setText(oneDecimal(r.markLeft));
  balance.setText(oneDecimal(r.balance));
  version = r.version;
  // An id missing from categoryIds leaves -1, so nothing is selected and the save check asks for a
  // category instead of keeping a wrong one.
  int chosen = -1;
  for (std::size_t i = 0; i < categoryIds.size(); ++i) {
    if (categoryIds[i] == static_cast<std::int32_t>(r.category.getOid())) chosen = static_cast<int>(i);
  }
  category.setItemIndex(chosen);
  std::string who;
  // The box is changed only when a name was found for the stored employee.
  if (storedEmployeeName(static_cast<std::int32_t>(r.employee.getOid()), who)) employee.setText(who);
}

void TCustomerForm::putRecord(WWWconnection& con) {
  Customer r;
  formToRecord(r);
  // The password typed goes to the server (which keeps only its hash); an
  // empty one keeps the stored password.
  writeRecordWithSecrets(r, con);
  const std::vector<std::string> numbers = cards();
  // The cards follow the record as an int32 count and then that many texts, the same layout
  // getRecord reads. The count comes from the list being sent, so the two cannot disagree.
  putValue(con, static_cast<std::int32_t>(numbers.size()));
  for (const std::string& n : numbers) putString(con, n.c_str());
}

// Everything is read before the first box changes, so a reply that fails partway leaves the form
// as it was. The record has to be read first, as the card count comes right after it.
void TCustomerForm::getRecord(WWWconnection& con) {
  Customer r;
  readRecord(r, con);
  std::vector<std::string> numbers;
  const std::int32_t n = getValue<std::int32_t>(con);
  for (std::int32_t i = 0; i < n; ++i) numbers.emplace_back(::getString(con));
  recordToForm(r);
  setCards(numbers);
}

void TCustomerForm::insertButtonClick(TObject*) {
  std::string number;
  if (!inputString("請輸入咭號:", number, this, false)) return;
  // Raises a to z only and leaves other bytes alone. It is done before the comparison so that
  // "ab12" is recognised as the "AB12" already listed.
  for (char& c : number) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const std::string& n : cards()) {
    if (n == number) {
      showMessageBox(number + "已存在, 不能加入.", this);
      return;
    }
  }
  // The old row count is the index of the new last row: with a heading and two cards it is 3. The
  // card is only in the grid until the form is saved.
  const int row = grid.RowCount();
  grid.setRowCount(row + 1);
  grid.Cells[0][row] = number;
  grid.setFixedRows(1);
}

void TCustomerForm::deleteButtonClick(TObject*) {
  const int row = grid.Selection().Top;
  // Row 0 is the heading and cannot be deleted; the upper bound guards against a selection outside
  // the grid.
  if (row < 1 || row >= grid.RowCount()) return;
  if (!askYesNo("刪除咭號 '" + grid.cell(0, row) + "' 嗎?", this)) return;
  grid.RemoveRows(row, 1);
}

void TCustomerForm::passwordLabelClick(TObject*) {
  std::string typed;
  // A cancelled pad leaves the box as it was, which matters because an empty box and a typed one
  // mean different things when saved.
  if (typePasswordOnPad(this, typed)) password.setText(typed);
}

void TCustomerForm::nameButtonClick(TObject*) { pickSurname(this, connection, name_); }

void TCustomerForm::XiButton1Click(TObject*) { pickSurname(this, connection, person); }

void TCustomerForm::addButtonClick(TObject*) { pickAddress(this, connection, address1, address2, address3, address4); }

void TCustomerForm::importButtonClick(TObject*) {
  // The order of this array is the meaning of the lines. A remark of "A\r\nB\r\nC" puts A in the
  // name, B in address1 and C in address2; the last two address boxes keep their text. An empty
  // line in between clears its box.
  TEdit* lines[] = {&name_, &address1, &address2, &address3, &address4};
  const std::string text = remark.Text();
  std::size_t start = 0;
  for (TEdit* box : lines) {
    if (start >= text.size()) break;
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The search splits at the line feed, so a carriage return before it would otherwise end up in
    // the box.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    box->setText(line);
    start = end + 1;
  }
  remark.setText("");
}

void TCustomerForm::printActionExecute(TObject*) { printFormControls(*this); }

void TCustomerForm::history(ReportCodeText report, const std::string& what, const TEdit& current,
                            const std::vector<std::string>& captions) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // The request is the report code followed by the customer's id; the code also tells
  // replyRowTexts how many texts each row has.
  putString(con, report.text);
  putValue<std::int32_t>(con, customerOid);
  if (!orders::exchange(con, REPORT)) return;
  DetailReportView view;
  view.rows = reportRows(con, static_cast<std::size_t>(replyRowTexts(report.text)));
  // A customer without such sales gets no window.
  if (view.rows.empty()) return;
  view.connection = connection;
  view.mode = DetailReportView::openSale;
  view.customerOid = customerOid;
  view.caption = "客戶 '" + name_.Text() + "' " + what;
  view.title = "至 " + DateToStr(Date());
  view.columns = {{"ID", 1}, {"日期", 80}, {"銷售編號", 100}};
  // The captions follow three fixed columns, so the first two name cells 3 and 4 of the reply and
  // the third names the balance added below.
  for (const std::string& c : captions) view.columns.emplace_back(c, 80);
  // The newest row shows the value the customer holds now; each earlier
  // one the value after its sale.
  orders::Money value = amountIn(current.Text());
  // Walks from the last row, the newest, backwards and undoes each sale. With 50 now, a newest row
  // of 40 gained and 20 used shows 50; the value then becomes 50 - (40 - 20) = 30, which the row
  // before it shows. The balance is appended after the reply's cells, so indexes 3 and 4 stay
  // valid.
  for (auto row = view.rows.rbegin(); row != view.rows.rend(); ++row) {
    row->push_back(orders::formatMoney(value, false, decimals));
    value -= amountIn((*row)[3]) - amountIn((*row)[4]);
  }
  showDetailReport(this, view);
}

void TCustomerForm::markLeftButtonClick(TObject*) {
  // The box passed must hold the total that the report's rows add up to, since the running balance
  // starts from it. The same pairing applies to the two methods below.
  history("SO_CUSTOMER_MARK", "積分報表", markLeft, {"所得積分", "積分使用", "積分餘額"});
}

void TCustomerForm::balanceButtonClick(TObject*) {
  history("SO_CUSTOMER_AR", "未付報表", balance, {"賒帳金額", "支付金額", "付款餘額"});
}

void TCustomerForm::couponLeftButtonClick(TObject*) {
  history("SO_CUSTOMER_COUPON", "儲值報表", couponLeft, {"購買", "使用", "餘額"});
}

void TCustomerForm::msgButtonClick(TObject*) {
  std::string message;
  if (!inputString("請輸入信息:", message, this, false)) return;
  // Sent through a hidden system options form; nothing is said back.
  TSystemOptionForm sender(this);
  sender.sendPushMessage(telephone.Text(), message);
}

void TCustomerForm::saleReportButtonClick(TObject*) {
  const dbDateTime today = dbDateTime::currentDate();
  // The range ends at the last second of today, so that sales made during the day are included.
  showCustomerProductHistory(*this, name_.Text(), dbDateTime::fromDate(2001, 1, 1),
                             dbDateTime::fromDate(today.year(), today.month(), today.day(), 23, 59, 59));
}

void showCustomerProductHistory(TCustomerForm& form, const std::string& customerName, const dbDateTime& from,
                                const dbDateTime& to) {
  // Without a customer id or a connection there is nothing to ask for. Unlike history, an empty
  // reply still opens a window here, holding just the totals row.
  if (form.customerOid == 0 || form.connection == nullptr) return;
  WWWconnection& con = *form.connection;
  putString(con, reportCode("SO_CUSTOMER_PRODUCT"));
  // The period goes first, start before end, and the customer's id last; the order is part of the
  // request.
  putValue<std::int32_t>(con, from.stamp);
  putValue<std::int32_t>(con, to.stamp);
  putValue<std::int32_t>(con, form.customerOid);
  if (!orders::exchange(con, REPORT)) return;
  DetailReportView view;
  view.rows = reportRows(con, static_cast<std::size_t>(replyRowTexts("SO_CUSTOMER_PRODUCT")));
  view.connection = form.connection;
  view.mode = DetailReportView::customerProduct;
  view.customerOid = form.customerOid;
  view.from = from;
  view.to = to;
  view.caption = "客戶 '" + customerName + "' 銷售報表";
  view.title = "由 " + formatDateSlashed(from) + " 至 " + formatDateSlashed(to);
  // An employee without this right gets cost and profit columns of width 0, and the loop below
  // also replaces their cells, so widening a column reveals no figures.
  const bool cost = currentEmployee->productCost;
  view.columns = {{"ID", 1},   {"貨品類別", 80}, {"貨品名稱", 310},          {"單價", 60},
                  {"數量", 40}, {"金額", 80},     {"成本", cost ? 60 : 0}, {"利潤", cost ? 60 : 0}};
  // The four sums belong to cells 4 to 7: quantity, amount, cost and profit. Cell 5, the amount,
  // therefore goes to sums[1].
  orders::Money sums[4];
  for (std::vector<std::string>& row : view.rows) {
    // Done before the adding, so the cost and profit totals stay 0 as well.
    if (!cost) row[6] = row[7] = "NA";
    // "NA" adds nothing.
    for (int c = 4; c < 8; ++c) sums[c - 4] += amountIn(row[static_cast<std::size_t>(c)]);
  }
  // Four leading texts fill the columns before the quantity, which lines the sums up with cells 4
  // to 7. The row is appended after the loop so that it is not added into its own totals, and
  // totalsRow marks it for the view.
  std::vector<std::string> totals{"", "總數", "", ""};
  totals.push_back(orders::formatMoney(sums[0], true, form.decimals));
  for (int c = 1; c < 4; ++c) totals.push_back(orders::formatMoney(sums[c], false, form.decimals));
  view.rows.push_back(std::move(totals));
  view.totalsRow = true;
  showDetailReport(&form, view);
}
