/*
 * Lists sales page by page as filtered on the server, and opens, copies, voids, restores, prints
 * and imports them. The filter controls become query text, the dates travel beside it, and the
 * reply is read back in the server's order. Column 0 keeps a sale's object id, the key for what is
 * done to its row. Opening and copying both prepare an order screen through loadSaleInto and run
 * it modally. The form also serves unshown, to open a single sale, so Showing() decides whether
 * the list itself is touched.
 */
#include "client/records/so_list_form.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/forms/record_form_base.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/invoice_programs.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/order_screen.h"
#include "client/reports/report_links.h"
#include "client/sheets/sale_import_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/sales_order.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// These texts are compared with cells the server filled (columns 4 and 16) to tell what state a
// sale is in, so they must stay equal to what it sends.
const char* const voided = "是";
const char* const notVoided = "否";

// The screen's results the caller carries out: delete, split, change seat
// and merge; and the seat-holding checkout.
constexpr int screenCancelled = 2, screenDeleted = 3, screenSplit = 4, screenChangeSeat = 5, screenMerge = 8,
              screenKeptSeat = 9;
// Update bit 5: "銷售單儲存".
constexpr std::int32_t saveSalesRight = 1 << 5;

// True when the entire text is one integer that fits 64 bits: "123" and "-5" pass; "", "12a", "+5"
// and " 7" do not. A text that passes goes into a query unquoted.
bool wholeNumber(const std::string& text) {
  std::int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The seconds of a picker's date at the time of day typed as "HH:MM" (the
// seconds 59 when the minutes end in 9, so "23:59" reaches the day's end);
// another text keeps the picker's own time.
std::int32_t stampOf(const TDateTimePicker& picker, const std::string& time) {
  int hour = -1, minute = -1;
  if (time.size() == 5 && time[2] == ':' && std::isdigit(static_cast<unsigned char>(time[0])) &&
      std::isdigit(static_cast<unsigned char>(time[1])) && std::isdigit(static_cast<unsigned char>(time[3])) &&
      std::isdigit(static_cast<unsigned char>(time[4]))) {
    hour = (time[0] - '0') * 10 + (time[1] - '0');
    minute = (time[3] - '0') * 10 + (time[4] - '0');
  }
  TDateTime value = picker.DateTime();
  // The digit test alone is not enough: "24:10" has the right shape but is out of range, so the
  // picker's time stays. "08:15" gives 08:15:00 and "08:19" gives 08:19:59.
  if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60)
    value = DateOf(value) + EncodeTime(hour, minute, minute % 10 == 9 ? 59 : 0);
  return static_cast<std::int32_t>(fromTDateTime(value).stamp);
}

// Local time in fixed positions. writeCancelFiles relies on this, cutting the date out again as
// the first ten characters.
std::string dateTimeText(std::int32_t seconds) {
  const time_t t = seconds;
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// "HH:MM:SS" of a date; "00:00:00" for one not set.
std::string timeHms(const dbDateTime& date) {
  // A negative stamp stands for a date not set.
  if (date.stamp < 0) return "00:00:00";
  const time_t t = date.stamp;
  struct tm local {};
  localtime_r(&t, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The terminal's invoice settings: invoices on when the row exists and
// asks for paper or electronic invoices.
bool invoicesOn() {
  // A closed local database counts as a terminal without invoices.
  if (!localDatabase().isOpen()) return false;
  dbCursor<InvoicePort> port;
  const InvoicePort* p = firstInvoicePort(port);
  // Worked out before the commit, while the cursor's row is still there to read.
  const bool on = p != nullptr && (p->needInvoice || p->useElecInvoice);
  localDatabase().commit();
  return on;
}

// The first receipt setting decides. With no row or a closed database openSale falls back to the
// ordinary sales screen.
bool usesAlternateScreen() {
  if (!localDatabase().isOpen()) return false;
  dbCursor<ReceiptSetting> receipt;
  const bool alt = receipt.selectAll() > 0 && receipt.current()->useSOL;
  localDatabase().commit();
  return alt;
}

// Looks the control up by its component name, because the two kinds of screen need not have the
// same keys. A name that is not found is passed over silently, so renaming a control on a screen
// also means changing the name here.
void setVisible(OrderScreen& screen, const char* name, bool visible) {
  if (auto* c = dynamic_cast<TControl*>(screen.form().FindComponent(name))) c->Visible = visible;
}

}  // namespace

// ---- the void reason dialog -------------------------------------------------------------

TInputReasonForm::TInputReasonForm(TComponent* owner) : TForm(owner) {
  using Self = TInputReasonForm;
  Name = "InputReasonForm";
  Caption = "輸入原因";
  Position = TPosition::poScreenCenter;
  setClientSize(420, 200);
  kit::label(msg, *this, "請輸入注銷原因:", 12, 12);
  kit::place(inputText, *this, 12, 36, 396, 28);
  kit::Row(*this, 12, 76, 36, 6).add(reason1, 96).add(reason2, 96).add(reason3, 96).add(reason4, 96);
  kit::Row(*this, 200, 150, 36, 8).add(YesButton, 100).add(NoButton, 100);
  kit::bindAction(YesAction, "確定 F4", "F4", std::bind_front(&Self::YesActionExecute, this));
  kit::bindAction(NoAction, "取消 Esc", "Esc", std::bind_front(&Self::NoActionExecute, this));
  YesButton.setAction(&YesAction);
  NoButton.setAction(&NoAction);
  // The reason keys start hidden; inputReason shows those the terminal has a text for.
  for (TButton* b : {&reason1, &reason2, &reason3, &reason4}) {
    b->Visible = false;
    b->OnClick = std::bind_front(&Self::reasonClick, this);
  }
  inputText.OnKeyPress = std::bind_front(&Self::inputTextKeyPress, this);
}

void TInputReasonForm::YesActionExecute(TObject*) {
  // A blank reason leaves the dialog open without a message, so mrOk means that inputText holds
  // something.
  if (!trimmedText(inputText.Text()).empty()) ModalResult = mrOk;
}

void TInputReasonForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }

void TInputReasonForm::inputTextKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Enter is swallowed here, so the edit box does not handle it as well, and then acts like F4.
  key = 0;
  YesActionExecute(this);
}

