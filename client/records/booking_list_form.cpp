/*
 * Runs a waiting queue over the network link: one form prints a ticket, one edits a ticket, and a
 * list shows three queues side by side. A timer reloads the queues through loadQueues, and clicks
 * lead to insertButtonClick or, by way of gridClick, to openTicket. Both open the ticket form
 * through showTicketForm, which holds the timer, and act on its modal result. The ticket form
 * itself sends nothing when it closes; the list does the insert, update and removal. A request is
 * built by putting its arguments into the connection first and sending the command last, and the
 * reply is read from the same connection.
 */
#include "client/records/booking_list_form.h"

#include <cstdlib>
#include <functional>

#include "client/dialogs/number_pads.h"
#include "client/records/surname_list_form.h"
#include "client/forms/till_forms.h"
#include "common/dialogs.h"
#include "schema/queue_ticket.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr kit::GridColumn queueColumns[] = {{"ID", 1}, {"編號", 80}, {"名稱", 200}, {"備註", 100}, {"時間", 100}};
constexpr const char* ticketTemplate = "booking.fr3";
constexpr const char* helpPageOf = "/help/setting.htm";

// The layout written when "booking.fr3" is missing: the ticket number
// large, the guest and the party size under it.
void buildTicketTemplate(TReport& r) {
  // The bracketed names below have to match the fields ArrayDSGetValue answers. The last line ends
  // at 136 + 24 = 160, inside the band's height of 200.
  r.clear();
  r.Page = {80, 0, 3, 3, 3, 3};
  TReportBand& band = r.addBand(TBandKind::MasterData, "MasterData1", 200);
  addTemplateText(r, band, 0, 0, 280, 24, "排隊單", -16, TAlignment::taCenter);
  addTemplateText(r, band, 0, 32, 280, 64, "[id]", -48, TAlignment::taCenter).Font.Style = fsBold;
  addTemplateText(r, band, 0, 104, 280, 24, "[name]", -16, TAlignment::taCenter);
  addTemplateText(r, band, 0, 136, 280, 24, "人數: [remark]", -16, TAlignment::taCenter);
}

}  // namespace

// ---- the ticket print ---------------------------------------------------------------------

TBookingTicketPrint::TBookingTicketPrint(TComponent* owner) : TTemplatePrintForm(owner, 2, {}) {
  Name = "BookingTicketPrint";
  Caption = "排隊單";
  frxReport1.OnAfterPrint = [this](TObject*) { printing = false; };
  // The built-in layout goes into the report before the file is looked for, because it is what
  // gets written when the file is missing.
  buildTicketTemplate(frxReport1);
  loadFixedTemplate(ticketTemplate);
}

TBookingTicketPrint::~TBookingTicketPrint() = default;

void TBookingTicketPrint::printTicket() {
  // One ticket: one record of the data set.
  grid.setRowCount(2);
  runPrint({.waitBefore = 0, .busy = false});
}

void TBookingTicketPrint::designTemplate() {
  // The designer runs first, and writeBack then stores what it left in the report.
  designButtonClick(this);
  writeBack();
}

void TBookingTicketPrint::ArrayDSGetValue(const std::string& field, std::string& value) {
  // A field other than these three leaves `value` as it came in.
  if (field == "id") value = id;
  else if (field == "name") value = name;
  else if (field == "remark") value = remark;
}

// ---- the ticket form --------------------------------------------------------------------------

TBookingForm::TBookingForm(TComponent* owner) : TRecordFormBase(owner), ticket_(std::make_unique<TBookingTicketPrint>(this)) {
  using Self = TBookingForm;
  Name = "BookingForm";
  Caption = "排隊單";
  helpPage = helpPageOf;
  setClientSize(420, 220);
  field(idLabel, "單號:", id, 12, 120);
  field(nameLabel, "客戶名稱:", name_, 46, 150);
  field(remarkLabel, "備註:", remark, 80, 120);
  // The number comes from the server, through recordToForm or the insert reply, so it cannot be
  // typed.
  id.ReadOnly = true;
  id.CharCase = TEditCharCase::ecUpperCase;
  remark.CharCase = TEditCharCase::ecUpperCase;
  kit::place(nameButton, *this, 318, 44, 80, 30).Caption = "姓氏表";
  kit::place(XiButton1, *this, 288, 78, 70, 30).Caption = "人數";
  kit::Row(*this, 12, 120, 32, 6).add(deleteButton, 70).add(updateButton, 70).add(printButton, 70);
  deleteButton.Caption = "刪除";
  updateButton.Caption = "帶位";
  printButton.Caption = "列印";
  // A new ticket has no stored record to delete, seat or reprint; recordToForm shows the three
  // buttons once one is loaded.
  for (TButton* b : {&deleteButton, &updateButton, &printButton}) b->Visible = false;
  saveButton.Hint = "儲存資料";
  nameButton.OnClick = std::bind_front(&Self::nameButtonClick, this);
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  deleteButton.OnClick = std::bind_front(&Self::deleteButtonClick, this);
  updateButton.OnClick = std::bind_front(&Self::updateButtonClick, this);
  printButton.OnClick = std::bind_front(&Self::printButtonClick, this);
  require(name_, "請輸入名稱");
}

