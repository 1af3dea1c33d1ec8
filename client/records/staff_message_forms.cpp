/*
 * Lets staff page through messages, write or change one in a dialog, and see who is logged in.
 * Opening the list loads a page through putParameters and conditions, and readCell and pageLoaded
 * then take the reply apart in the order it arrives. Both forms share one connection: a request is
 * written as a table name, then an object id or record where needed, and exchange sends it with
 * the operation and returns a status. The dialog turns its boxes into a record and back, while the
 * list runs the send and retry loops and patches its own grid afterwards.
 */
#include "client/records/staff_message_forms.h"

#include <cstdlib>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/records/employee_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/message.htm";

// The first line of a message as the grid shows it.
std::string withoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Cuts at the first '\n' and then drops the '\r' left before it: "Hi\r\nBob" is cut to "Hi\r" and
// becomes "Hi". Without a '\n', find returns npos and substr keeps the whole text. A text that
// starts with a line break gives an empty result.
std::string firstLineOf(const std::string& text) {
  return withoutLineEnd(text.substr(0, text.find('\n')));
}

}  // namespace

// ---- one message ----

TEmpMsgForm::TEmpMsgForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "EmpMsgForm";
  Caption = "員工信息";
  setClientSize(560, 420);
  field(dateLabel, "日期:", date, 16, 140);
  field(timeLabel, "時間:", time, 50, 100);
  field(fromLabel, "由員工:", from, 84, 200);
  field(toLabel, "至員工:", to, 118, 200);
  kit::place(chooseButton, 370, 118, 100, 28).Caption = "選擇員工";
  field(messageLabel, "信息:", message, 152, 360);
  // Placed a second time to give the memo its height of 180, which the field call does not pass.
  kit::place(message, 160, 152, 360, 180);
  date.Enabled = false;
  // The names are only a display of the object ids that are sent, so they cannot be typed over.
  // The receiver's text changes together with `receiver`, through the choose button or the code
  // that opens the form.
  for (TEdit* box : {&time, &from, &to}) box->ReadOnly = true;
  // Matches the initial receiver of 0, so an untouched form goes to all staff.
  to.setText("所有");
  kit::place(replyButton, buttonPanel, 360, 8, 100, 44).Caption = "回覆";
  replyButton.Visible = false;
  // Closes the dialog with mrOk, which viewMessage takes as the wish to reply.
  replyButton.OnClick = [this](TObject*) { ModalResult = mrOk; };
  kit::place(printButton, buttonPanel, 468, 8, 84, 44);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TEmpMsgForm::printActionExecute, this));
  printButton.setAction(&printAction);
  chooseButton.OnClick = std::bind_front(&TEmpMsgForm::chooseButtonClick, this);
  // The print button always shows, so cancel reads as leaving.
  cancelAction.setCaption("退出");
  rule(message, "請輸入信息.", [](const std::string& text) { return !trimmedText(text).empty(); });
  helpPage = helpPageOf;
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  setStamp(dbDateTime::current().stamp);
  ActiveControl = &message;
}

// Keeps the full seconds in `stamp`, which is what putRecord sends. The two boxes are derived from
// it and are not parsed back, so the seconds that the time box leaves out are not lost.
void TEmpMsgForm::setStamp(std::int64_t seconds) {
  stamp = seconds;
  const dbDateTime when = dbDateTime::fromTime(seconds);
  date.setText(formatDateSlashed(when));
  time.setText(formatTimeHm(when));
}

// The save action is disabled as well as its button hidden, because the action can be run without
// the button. With saving off, mrOk from this dialog stands for the reply button.
void TEmpMsgForm::viewOnly() {
  saveButton.Visible = false;
  saveAction.setEnabled(false);
  chooseButton.Visible = false;
  replyButton.Visible = true;
  message.ReadOnly = true;
}

// Needs getRecord to have run, since the new receiver is the `sender` read there. It undoes
// viewOnly except for the choose button, which stays hidden so that the reply keeps its addressee.
void TEmpMsgForm::prepareReply(const std::string& senderName) {
  setStamp(dbDateTime::current().stamp);
  from.setText(currentEmployeeName);
  to.setText(senderName);
  receiver = sender;
  // The old text is read while the argument is built, before setText replaces it. The leading line
  // break leaves an empty line above the quote, where setSelStart(0) then puts the caret.
  message.setText("\r\n------------------------------\r\n回覆 " + senderName + " 以下的信息:\r\n" + message.Text());
  message.ReadOnly = false;
  message.setSelStart(0);
  saveButton.Visible = true;
  saveAction.setEnabled(true);
  replyButton.Visible = false;
}