// Copies the key's text into the input box before closing, so inputReason reads one place whether
// the reason was typed or picked.
void TInputReasonForm::reasonClick(TObject* sender) {
  auto* b = dynamic_cast<TButton*>(sender);
  if (b == nullptr || b->Caption.empty()) return;
  inputText.setText(b->Caption);
  ModalResult = mrOk;
}

// ---- the list ----------------------------------------------------------------------------

TSOListForm::TSOListForm(TComponent* owner) : TPagedListForm(owner) {
  using Self = TSOListForm;
  Name = "SOListForm";
  Caption = "銷售列表";
  table = "SO";
  helpPage = "/client_help/so.htm";
  filterAfterServerCondition = true;
  // deleteActionExecute works on a single row, the one selectedRow answers.
  multiDelete = false;
  noSelection = "請先選擇資料.";
  setClientSize(1000, 640);
  kit::dock(filterPanel, TAlign::alTop, 112);
  TPanel& p = filterPanel;
  kit::label(Label1, p, "日期由", 8, 12);
  kit::place(fromDate, p, 56, 8, 110, 28);
  kit::place(fromTime, p, 170, 8, 56, 28);
  kit::label(Label2, p, "至", 232, 12);
  kit::place(toDate, p, 252, 8, 110, 28);
  kit::place(toTime, p, 366, 8, 56, 28);
  kit::label(branchLabel, p, "分店:", 432, 12);
  kit::place(branch, p, 470, 8, 120, 28).Style = TComboBoxStyle::csDropDownList;
  kit::label(idLabel, p, "銷售編號", 600, 12);
  kit::place(id, p, 660, 8, 100, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(invoiceLabel, p, "發票編號", 770, 12);
  kit::place(invoiceNo, p, 830, 8, 110, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(customerIdLabel, p, "客戶編號", 8, 44);
  kit::place(customerId, p, 68, 40, 90, 28);
  kit::label(customerLabel, p, "客戶名稱", 166, 44);
  kit::place(customer, p, 226, 40, 100, 28);
  kit::label(productLabel, p, "貨品名稱", 334, 44);
  kit::place(productName, p, 394, 40, 100, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(barcodeLabel, p, "貨品條碼", 502, 44);
  kit::place(barcode, p, 562, 40, 100, 28).CharCase = TEditCharCase::ecUpperCase;
  kit::label(remarkLabel, p, "備註", 670, 44);
  kit::place(remark, p, 706, 40, 100, 28);
  kit::label(paymentLabel, p, "付款方式:", 8, 78);
  kit::place(payment, p, 72, 74, 110, 28).Style = TComboBoxStyle::csDropDownList;
  kit::label(Label11, p, "銷售類別:", 190, 78);
  kit::place(soCategory, p, 254, 74, 110, 28).Style = TComboBoxStyle::csDropDownList;
  kit::place(cancel, p, 374, 74, 80, 28).Caption = "未注銷";
  kit::place(couponUse, p, 456, 74, 80, 28).Caption = "使用儲值";
  kit::Row(p, 540, 72, 32, 4).add(searchButton, 60).add(closeButton2, 80);
  kit::label(totalText, p, "", 830, 44);
  closeButton2.setAction(&closeAction);
  // Needed only when the action panel, with its own close button, is hidden; FormShow decides.
  closeButton2.Visible = false;
  fromTime.setText("00:00");
  toTime.setText("23:59");
  fromDate.setDateTime(Date());
  // The 23:59 of the picker matters only when toTime is unreadable; normally stampOf takes the
  // date alone and adds 23:59:59.
  toDate.setDateTime(Date() + EncodeTime(23, 59, 0));
  // Checked means sales still in force. Unchecking it shows the voided ones alone, not both kinds
  // together.
  cancel.setChecked(true);
  // Entry 0 of these boxes stands for no restriction, so entry i belongs to element i - 1 of the
  // matching object id list.
  branch.Items.assign(1, "所有");
  branch.setItemIndex(0);
  payment.Items.assign(1, "所有");
  payment.setItemIndex(0);
  soCategory.Items.assign(1, "所有");
  soCategory.setItemIndex(0);
  if (clientSettings().salesCountryLabels) Label11.Caption = "銷售國家:";

  // The action panel: 注消, 複製加入, 列印, 匯入銷售, 關閉.
  insertButton.Visible = false;
  updateButton.Visible = false;
  // F2 and F3 get handlers that do nothing: this list offers neither insertion nor editing through
  // them, and a sale is opened from the grid.
  kit::bindAction(insertAction, "加入 F2", "F2", [](TObject*) {});
  kit::bindAction(updateAction, "檢視 F3", "F3", [](TObject*) {});
  kit::bindAction(deleteAction, "注消 F4", "F4", std::bind_front(&Self::deleteActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  kit::Row(actionPanel, 8, 8, 40).add(deleteButton, 90).add(copyButton, 90).add(printButton, 90).add(ImportButton, 90);
  kit::place(closeButton, actionPanel, 820, 8, 90, 40);
  kit::label(Label4, actionPanel, "說明: 銷售編號尋找請輸入最後數字", 8, 4);
  Label4.Top = 50;
  // The note goes under the keys: the panel is tall enough to show it.
  actionPanel.Height = 68;
  copyButton.Caption = "複製加入";
  copyButton.Hint = "加入資料";
  printButton.setAction(&printAction);
  ImportButton.Caption = "匯入銷售";
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  ImportButton.OnClick = std::bind_front(&Self::ImportButtonClick, this);

  // Other methods address these columns by number: 0 id, 1 time, 2 sale number, 4 voided, 8 seat,
  // 13 total, 14 invoice number, 16 settled. Inserting or moving a column here means changing
  // those numbers too, and the order must match the cells the server sends.
  columns({
      {"ID", 1},       {"時間", 120},    {idLabel.Caption.c_str(), 70}, {"客戶", 100},    {"注銷", 40},
      {"員工", 60},    {"付款方式", 60}, {"銷售類別", 60},              {"座位", 60},     {"備註", 100},
      {"數量", 50},    {"稅額", 80},     {"未稅總額", 80},              {"總金額", 80},   {"發票編號", 90},
      {"暫存單號", 80}, {"已埋", 30},
  });
  if (clientSettings().salesCountryLabels) grid.Cells[7][0] = "銷售國家";
  if (invoicesOn()) {
    grid.Cells[13][0] = "含稅總額";
  } else {
    // The tax, net total and invoice number columns are narrowed to nothing instead of left out,
    // so the column numbers stay the same with and without invoices.
    for (int c : {11, 12, 14}) grid.ColWidths[c] = 0;
  }
  // Quantity and tax sort by value.
  sortColumnsByValue(10, 11);
  // The picker answers a person's click on a sale, never the list moving
  // its own current row (a page loaded selects its first row): the first
  // sale of the day would otherwise open by itself as the list opens.
  grid.OnClickCell = [this](TObject* sender, int row, int) {
    if (row >= grid.FixedRows()) gridClick(sender);
  };
  grid.OnDblClick = std::bind_front(&Self::gridDblClick, this);
  // The figures from 數量 on stand right-aligned.
  grid.DefaultDrawing = false;
  grid.OnDrawCell = [this](TObject*, int col, int row, TRect rect, TGridDrawState) {
    drawListCell(grid, col, row, rect, 9);
  };

  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  // FormShow refills two of these boxes and sets their index. loading_ keeps such changes from
  // starting a search before the form is ready.
  for (TComboBox* box : {&branch, &payment, &soCategory})
    box->OnChange = [this](TObject*) {
      if (!loading_) searchButtonClick(this);
    };
  // Attached after the box was checked above, so building the form sends no request.
  cancel.OnClick = [this](TObject*) { searchButtonClick(this); };
  couponUse.OnClick = [this](TObject*) { searchButtonClick(this); };
  for (TEdit* box : {&id, &invoiceNo, &customerId, &customer, &productName, &barcode, &remark, &fromTime, &toTime})
    box->OnKeyPress = std::bind_front(&Self::idKeyPress, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

TSOListForm::~TSOListForm() = default;

// Fills a box and its object ids in step. The reply is a count followed by id, code and name for
// each entry; the code must be read even though it is not used. Without a connection or after a
// failed exchange the box offers just "所有".
void TSOListForm::fillChoice(const char* name, TComboBox& box, std::vector<std::int32_t>& oids) {
  box.Items.assign(1, "所有");
  oids.clear();
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, name);
  if (!orders::exchange(con, LISTRECORD)) return;
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t oid = getValue<std::int32_t>(con);
      ::getString(con);  // the code
      box.Items.push_back(::getString(con));
      oids.push_back(oid);
    }
  } catch (const LinkError&) {
    // Keeps the complete entries of a reply cut short: with two ids read, the box is held to three
    // lines, "所有" and two names.
    box.Items.resize(oids.size() + 1);
  }
}

// Both choices are filled again and set back to "所有" each time the form shows; the page is then
// loaded once, after the boxes have settled.
void TSOListForm::FormShow(TObject*) {
  loading_ = true;
  fillChoice("PaymentMethod", payment, paymentOids);
  fillChoice("SOCategory", soCategory, categoryOids);
  payment.setItemIndex(0);
  soCategory.setItemIndex(0);
  loading_ = false;
  loadPage();
  closeButton2.Visible = !actionPanel.Visible;
}

// ---- the filter and the page ---------------------------------------------------------------

std::vector<std::string> TSOListForm::conditions() const {
  // Each control in use adds one condition; one left empty or on "所有" adds none.
  std::vector<std::string> c;
  // Numbers go in only as whole numbers; anything else finds no sale.
  const auto number = [](const std::string& field, const std::string& text) {
    // The two halves contradict each other, so the condition is well formed yet matches no sale:
    // "12a" gives count=0 and count=1.
    return wholeNumber(text) ? field + "=" + text : field + "=0 and " + field + "=1";
  };
  const int b = branch.ItemIndex();
  // Item 0 is "所有" and item 3 takes branchOids[2]. The upper bound guards against a box with more
  // names than there are ids.
  if (b >= 1 && b <= static_cast<int>(branchOids.size()))
    c.push_back("branch=" + std::to_string(branchOids[static_cast<std::size_t>(b - 1)]));
  // A sale may have no customer, so the null test has to come before the name is looked at.
  if (const std::string t = trimmedText(customer.Text()); !t.empty())
    c.push_back("customer!=null and " + likeCondition("customer.name", t));
  if (const std::string t = trimmedText(customerId.Text()); !t.empty())
    c.push_back("customer!=null and customer.id=" + quotedText(t));
  if (const std::string t = trimmedText(remark.Text()); !t.empty()) c.push_back(likeCondition("remark", t));
  const std::string invoice = invoiceNo.Text();
  // Ten characters, counted before trimming, are read as a two-character prefix and a number:
  // "AB12345678" becomes init 'AB' and count=12345678. Any other length is searched as the number
  // alone, whatever the prefix.
  if (invoice.size() == 10) {
    c.push_back("init=" + quotedText(invoice.substr(0, 2)) + " and " + number("count", invoice.substr(2)));
  } else if (const std::string t = trimmedText(invoice); !t.empty()) {
    c.push_back(number("count", t));
  }
  // One matching line is enough for the sale to be listed. The same holds for the barcode below.
  if (const std::string t = trimmedText(productName.Text()); !t.empty())
    c.push_back("exists i:(" + likeCondition("items[i].product.name", t) + ")");
  if (const std::string t = trimmedText(barcode.Text()); !t.empty())
    c.push_back("exists i:(" + likeCondition("items[i].product.barcode", t) + ")");
  const int pay = payment.ItemIndex();
  // A sale can be paid in up to three parts. A method counts only where its part is not zero, so a
  // method left in an unused part does not bring the sale up.
  if (pay >= 1 && pay <= static_cast<int>(paymentOids.size())) {
    const std::string p = std::to_string(paymentOids[static_cast<std::size_t>(pay - 1)]);
    // The conditions inside lean on "and" binding tighter than "or"; the outer parentheses keep
    // the group whole beside the other conditions.
    c.push_back("(receive1!=0 and payment=" + p + " or receive2!=0 and payment2=" + p +
                " or receive3!=0 and payment3=" + p + ")");
  }
  const int cat = soCategory.ItemIndex();
  if (cat >= 1 && cat <= static_cast<int>(categoryOids.size()))
    c.push_back("soCategory=" + std::to_string(categoryOids[static_cast<std::size_t>(cat - 1)]));
  // With another voidState no condition on voiding is added here, and the check box has no say.
  if (voidState == VoidState::byCheckBox) c.push_back(cancel.Checked() ? "cancel=false" : "cancel=true");
  if (couponUse.Checked()) c.push_back("couponUse>0");
  return c;
}

// A typed sale number replaces the other filters: "1024" gives just id=1024, while "10x" gives a
// condition that no sale meets. With the box empty the base class supplies the text.
std::string TSOListForm::filterText() const {
  // A sale number stands alone: the server then ignores the dates too.
  if (const std::string n = trimmedText(id.Text()); !n.empty())
    return wholeNumber(n) ? "id=" + n : "id=0 and id=1";
  return TPagedListForm::filterText();
}

// The dates are no part of the filter text. They go as two 32-bit stamps, from before to.
void TSOListForm::putParameters(WWWconnection& con) {
  putValue<std::int32_t>(con, stampOf(fromDate, fromTime.Text()));
  putValue<std::int32_t>(con, stampOf(toDate, toTime.Text()));
}

// The sums must be taken from the reply exactly when the server sends them; otherwise the cells
// after them would be read one value off. pageTotal and pageOffset therefore have to be current by
// the time this runs.
void TSOListForm::readBeforeRows(WWWconnection& con) {
  // The sums over every matching sale come only with rows to show.
  if (pageTotal != 0 && pageOffset < pageTotal) totalText.Caption = ::getString(con);
}

// Column 1 comes as a 32-bit stamp and the others as strings. Reading a cell as the wrong type
// would misread the rest of the reply as well.
std::string TSOListForm::readCell(WWWconnection& con, int col) {
  if (col == 1) return dateTimeText(getValue<std::int32_t>(con));
  return ::getString(con);
}

void TSOListForm::idKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  // The page has to load before the box is emptied, because the filter is read from it. The
  // customer number is left standing, while the other boxes are cleared for the next entry.
  loadPage();
  if (sender != &customerId) {
    if (auto* box = dynamic_cast<TEdit*>(sender)) box->setText("");
  }
}

// Answers 0 for no sale, which cannot be mistaken for a row because row 0 is the title. A row with
// an empty id cell, as in a list without data, also counts as none.
int TSOListForm::selectedRow() const {
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) return 0;
  const int row = rows.front();
  return row >= 1 && row < grid.RowCount() && !grid.cell(0, row).empty() ? row : 0;
}

void TSOListForm::gridDblClick(TObject*) {
  const int row = selectedRow();
  if (row == 0) {
    showMessageBox(noSelection, this);
    return;
  }
  // As a picker the list answers OK to whoever opened it instead of opening the sale here.
  if (!pickerMode()) openSale(std::atoi(grid.cell(0, row).c_str()));
  else ModalResult = mrOk;
}

// A single click acts in picker mode alone. mrNo is the answer on which showSalesRecords reads the
// chosen row back.
void TSOListForm::gridClick(TObject*) {
  if (!pickerMode()) return;
  const int row = selectedRow();
  if (row == 0) return;
  // An open sale goes back to the main window; a settled or voided one opens.
  if (grid.cell(4, row) == notVoided && grid.cell(16, row) == notVoided) ModalResult = mrNo;
  else openSale(std::atoi(grid.cell(0, row).c_str()));
}

// ---- opening a sale -------------------------------------------------------------------------

bool TSOListForm::loadSaleInto(OrderScreen& screen, std::int32_t soOid, bool copy) {
  // The sale is fetched here for its branch, number and state; the screen then loads the order
  // itself by object id. Both steps use the connection, which must not be null: openSale and
  // copyButtonClick test it first.
  screen.setConnection(connection);
  WWWconnection& con = *connection;
  putString(con, "SO");
  putValue<std::int32_t>(con, soOid);
  SO sale;
  std::string number;
  // The reply begins with the sale's date and time; -2 when refused.
  bool fetched = exchange(SELECT) != STATUS_REFUSED;
  if (fetched) {
    try {
      // The number follows the record in the reply, so the record must be read first. A reply that
      // breaks off in either is treated like a refusal.
      readRecord(sale, con);
      number = ::getString(con);
    } catch (const LinkError&) {
      fetched = false;
    }
  }
  if (!fetched) {
    showMessageBox("無法檢視.", this);
    return false;
  }
  const bool cancelled = sale.cancel;
  const bool completed = sale.completed;
  // A copy starts as a new order, so it is not completed even when its source was. openSale reads
  // this flag once the screen has closed.
  openedCompleted_ = completed && !copy;
  const std::int32_t saleBranch = static_cast<std::int32_t>(sale.branch.getOid());
  // The list only narrows the keys; the screen's own loading comes after
  // and has the last word, so a settled order that keeps its seat cannot
  // be saved or settled again from here.
  const bool mayStore = (currentEmployee->updatePermission & saveSalesRight) != 0;
  // A copy is not stored yet, so it offers save-and-print and no plain printing. An existing sale
  // offers its two save keys only when it is not voided, the list is no picker and the employee
  // holds the right to store.
  if (copy) {
    setVisible(screen, "savePrintButton", true);
    screen.printButton().Visible = false;
    setVisible(screen, "breakButton", !pickerMode());
    setVisible(screen, "changeButton", !pickerMode());
  } else {
    screen.printButton().Visible = true;
    setVisible(screen, "savePrintButton", !(cancelled || pickerMode() || !mayStore));
    screen.saveButton().Visible = !pickerMode() && !cancelled && mayStore;
  }
  if (!(copy ? screen.openStoredCopy(soOid) : screen.openStoredOrder(soOid, completed))) return false;
  // A copy must not carry the number of the sale it came from, so it starts with none.
  screen.setOrderNumber(copy ? "" : number);
  screen.setRights(currentEmployee->updatePermission, currentEmployee->deletePermission);

  // The screen's branch box: the main window's branches, the sale's chosen.
  std::vector<std::string> names;
  // "所有" is dropped, because a sale belongs to one branch. A list used without being filled, as
  // when a sale is opened directly, has no further entries and takes the session's names instead.
  if (branch.Items.size() > 1) names.assign(branch.Items.begin() + 1, branch.Items.end());
  else names = sessionBranchNames();
  TComboBox& box = screen.branchList();
  box.Items = names;
  // names and branchOids are expected in the same order, so the position of the id is also the
  // item to choose: the third id selects item 2.
  const auto at = std::find(branchOids.begin(), branchOids.end(), saleBranch);
  const int index = at != branchOids.end() ? static_cast<int>(at - branchOids.begin()) : -1;
  // A branch the main window does not list: no entry chosen, the sale's own
  // branch for the picker's prices.
  box.setItemIndex(index < static_cast<int>(names.size()) ? index : -1);
  // The product picker outlives this call, so its price branch is set and its page reloaded for
  // this sale; otherwise it would go on showing the prices of the branch used before.
  if (productListForm != nullptr) {
    productListForm->actionPanel.Visible = false;
    productListForm->priceBranch = saleBranch;
    productListForm->loadPage();
  }
  screen.setBranch(saleBranch);
  return true;
}

// Opens one sale and waits for its screen. Answers 0 when the sale could not be opened, the modal
// result itself for delete, split, seat change and merge, and the screen's own result() otherwise.
// The public flags are reset first, so a failed opening leaves nothing over from the sale before.
std::int32_t TSOListForm::openSale(std::int32_t soOid) {
  saleCompleted = false;
  heldSeatCheckout = false;
  lastScreenResult = 0;
  deletingLink.reset();
  if (connection == nullptr) return 0;
  std::unique_ptr<OrderScreen> screen =
      makeOrderScreen(usesAlternateScreen() ? OrderScreenKind::alternate : OrderScreenKind::sales, this);
  if (!screen) return 0;
  // These keys end the screen with a result that the caller of openSale has to carry out. Opened
  // from the list on display there is no such caller, so they are hidden.
  if (Showing()) {
    for (const char* name : {"deleteButton", "mergeButton", "changeButton", "breakButton", "splitButton"})
      setVisible(*screen, name, false);
  }
  if (!loadSaleInto(*screen, soOid, false)) return 0;
  // A sale opened without the list goes through start() first; if that answers false, no screen is
  // shown.
  if (!Showing() && !screen->start()) return 0;
  if (screenReady) screenReady(*screen);
  const int result = screen->form().ShowModal();
  lastScreenResult = result;
  heldSeatCheckout = result == screenKeptSeat;
  // The caller finishes these operations, so screenClosed is not called, the list is not reloaded
  // and saleCompleted stays false.
  if (result == screenDeleted || result == screenSplit || result == screenChangeSeat || result == screenMerge) {
    // Has to be taken now: the screen is destroyed when this method returns.
    if (result == screenDeleted) deletingLink = screen->deletingLink();
    return result;
  }
  if (screenClosed) screenClosed(*screen);
  // A cancelled screen leaves the page as it is; after another result the sale may read
  // differently, so the page is fetched again.
  if (result != screenCancelled && Showing()) loadPage();
  // The screen holds the flag it was given, or set by its checkout.
  saleCompleted = openedCompleted_ || screen->completed();
  return screen->result();
}

void TSOListForm::copyButtonClick(TObject*) {
  if (connection == nullptr) return;
  const int row = selectedRow();
  if (row == 0) {
    showMessageBox(noSelection, this);
    return;
  }
  // Copying uses the sales screen even on a terminal set to the alternate one.
  std::unique_ptr<OrderScreen> screen = makeOrderScreen(OrderScreenKind::sales, this);
  if (screen) {
    screen->saveButton().Visible = false;
    setVisible(*screen, "breakButton", false);
    setVisible(*screen, "mergeButton", false);
    if (loadSaleInto(*screen, std::atoi(grid.cell(0, row).c_str()), true)) {
      // The copy is entered under the employee at work now, which is set after loading so that it
      // is not overwritten by the source sale's data.
      screen->setEmployee(currentEmployeeOid, currentEmployeeName);
      if (screenReady) screenReady(*screen);
      screen->form().ShowModal();
    }
  }
  // Reloads whatever the screen answered, unlike openSale, since a stored copy is a further row.
  loadPage();
}

// ---- voiding --------------------------------------------------------------------------------

std::int32_t TSOListForm::sendRemove(const char* name, std::int32_t oid) {
  // Voiding ("SO") and restoring ("SO_RESTORE") share this message: name, sale, employee. The
  // caller must have tested the connection.
  putString(*connection, name);
  putValue<std::int32_t>(*connection, oid);
  putValue<std::int32_t>(*connection, currentEmployeeOid);
  return exchange(REMOVE);
}

// Answers false when the dialog is cancelled and then leaves reason untouched.
bool TSOListForm::inputReason(std::string& reason) {
  TInputReasonForm dialog(this);
  if (localDatabase().isOpen()) {
    dbCursor<InvoicePort> port;
    if (const InvoicePort* p = firstInvoicePort(port)) {
      // These point into the cursor's row, so the texts are copied into the captions before the
      // commit below.
      const char* texts[] = {p->reason1, p->reason2, p->reason3, p->reason4};
      TButton* buttons[] = {&dialog.reason1, &dialog.reason2, &dialog.reason3, &dialog.reason4};
      for (int i = 0; i < 4; ++i) {
        if (texts[i] == nullptr || *texts[i] == '\0') continue;
        buttons[i]->Caption = texts[i];
        buttons[i]->Visible = true;
      }
    }
    localDatabase().commit();
  }
  if (dialog.ShowModal() != mrOk) return false;
  reason = dialog.inputText.Text();
  return true;
}

// One key both voids and restores; column 4 of the row decides which question is asked. Nothing is
// changed in the grid until the server has answered STATUS_DONE.
void TSOListForm::deleteActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const int row = selectedRow();
  if (row == 0) {
    showMessageBox(noSelection, this);
    return;
  }
  const std::string caption = idLabel.Caption;
  const std::string number = grid.cell(2, row);
  const std::int32_t oid = std::atoi(grid.cell(0, row).c_str());
  if (grid.cell(4, row) == voided) {
    if (!askYesNo(caption + " '" + number + "' 已注消, 是否取消注消'?", this)) return;
    if (sendRemove("SO_RESTORE", oid) == STATUS_DONE) grid.Cells[4][row] = notVoided;
    else showMessageBox("無法取消注消" + caption + "'" + number + "'", this);
    return;
  }
  if (!askYesNo("注消" + caption + "'" + number + "'?", this)) return;
  std::string reason;
  // A reason is asked for only where the invoice edit program is present, because its file is
  // where the reason goes. Cancelling the reason gives up the voiding before anything is sent.
  if (pathExists(invoiceEditProgramPath()) && !inputReason(reason)) return;
  // The server voids as the session's employee, whatever id follows.
  if (sendRemove("SO", oid) != STATUS_DONE) {
    showMessageBox("無法注消" + caption + "'" + number + "'", this);
    return;
  }
  // Changed in place without a reload, so the row stays in view even when the filter shows only
  // sales still in force, and the same key can restore it.
  grid.Cells[4][row] = voided;
  writeCancelFiles(oid, row, reason);
}

// Writes up to two hand-over files, each only where its folder or program exists. Paths that
// cannot be written are collected and reported at the end, so a failure with the first file does
// not hold up the second.
void TSOListForm::writeCancelFiles(std::int32_t oid, int row, const std::string& reason) {
  const dbDateTime now = dbDateTime::current();
  std::vector<std::string> unwritten;
  if (pathExists(invoiceProgramFolder())) {
    // The date part of column 1 ("YYYY/MM/DD HH:MM:SS") as YYYYMMDD.
    std::string day;
    // "2024/03/05 14:20:00" is cut to its first ten characters and becomes "20240305".
    for (char ch : grid.cell(1, row).substr(0, 10))
      if (ch != '/') day += ch;
    const std::string path = invoiceProgramPath("data.txt");
    if (!writeHandOverFile(path, {"D", day, grid.cell(14, row)})) unwritten.push_back(path);
  }
  const std::string program = invoiceEditProgramPath();
  if (pathExists(program)) {
    WWWconnection& con = *connection;
    putString(con, "SO");
    putValue<std::int32_t>(con, oid);
    // The sale is read again because the grid has no column for the buyer's number.
    if (exchange(SELECT) != STATUS_REFUSED) {
      try {
        SO sale;
        readRecord(sale, con);
        std::string seller;
        if (localDatabase().isOpen()) {
          dbCursor<InvoicePort> port;
          if (const InvoicePort* p = firstInvoicePort(port)) {
            // The seller is representID when that is filled and differs from businessID, and
            // edUniNo otherwise. With the database closed or no settings row it stays empty.
            const std::string represent = p->representID, business = p->businessID;
            seller = !represent.empty() && represent != business ? represent : std::string(p->edUniNo);
          }
          localDatabase().commit();
        }
        // A sale without a buyer's number gets eight zeros, so its line in the file is not blank.
        const std::string buyer = *sale.uid != '\0' ? sale.uid : "00000000";
        const std::string path = invoiceProgramPath("Bravedit_data.txt");
        // The sale's data go into the file as lines, never onto a command line.
        if (writeHandOverFile(path, {"CancelInvoice", invoiceNumberText(sale.init, sale.count),
                                     formatDateCompact(sale.transDate), seller, buyer, formatDateCompact(now),
                                     timeHms(now), reason})) {
          // Started only after the file has been written, since the file is what carries the data
          // to the program.
          startInvoiceProgram(program);
        } else {
          unwritten.push_back(path);
        }
      } catch (const LinkError&) {
        // A sale that cannot be read again leaves no cancel file.
      }
    }
  }
  // The void stands; the cashier learns which invoice still waits for its cancel.
  for (const std::string& path : unwritten) showMessageBox("無法寫入檔案: " + path, this);
}

// ---- printing and the import -------------------------------------------------------------

void TSOListForm::printActionExecute(TObject*) {
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  TPrintPreviewForm preview(this);
  // eGrid gathers the rows of several pages, because grid holds one page at a time. It takes over
  // the column widths, so columns hidden on screen stay hidden on paper.
  eGrid.setColCount(grid.ColCount());
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) {
    eGrid.ColWidths[c] = grid.ColWidths[c];
    eGrid.Cells[c][0] = grid.cell(c, 0);
    widths += grid.ColWidths[c];
  }
  // The constructor's widths add up to 1161 with invoices and 911 without, so both print in
  // landscape; portrait needs columns made narrower.
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  preview.setTitles(Caption, totalText.Caption, "");
  // Back to the title row alone, so rows from an earlier printing do not come out again.
  eGrid.setRowCount(1);
  const auto append = [this] {
    // The row count is asked for on each call, because the last page may be shorter than the ones
    // before.
    for (int r = 1; r <= dataRowCount(); ++r) {
      const int at = eGrid.RowCount();
      eGrid.setRowCount(at + 1);
      for (int c = 0; c < grid.ColCount(); ++c) eGrid.Cells[c][at] = grid.cell(c, r);
    }
  };
  // The page shown and every later one; the list is left on the last.
  append();
  // Each step replaces the rows in grid with the next page, which append then copies. The loop
  // relies on the base class disabling nextAction at the last page.
  while (nextAction.Enabled()) {
    nextActionExecute(this);
    append();
  }
  if (eGrid.RowCount() > 1) {
    eGrid.setFixedRows(1);
    preview.printGrid(50, 130, eGrid, 9);
  }
  preview.ShowModal();
}