TBookingForm::~TBookingForm() = default;

void TBookingForm::formToRecord(Booking& r) {
  // Starts the text buffer afresh before the first keep. The record's texts are held there, so
  // write the record out before the form is filled from again or destroyed.
  startFill();
  r.name = keep(name_.Text());
  r.remark = keep(remark.Text());
  r.version = version;
}

void TBookingForm::recordToForm(const Booking& r) {
  // Type, number and completed flag have no editable box. They are remembered here so that
  // putRecord can send them back unchanged.
  type_ = r.type;
  number_ = r.id;
  completed_ = r.completed;
  // The box shows a text made from type and number, which is why the plain number is kept apart in
  // number_.
  id.setText(bookingTicketText(r.type, r.id));
  name_.setText(r.name);
  remark.setText(r.remark);
  version = r.version;
  for (TButton* b : {&deleteButton, &updateButton, &printButton}) b->Visible = true;
}

void TBookingForm::putRecord(WWWconnection& con) {
  Booking r;
  // Relies on an earlier recordToForm: on a fresh form these members are still zero. The insert
  // path therefore fills its own Booking instead of calling this.
  r.type = type_;
  r.id = number_;
  r.completed = completed_;
  formToRecord(r);
  writeRecord(r, con);
}

void TBookingForm::getRecord(WWWconnection& con) {
  Booking r;
  readRecord(r, con);
  recordToForm(r);
}

void TBookingForm::nameButtonClick(TObject*) { pickSurname(this, connection, name_); }

void TBookingForm::XiButton1Click(TObject*) {
  TNumPadPForm pad(this);
  pad.dPanel.Visible = false;
  pad.startEmpty = true;
  // The pad starts blank instead of showing the current remark. OK replaces the whole remark, and
  // any other result leaves it alone.
  pad.num.setText("");
  if (pad.ShowModal() == mrOk) remark.setText(pad.num.Text());
}

// Delete and seat just close the form with a result of their own; openTicket turns mrNo into a
// removal and mrYes into the choice for seating.
void TBookingForm::deleteButtonClick(TObject*) { ModalResult = mrNo; }
void TBookingForm::updateButtonClick(TObject*) { ModalResult = mrYes; }

void TBookingForm::printButtonClick(TObject*) {
  // The print takes the boxes as they stand, so edits not yet saved appear on the paper too.
  ticket_->id = id.Text();
  ticket_->name = name_.Text();
  ticket_->remark = remark.Text();
  ticket_->printTicket();
}

void TBookingForm::designTemplate() { ticket_->designTemplate(); }

// ---- the queue list -------------------------------------------------------------------------