void TEmpMsgForm::printActionExecute(TObject*) {
  TPrintPreviewForm preview(this);
  preview.setTitles(shopName, Caption, "");
  preview.addControls(this, 30, 120, false);
  preview.ShowModal();
}

// Cancelling, or having no data row selected, leaves both the receiver and its name as they were.
// Row 0 is the heading, column 0 the employee's object id and column 3 the name shown.
void TEmpMsgForm::chooseButtonClick(TObject*) {
  TEmployeeListForm list(this);
  list.connection = connection;
  list.actionPanel.Visible = false;
  if (list.ShowModal() != mrOk) return;
  const int row = list.grid.Row();
  if (row < 1 || row >= list.grid.RowCount()) return;
  receiver = std::atoi(list.grid.cell(0, row).c_str());
  to.setText(list.grid.cell(3, row));
}

// startFill comes before the first keep, as the record's text is held by the form while
// writeRecord sends it. The sender is always the logged-in employee; this also holds for changes,
// because viewMessage lets only the sender edit. `version` goes back as it was read, so that an
// update can be answered with STATUS_CONFLICT.
void TEmpMsgForm::putRecord(WWWconnection& con) {
  startFill();
  EmpMsg r;
  r.message = keep(message.Text());
  r.transDate = dbDateTime::fromTime(stamp);
  r.from = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  r.to = dbReference<Employee>(static_cast<oid_t>(receiver));
  r.version = version;
  writeRecord(r, con);
}

// The record holds object ids for the two employees, not names, so the caller has to fill the from
// and to boxes itself. `sender` decides afterwards whether the message may be edited and whom a
// reply goes to.
void TEmpMsgForm::getRecord(WWWconnection& con) {
  EmpMsg r;
  readRecord(r, con);
  setStamp(r.transDate.stamp);
  message.setText(r.message);
  receiver = static_cast<std::int32_t>(r.to.getOid());
  sender = static_cast<std::int32_t>(r.from.getOid());
  version = r.version;
}

// ---- the list ----

TEmpMsgListForm::TEmpMsgListForm(TComponent* owner) : TPagedListForm(owner) {
  Name = "EmpMsgListForm";
  Caption = "信息列表";
  table = "EmpMsg";
  helpPage = helpPageOf;
  multiDelete = false;
  grid.DisjunctRowSelect = false;
  columns({{"ID", 1}, {"日期", 80}, {"由員工", 80}, {"至員工", 80}, {"信息", 460}});
  messages.deletePrefix = "刪除給予 '";
  messages.deleteSuffix = "' 的信息嗎?";
  messages.refusedPrefix = "無法刪除給予 '";
  messages.refusedSuffix = "' 的信息";
  // Column 3 is the receiver, the name that the delete question and the refusal are worded around.
  deleteCell = 3;
  refusedCell = 3;
  noSelection = "請先選擇資料.";
  kit::label(fromDateLabel, filterPanel, "日期由", 8, 12);
  kit::place(fromDate, filterPanel, 56, 8, 120, 28);
  kit::label(toDateLabel, filterPanel, "至", 184, 12);
  kit::place(toDate, filterPanel, 204, 8, 120, 28);
  kit::label(messageLabel, filterPanel, "信息:", 336, 12);
  kit::place(message, filterPanel, 376, 8, 160, 28);
  kit::place(ownMsg, filterPanel, 546, 10, 20, 24);
  kit::label(ownLabel, filterPanel, "只列出自己有關的信息", 570, 12);
  kit::place(searchButton, filterPanel, 740, 6, 70, 32);
  // Three days back from 00:00 to the end of today.
  fromDate.setDateTime(Date() - 3);
  // On the 10th this covers the 7th to the 10th, four calendar days.
  toDate.setDateTime(Date() + EncodeTime(23, 59, 59));
  kit::dock(onlineGrid, TAlign::alRight, 130);
  kit::setColumns(onlineGrid, {{"ID", 1}, {"在線員工", 100}});
  // One row means the heading alone; employees start at row 1.
  onlineGrid.setRowCount(1);
  onlineGrid.Options |= goRowSelect;
  onlineGrid.PopupMenu = &onlineMenu;
  forceLogoutItem.Caption = "強制退出系統";
  using Self = TEmpMsgListForm;
  forceLogoutItem.OnClick = std::bind_front(&Self::forceLogoutClick, this);
  onlineGrid.OnDblClick = std::bind_front(&Self::onlineGridDblClick, this);
  previousButton.Caption = "上頁";
  nextButton.Caption = "下頁";
  // "加入 F2" writes a message, "檢視 F3" (no button) views one.
  insertAction.OnExecute = std::bind_front(&Self::newMessage, this);
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::viewMessage, this));
  updateButton.Visible = false;
  viewButton.Visible = false;
  // Ignores the heading and an empty grid. A picker closes with the row as its answer, while the
  // ordinary list opens the message.
  grid.OnDblClick = [this](TObject* s) {
    if (grid.Row() < 1 || grid.RowCount() < 2) return;
    if (pickerMode()) ModalResult = mrOk;
    else viewMessage(s);
  };
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::place(printButton, actionPanel, 8 + 4 * 106, 8, 90, 40);
  kit::Row(actionPanel, 540, 8, 40).add(previousButton, 70).add(nextButton, 70);
  kit::label(totalRecord, actionPanel, "總數: 0", 700, 6);
  kit::label(displayRecord, actionPanel, "顯示: 1-0", 700, 28);
  message.OnKeyPress = std::bind_front(&Self::messageKeyPress, this);
  // Ticking the box searches again at once, since putParameters reads it only when a page is
  // requested.
  ownMsg.OnClick = [this](TObject*) { searchButtonClick(this); };
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TEmpMsgListForm::FormShow(TObject*) { loadPage(); }