void TSOListForm::ImportButtonClick(TObject*) { openSaleImport(this, connection); }

// ---- the openers ----------------------------------------------------------------------------

namespace {

// "所有" and the branches, the employee's own chosen and locked.
void fillBranches(TSOListForm& list, const BranchChoice& choice) {
  list.branch.Items = choice.names;
  if (list.branch.Items.empty() || list.branch.Items.front() != "所有")
    list.branch.Items.insert(list.branch.Items.begin(), "所有");
  // "所有" has just been ensured, so there is at least one entry and the upper bound cannot fall
  // below 0. With three entries an index of 7 selects the last and -1 the first.
  list.branch.setItemIndex(std::clamp(choice.index, 0, static_cast<int>(list.branch.Items.size()) - 1));
  list.branch.Enabled = !choice.locked;
}

}  // namespace

// Hands out three ways in: the back office list, the till's picker and the opening of a single
// sale. Each builds its own list for one use, so no filter or selection carries over to the next
// opening.
void registerSalesRecordForms() {
  registerBackOfficeForm(BackOfficeForm::salesRecords, [](BackOfficeOpening& o) {
    TSOListForm list(o.owner);
    list.connection = o.connection;
    if (o.hasBranches) fillBranches(list, o.branches);
    list.deleteAction.setEnabled(o.canDelete);
    list.copyButton.Enabled = o.copyShown;
    return static_cast<int>(list.ShowModal());
  });
  tillForms().showSalesRecords = [](TComponent* owner, SalesRecordChoice& choice) {
    TSOListForm list(owner);
    list.connection = choice.connection;
    fillBranches(list, choice.branches);
    // With the panel hidden, FormShow brings up the second close button in the filter panel.
    list.actionPanel.Visible = false;
    list.grid.setDefaultRowHeight(list.grid.DefaultRowHeight() * 2);
    const int result = list.ShowModal();
    // mrNo is what a click on an open sale answers. The id, seat and total are then copied from
    // the row while the list still exists; any other result leaves the choice as it came.
    if (result == mrNo) {
      const int row = list.selectedRow();
      if (row != 0) {
        choice.order = std::atoi(list.grid.cell(0, row).c_str());
        choice.seatText = list.grid.cell(8, row);
        choice.amountText = list.grid.cell(13, row);
      }
    }
    return result;
  };
  // The list is never shown here, so openSale finds Showing() false: it runs start(), does not
  // hide the keys whose results are for the caller, and loads no page. What comes back is
  // openSale's answer, not a modal result of the list.
  offerSaleOpener([](TComponent* owner, WWWconnection* connection, std::int32_t soOid) {
    TSOListForm list(owner);
    list.connection = connection;
    return static_cast<int>(list.openSale(soOid));
  });
}