TBookingListForm::TBookingListForm(TComponent* owner) : TListFormBase(owner) {
  using Self = TBookingListForm;
  Name = "BookingListForm";
  Caption = "排隊單列表";
  helpPage = helpPageOf;
  WindowState = TWindowState::wsMaximized;
  setClientSize(1020, 640);
  filterPanel.Visible = false;
  messages.versionChanged = "版本錯誤, 這資料已被其他用戶更改了.";
  // Three panels side by side: each a button row over its queue.
  kit::dock(leftPanel, TAlign::alLeft, 337);
  kit::dock(rightPanel, TAlign::alRight, 337);
  kit::dock(centrePanel, TAlign::alClient);
  actionPanel.setParent(&leftPanel);
  kit::dock(actionPanel, TAlign::alTop, 56);
  grid.setParent(&leftPanel);
  kit::dock(grid, TAlign::alClient);
  panel4.setParent(&centrePanel);
  kit::dock(panel4, TAlign::alTop, 56);
  grid4.setParent(&centrePanel);
  kit::dock(grid4, TAlign::alClient);
  panel5.setParent(&rightPanel);
  kit::dock(panel5, TAlign::alTop, 56);
  grid5.setParent(&rightPanel);
  kit::dock(grid5, TAlign::alClient);
  for (TButton* b : {&updateButton, &deleteButton, &closeButton}) b->Visible = false;
  // Detached from the inherited action, whose handler is empty in this class, so that the button
  // can take its own caption and click handler below.
  insertButton.setAction(nullptr);
  kit::place(insertButton, actionPanel, 8, 8, 160, 40).Caption = "加入兩人桌";
  kit::place(insert4Button, panel4, 8, 8, 160, 40).Caption = "加入四人桌";
  kit::Row(panel5, 8, 8, 40).add(insert5Button, 160).add(closeButton5, 100);
  insert5Button.Caption = "加入其他人數桌";
  closeButton5.setAction(&closeAction);
  for (TButton* b : {&insertButton, &insert4Button, &insert5Button}) {
    b->Hint = "加入資料";
    b->OnClick = std::bind_front(&Self::insertButtonClick, this);
  }
  for (TAdvStringGrid* g : {&grid, &grid4, &grid5}) {
    // Column 0 is one pixel wide: it carries the object id that openTicket reads back, without
    // showing it to the user.
    kit::setColumns(*g, queueColumns);
    g->Options |= goRowSelect;
    g->setDefaultRowHeight(50);
    g->OnClick = std::bind_front(&Self::gridClick, this);
    // A single click already opens the ticket, so a double click has nothing to do.
    g->OnDblClick = nullptr;
    // The saved widths of the left queue serve all three.
    restoreGridWidths(*g, queueWidthType);
  }
  // Just the left queue can be resized by hand, as its widths are the ones saved on closing. The
  // other two pick them up the next time the list is built.
  grid.Options |= goColSizing;
  kit::bindAction(resetAction, "", "Ctrl+R", std::bind_front(&Self::resetActionExecute, this));
  Timer1.setInterval(10000);
  Timer1.OnTimer = std::bind_front(&Self::Timer1Timer, this);
  OnShow = std::bind_front(&Self::FormShow, this);
  OnResize = std::bind_front(&Self::FormResize, this);
  OnClose = [this](TObject*, TCloseAction&) {
    // Stopped before the widths are saved, so no reload starts on a closing list.
    Timer1.setEnabled(false);
    replaceGridWidths(grid, queueWidthType);
  };
}

void TBookingListForm::FormShow(TObject*) {
  FormResize(this);
  // The first load happens at once; the timer would otherwise leave the grids unfilled for ten
  // seconds.
  loadQueues();
  Timer1.setEnabled(true);
}

void TBookingListForm::FormResize(TObject*) {
  // A third of the width less 3 for both side panels, the centre taking the rest. At 1020 wide:
  // 1020 / 3 - 3 = 337 a side, which leaves 346 for the centre.
  const int side = ClientWidth() / 3 - 3;
  leftPanel.setBounds(leftPanel.Left, leftPanel.Top, side, leftPanel.Height);
  rightPanel.setBounds(rightPanel.Left, rightPanel.Top, side, rightPanel.Height);
}

void TBookingListForm::Timer1Timer(TObject*) { loadQueues(); }

void TBookingListForm::loadQueues() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // The table name is put before the command is sent, as it travels with it.
  putString(con, "Booking");
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) {
    // Drops whatever is still waiting to be sent, so the next request starts from an empty buffer.
    // The grids keep the rows of the last good load.
    con.sendLength = 0;
    return;
  }
  // Three blocks in the order of the queues: a count, then the tickets.
  for (TAdvStringGrid* g : {&grid, &grid4, &grid5}) {
    std::vector<std::vector<std::string>> rows;
    try {
      const std::int32_t n = getValue<std::int32_t>(con);
      for (std::int32_t i = 0; i < n; ++i) {
        // A ticket is an id and four texts, matching the five columns. It joins `rows` after its
        // last text is read, so a ticket cut in half is dropped: if the reply ends within the
        // third of three, two are shown.
        std::vector<std::string> row{std::to_string(getValue<std::int32_t>(con))};
        for (int t = 0; t < 4; ++t) row.emplace_back(::getString(con));
        rows.push_back(std::move(row));
      }
    } catch (const LinkError&) {
      // A reply cut short: the tickets read whole.
    }
    // One row more than the tickets, for the header. An empty queue is left with the header row
    // alone, which gridClick refuses.
    g->setRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) g->Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
    // The header can be fixed only while a data row follows it, hence the test.
    if (!rows.empty()) g->setFixedRows(1);
  }
}

std::unique_ptr<TBookingForm> TBookingListForm::newTicketForm() {
  auto form = std::make_unique<TBookingForm>(this);
  form->connection = connection;
  return form;
}

int TBookingListForm::showTicketForm(TBookingForm& form) {
  // No reload under an open ticket: its row must still be the ticket.
  const bool running = Timer1.Enabled();
  Timer1.setEnabled(false);
  const int result = form.ShowModal();
  if (running) Timer1.setEnabled(true);
  return result;
}