// The sign carries the check box: employee 12 is sent as -12 when only own messages are wanted and
// as 12 otherwise. The order of the three values is part of the request and must not change.
void TEmpMsgListForm::putParameters(WWWconnection& con) {
  putValue<std::int32_t>(con, ownMsg.Checked() ? -currentEmployeeOid : currentEmployeeOid);
  putValue<std::int32_t>(con, static_cast<std::int32_t>(fromTDateTime(fromDate.DateTime()).stamp));
  putValue<std::int32_t>(con, static_cast<std::int32_t>(fromTDateTime(toDate.DateTime()).stamp));
}

std::vector<std::string> TEmpMsgListForm::conditions() const {
  const std::string text = trimmedText(message.Text());
  if (text.empty()) return {};
  // Joined after the list's own condition.
  return {" and " + likeCondition("message", text)};
}

// Takes exactly one value from the reply for the cell; reading more or less would shift all that
// follows. The date arrives as a 32-bit number of seconds, the other columns as text.
std::string TEmpMsgListForm::readCell(WWWconnection& con, int col) {
  if (col == 1) return formatDateSlashed(dbDateTime::fromTime(getValue<std::int32_t>(con)));
  std::string text = ::getString(con);
  return col == 4 ? withoutLineEnd(text) : text;
}

// Runs on the same reply, right after the page's rows, so whatever is read before it must have
// consumed those rows completely. The heading is unfixed before the grid shrinks to one row and
// fixed again only when an employee stands below it.
void TEmpMsgListForm::pageLoaded() {
  // Who is logged in, less the user: pairs of texts to the reply's end.
  onlineGrid.setFixedRows(0);
  onlineGrid.setRowCount(1);
  try {
    for (;;) {
      const std::string oid = ::getString(*connection);
      // An empty id ends the list. A LinkError ends it too, and the employees read until then stay
      // in the grid.
      if (oid.empty()) break;
      const std::string name = ::getString(*connection);
      // The user's own entry is skipped only after its name has been read, otherwise that name
      // would be taken for the next id.
      if (std::atoi(oid.c_str()) == currentEmployeeOid) continue;
      const int row = onlineGrid.RowCount();
      onlineGrid.setRowCount(row + 1);
      onlineGrid.Cells[0][row] = oid;
      onlineGrid.Cells[1][row] = name;
    }
  } catch (const LinkError&) {
  }
  if (onlineGrid.RowCount() > 1) {
    onlineGrid.setFixedRows(1);
    onlineGrid.setRow(1);
  }
}

void TEmpMsgListForm::putRemoveArguments(WWWconnection& con) { putValue<std::int32_t>(con, currentEmployeeOid); }

// Enter searches. The key is set to 0 so the edit box does not process it further, and the box is
// emptied only after loadPage because conditions reads its text.
void TEmpMsgListForm::messageKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  loadPage();
  message.setText("");
}

// The caller fills in the names and the receiver and makes sure there is a connection. A failed
// insert shows a message and opens the same dialog again with its text intact; cancelling ends the
// loop with nothing sent.
void TEmpMsgListForm::sendNew(TEmpMsgForm& form) {
  form.connection = connection;
  while (form.ShowModal() == mrOk) {
    putString(*connection, table.c_str());
    form.putRecord(*connection);
    const std::int32_t reply = exchange(INSERT);
    // A reply of STATUS_DONE or more means success and is itself the new message's object id. It
    // goes into column 0, where viewing later looks it up.
    if (reply >= STATUS_DONE) {
      grid.InsertRows(1, 1);
      // Needed when the list was empty and had no fixed heading yet.
      grid.setFixedRows(1);
      grid.Cells[0][1] = std::to_string(reply);
      grid.Cells[1][1] = form.date.Text();
      grid.Cells[2][1] = form.from.Text();
      grid.Cells[3][1] = form.to.Text();
      grid.Cells[4][1] = form.message.Text();
      return;
    }
    showMessageBox("無法加入.", this);
  }
}