void TBookingListForm::insertButtonClick(TObject* sender) {
  if (pickerMode() || connection == nullptr) return;
  // The queue follows from the button: 1 for the left, 2 for the centre, 3 for the right. A sender
  // other than the two named buttons counts as the left.
  const std::int8_t type = sender == &insert4Button ? 2 : sender == &insert5Button ? 3 : 1;
  std::unique_ptr<TBookingForm> form = newTicketForm();
  form->id.Enabled = false;
  // The same form is shown again after a refusal, so what was typed is still there. Any result but
  // mrOk ends the loop without an insert.
  while (showTicketForm(*form) == mrOk) {
    Booking b;
    b.transDate = dbDateTime();
    // A new ticket goes out with number 0; its printed number comes back in the reply.
    b.id = 0;
    b.type = type;
    form->formToRecord(b);
    putString(*connection, "Booking");
    writeRecord(b, *connection);
    const std::int32_t reply = exchange(INSERT);
    if (reply >= STATUS_DONE) {
      try {
        // The number has to be in the box before printing, since printButtonClick copies it from
        // there. If it cannot be read, the ticket is stored all the same and prints with an empty
        // number.
        form->id.setText(::getString(*connection));
      } catch (const LinkError&) {
        form->id.setText("");
      }
      form->printButtonClick(this);
      loadQueues();
      return;
    }
    showMessageBox("編號已存在.", this);
  }
}

void TBookingListForm::gridClick(TObject* sender) {
  if (pickerMode() || connection == nullptr) return;
  auto* g = dynamic_cast<TAdvStringGrid*>(sender);
  if (g == nullptr) return;
  const int row = g->Row();
  // Catches the header row, a row outside the grid and a row without an object id.
  if (row < 1 || row >= g->RowCount() || g->cell(0, row).empty()) {
    showMessageBox("沒有選擇資料.", this);
    return;
  }
  openTicket(*g, row);
}

void TBookingListForm::openTicket(TAdvStringGrid& g, int row) {
  const std::int32_t oid = std::atoi(g.cell(0, row).c_str());
  std::unique_ptr<TBookingForm> form = newTicketForm();
  putString(*connection, "Booking");
  putValue(*connection, oid);
  // The ticket is fetched anew instead of being taken from the grid, so the form starts from the
  // stored fields and their current version.
  if (exchange(SELECT) != STATUS_DONE) {
    showMessageBox("不能檢視.", this);
    return;
  }
  try {
    form->getRecord(*connection);
  } catch (const LinkError&) {
    showMessageBox("不能檢視.", this);
    return;
  }
  switch (showTicketForm(*form)) {
    // Removal is asked for once more, naming the guest from column 2. After it the queues are
    // reloaded, because the row has to go.
    case mrNo: {
      if (!askYesNo("刪除 '" + g.cell(2, row) + "' 嗎?", this)) return;
      putString(*connection, "Booking");
      putValue(*connection, oid);
      if (exchange(REMOVE) == STATUS_DONE) loadQueues();
      else showMessageBox("無法刪除 '" + g.cell(1, row), this);
      return;
    }
    case mrOk: {
      // The order is table, object id, record. The record carries the version it was read with,
      // and STATUS_CONFLICT is reported as a change by another user.
      putString(*connection, "Booking");
      putValue(*connection, oid);
      form->putRecord(*connection);
      const std::int32_t status = exchange(UPDATE);
      if (status == STATUS_DONE) {
        // The row is corrected in place without a reload. Column 4, the time, is not touched by a
        // change.
        g.Cells[1][row] = form->id.Text();
        g.Cells[2][row] = form->name_.Text();
        g.Cells[3][row] = form->remark.Text();
      } else if (status == STATUS_CONFLICT) {
        showMessageBox(messages.versionChanged, this);
      } else {
        showMessageBox("不能更改.", this);
      }
      return;
    }
    case mrYes:
      // Nothing is sent for seating. The id is left for the caller, and setting ModalResult closes
      // the list.
      chosenBooking = oid;
      ModalResult = mrYes;
      return;
    default:
      return;
  }
}

void TBookingListForm::resetActionExecute(TObject*) {
  // Resets the left grid alone. Its widths are saved on closing, so the default widths reach all
  // three queues at the next opening.
  kit::setColumns(grid, queueColumns);
}

void registerBookingForms() {
  // The list lives just for this call, so the chosen id is copied out before it goes. Zero tells
  // the caller that no ticket was chosen.
  tillForms().chooseBooking = [](TComponent* owner, WWWconnection* connection) -> std::int32_t {
    TBookingListForm list(owner);
    list.connection = connection;
    return list.ShowModal() == mrYes ? list.chosenBooking : 0;
  };
}