void TEmpMsgListForm::newMessage(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  TEmpMsgForm form(this);
  form.from.setText(currentEmployeeName);
  sendNew(form);
}

// Starts a message already addressed to the employee clicked; the id and the name come from the
// same row so that they agree.
void TEmpMsgListForm::onlineGridDblClick(TObject*) {
  const int row = onlineGrid.Row();
  if (pickerMode() || connection == nullptr || row < 1 || row >= onlineGrid.RowCount()) return;
  TEmpMsgForm form(this);
  form.from.setText(currentEmployeeName);
  form.receiver = std::atoi(onlineGrid.cell(0, row).c_str());
  form.to.setText(onlineGrid.cell(1, row));
  sendNew(form);
}

// Fetches the first selected message and then branches on its sender: one's own can be edited and
// sent as an update, another's is read-only and can lead to a reply.
void TEmpMsgListForm::viewMessage(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox(noSelection, this);
    return;
  }
  const int row = rows.front();
  const std::int32_t oid = std::atoi(grid.cell(0, row).c_str());
  putString(*connection, table.c_str());
  putValue(*connection, oid);
  TEmpMsgForm form(this);
  form.connection = connection;
  try {
    // A bad status is thrown as a LinkError so that it ends in the same message as a reply that
    // breaks off while being read.
    if (exchange(SELECT) != STATUS_DONE) throw LinkError();
    form.getRecord(*connection);
  } catch (const LinkError&) {
    showMessageBox("無法更改.", this);
    return;
  }
  // getRecord brings only object ids, so the names are taken from the grid row.
  form.from.setText(grid.cell(2, row));
  form.to.setText(grid.cell(3, row));
  if (form.sender == currentEmployeeOid) {
    // One's own message may be changed.
    while (form.ShowModal() == mrOk) {
      putString(*connection, table.c_str());
      putValue(*connection, oid);
      form.putRecord(*connection);
      const std::int32_t status = exchange(UPDATE);
      // A conflict ends the editing, because the version held by the form stays out of date and
      // another try would send it again. Other failures reopen the dialog for a retry.
      if (status == STATUS_CONFLICT) {
        showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
        return;
      }
      if (status == STATUS_DONE) {
        grid.Cells[3][row] = form.to.Text();
        grid.Cells[4][row] = firstLineOf(form.message.Text());
        return;
      }
      showMessageBox("不能更改.", this);
    }
    return;
  }
  form.viewOnly();
  if (form.ShowModal() != mrOk) return;
  // The same form is turned from view into reply, then goes through the insert loop like any new
  // message.
  form.prepareReply(grid.cell(2, row));
  sendNew(form);
}

void TEmpMsgListForm::printActionExecute(TObject*) {
  if (dataRowCount() == 0) {
    showMessageBox("No record.", this);
    return;
  }
  printGridPreview(this, grid, shopName, Caption, "", -1, 130);
}

// The right is tested at the click, before the question is asked. The request names "Logout"
// instead of a table and carries the employee's object id.
void TEmpMsgListForm::forceLogoutClick(TObject*) {
  const int row = onlineGrid.Row();
  if (connection == nullptr || onlineGrid.RowCount() < 2 || row < 1 || row >= onlineGrid.RowCount()) return;
  if (!hasRight(currentEmployee->permission, useForceLogout)) {
    showMessageBox("沒有這功能權限.", this);
    return;
  }
  if (!askYesNo("強制人員 '" + onlineGrid.cell(1, row) + "' 退出系統?", this)) return;
  putString(*connection, "Logout");
  putValue<std::int32_t>(*connection, std::atoi(onlineGrid.cell(0, row).c_str()));
  if (exchange(REMOVE) == STATUS_DONE) {
    // Loads the page again because the online list comes with it, in pageLoaded.
    loadPage();
    showMessageBox("成功強制人員退出系統", this);
  } else {
    showMessageBox("無法強制人員退出系統", this);
  }
}

// The connection is set before ShowModal, since showing the list loads its first page. Of the
// rights offered by the menu, only the one to delete is applied here.
void registerStaffMessageForms() {
  registerBackOfficeForm(BackOfficeForm::staffMessages, [](BackOfficeOpening& o) {
    TEmpMsgListForm list(o.owner);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
}
