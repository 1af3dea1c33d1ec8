/*
 * Shows, edits and stores the till's invoice settings row, and drives the printer service through
 * one print job. The constructor places the controls, wires the handlers, creates the service and
 * loads the row; after that the handlers work on the boxes and on the plain fields beside them.
 * Destruction runs FormDestroy, which gives up the service and builds a new row from that same
 * state. For a print job the service must be filled by btnInitClick before Print, and
 * btnPrintClick keeps that order. wasShown decides whether boxes or fields supply the track and
 * next number, while Visible decides the print layout.
 */
#include "client/invoice/invoice_port_form.h"

#include <cmath>
#include <exception>
#include <functional>
#include <optional>

#include "client/invoice/business_number.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/printer_service.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/datetime.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The whole number a box holds ("" is 0, "," ignored); none when it holds
// anything else.
std::optional<std::int32_t> wholeNumberIn(const TEdit& box) {
  // Only a conversion error means "no whole number"; another exception goes on to the caller.
  try {
    return parseIntText(box.Text());
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// A std::string must not be built from a null pointer, so a null text becomes "" before it reaches
// a box or a string field.
const char* textOf(const char* stored) { return stored != nullptr ? stored : ""; }

}  // namespace

// The order matters: starting values first, then the port list, and the stored row last. loadRow
// would otherwise have its port, ticks and texts overwritten by the defaults set here.
TInvoicePortForm::TInvoicePortForm(TComponent* owner) : TForm(owner) {
  Name = "InvoicePortForm";
  Caption = "發票設定";
  Position = TPosition::poScreenCenter;
  setClientSize(1000, 680);

  // A caption label beside a box, on the form or on a panel.
  auto field = [this](TWinControl& parent, TEdit& box, const char* caption, int left, int top, int labelWidth,
                      int width) {
    // The label must keep its address while the window uses it; a deque does not move its elements
    // when another is added at the end.
    TLabel& l = captions_.emplace_back(this, "lbl" + box.Name);
    kit::label(l, parent, caption, left, top + 4);
    kit::place(box, parent, left + labelWidth, top, width, 26);
  };
  auto check = [](TWinControl& parent, TCheckBox& box, const char* caption, int left, int top) {
    kit::place(box, parent, left, top, 220, 24).Caption = caption;
  };

  kit::label(Label1, "選擇Com Port:", 16, 12);
  kit::place(ListBox1, 16, 36, 150, 100);
  ListBox1.OnClick = std::bind_front(&TInvoicePortForm::ListBox1Click, this);
  field(*this, edCompName, "公司名稱:", 180, 12, 110, 280);
  field(*this, edRegionName, "分公司:", 180, 44, 110, 280);
  field(*this, edUniNo, "開立統一編號:", 180, 76, 110, 120);
  field(*this, edAddress, "地址:", 180, 108, 110, 280);
  field(*this, edPhone, "電話:", 180, 140, 110, 160);
  field(*this, edDateTime, "日期時間:", 180, 172, 110, 200);
  field(*this, edCreditNo, "信用卡:", 180, 204, 110, 120);
  field(*this, edBuyer, "買受人:", 180, 236, 110, 200);
  // Starting texts. loadRow replaces edUniNo when there is a stored row but leaves edDateTime
  // alone.
  edUniNo.setText("87654321");
  edDateTime.setText("2012-05-10 11:01:25");

  check(*this, needInvoice, "需要列印發票", 16, 274);
  check(*this, UseTwoLines, "每個貨品使用兩行", 16, 302);
  check(*this, printCategory, "列印貨品類別", 16, 330);
  field(*this, oneLine, "只列印:一個", 16, 358, 120, 140);
  check(*this, useElecInvoice, "使用電子發票", 16, 392);
  useElecInvoice.OnClick = std::bind_front(&TInvoicePortForm::useElecInvoiceClick, this);
  check(*this, offline, "使用離線發票", 150, 392);
  // Stays hidden until useElecInvoiceClick finds e-invoices ticked.
  offline.Visible = false;
  check(*this, createXML, "建立XML發票檔案", 16, 420);
  field(*this, representID, "代表店統編:", 16, 450, 120, 140);
  field(*this, businessID, "營業人統編:", 16, 482, 120, 140);
  field(*this, printer, "Printer 型號:", 16, 514, 120, 140);
  field(*this, code, "機台碼:", 16, 546, 120, 140);
  representID.setText("87654321");
  businessID.setText("87654321");
  check(*this, needTax, "需要稅項", 16, 580);
  needTax.OnClick = std::bind_front(&TInvoicePortForm::needTaxClick, this);

  kit::place(grid, 300, 274, 280, 300);
  // One title row and two items, 35 and 60, which btnInitClick prints unless the grid is refilled
  // first.
  grid.setColCount(2);
  grid.setRowCount(3);
  grid.ColWidths = {180, 80};
  grid.Cells[0][1] = "可樂";
  grid.Cells[1][1] = "35";
  grid.Cells[0][2] = "雞排";
  grid.Cells[1][2] = "60";

  kit::place(needTaxPanel, 590, 8, 400, 610).BevelOuter = TBevelCut::bvLowered;
  needTaxPanel.Visible = false;
  field(needTaxPanel, InvoiceTrack, "發票字軌:", 8, 8, 130, 80);
  InvoiceTrack.CharCase = TEditCharCase::ecUpperCase;
  field(needTaxPanel, InvoiceBeginNo, "發票起號:", 8, 40, 130, 140);
  field(needTaxPanel, InvoiceEndNo, "發票迄號:", 8, 72, 130, 140);
  field(needTaxPanel, InvoiceCount, "當前號碼:", 8, 104, 130, 140);
  field(needTaxPanel, Remainder, "剩餘張數:", 8, 136, 130, 140);
  field(needTaxPanel, safeCount, "定安全發票庫存:", 8, 168, 130, 140);
  for (TEdit* box : {&InvoiceBeginNo, &InvoiceEndNo, &InvoiceCount, &Remainder, &safeCount}) box->setText("0");
  field(needTaxPanel, reason1, "注銷原因一:", 8, 200, 130, 240);
  field(needTaxPanel, reason2, "注銷原因二:", 8, 232, 130, 240);
  field(needTaxPanel, reason3, "注銷原因三:", 8, 264, 130, 240);
  field(needTaxPanel, reason4, "注銷原因四:", 8, 296, 130, 240);
  check(needTaxPanel, writeServiceCharge, "寫入服務費", 8, 330);
  field(needTaxPanel, url, "取號API:", 8, 360, 130, 250);
  field(needTaxPanel, updateURL, "改號API:", 8, 392, 130, 250);
  kit::Row(needTaxPanel, 8, 430, 40, 8).add(invoiceButton, 100).add(invoiceUpdateButton, 100);
  invoiceButton.Caption = "取號";
  invoiceUpdateButton.Caption = "改號";
  // Button clicks go through runShown, which turns an exception into a message. Code that calls a
  // handler directly, as btnPrintClick does with btnInitClick, gets the exception itself.
  invoiceButton.OnClick = [this](TObject*) { runShown(&TInvoicePortForm::invoiceButtonClick); };
  invoiceUpdateButton.OnClick = [this](TObject*) { runShown(&TInvoicePortForm::invoiceUpdateButtonClick); };
  kit::place(Memo1, needTaxPanel, 8, 478, 384, 120).Visible = false;

  kit::Row(*this, 16, 624, 44, 12).add(btnInit, 120).add(btnPrint, 120).add(closeButton, 120);
  btnInit.Caption = "初始化";
  btnInit.OnClick = [this](TObject*) { runShown(&TInvoicePortForm::btnInitClick); };
  btnPrint.Caption = "列印";
  btnPrint.OnClick = [this](TObject*) { runShown(&TInvoicePortForm::btnPrintClick); };
  closeButton.Caption = "關閉";
  closeButton.OnClick = std::bind_front(&TInvoicePortForm::closeButtonClick, this);

  OnShow = std::bind_front(&TInvoicePortForm::FormShow, this);
  OnClose = std::bind_front(&TInvoicePortForm::FormClose, this);
  OnDestroy = std::bind_front(&TInvoicePortForm::FormDestroy, this);

  // ---- FormCreate: the printer service, the ports, the stored row ----
  printerService_ = std::make_unique<TfrmPrinter>(this);
  // The shared pointer now names this form's service. A form created later takes it over, which is
  // why FormDestroy compares before it clears the pointer.
  frmPrinter = printerService_.get();
  std::vector<std::string> ports;
  GetPorts(ports);
  ListBox1.Items = ports;
  if (ports.empty()) Label1.Caption = "找不到COM埠";
  else ListBox1.setItemIndex(0);
  grid.Cells[0][0] = "貨品名稱";
  grid.Cells[1][0] = "金額";
  grid.setFixedRows(1);
  // With the local database closed the form keeps its starting values, and storeRow does nothing
  // either.
  if (localDatabase().isOpen()) {
    dbCursor<InvoicePort> rows;
    if (const InvoicePort* row = firstInvoicePort(rows)) loadRow(*row);
  }
}

// DoDestroy has to be called here, while the boxes still exist, because FormDestroy reads them to
// store the row. By the time a base class destructor runs, the members of this class are gone.
TInvoicePortForm::~TInvoicePortForm() { DoDestroy(); }

// Fills the boxes from the row and puts what has no box into plain fields. The track and next
// number go to both, because rowToStore takes them from the boxes of a form that was shown and
// from the fields of one that was not.
void TInvoicePortForm::loadRow(const InvoicePort& row) {
  ListBox1.setItemIndex(row.port);
  const std::pair<TEdit*, const char*> texts[] = {
      {&edCompName, row.edCompName}, {&edRegionName, row.edRegionName}, {&edUniNo, row.edUniNo},
      {&edAddress, row.edAddress},   {&edPhone, row.edPhone},           {&oneLine, row.oneLine},
      {&representID, row.representID}, {&businessID, row.businessID},   {&printer, row.printer},
      {&url, row.url},               {&updateURL, row.updateURL},       {&code, row.code},
      {&reason1, row.reason1},       {&reason2, row.reason2},           {&reason3, row.reason3},
      {&reason4, row.reason4},       {&InvoiceTrack, row.init},
  };
  for (const auto& [box, text] : texts) box->setText(textOf(text));
  currentTrack = textOf(row.init);
  nextNumber = row.count;
  InvoiceCount.setText(std::to_string(row.count));
  InvoiceBeginNo.setText(std::to_string(row.InvoiceBeginNo));
  InvoiceEndNo.setText(std::to_string(row.InvoiceEndNo));
  safeCount.setText(std::to_string(row.safeCount));
  invoiceId = textOf(row.InvoiceId);
  period = textOf(row.period);
  newUsed = row.newUsed;
  newInvoiceTrack = textOf(row.newInvoiceTrack);
  newInvoiceBeginNo = textOf(row.newInvoiceBeginNo);
  newInvoiceEndNo = textOf(row.newInvoiceEndNo);
  newRemainder = textOf(row.newRemainder);
  newPeriod = textOf(row.newPeriod);
  needInvoice.setChecked(row.needInvoice);
  printCategory.setChecked(row.printCategory);
  UseTwoLines.setChecked(row.UseTwoLines);
  useElecInvoice.setChecked(row.useElecInvoice);
  needTax.setChecked(row.needTax);
  createXML.setChecked(row.createXML);
  offline.setChecked(row.offline);
  writeServiceCharge.setChecked(row.writeServiceCharge);
  // Both handlers are called by hand so that the panel and the offline box match the ticks just
  // loaded. They must follow the setChecked calls, as useElecInvoiceClick also clears offline when
  // e-invoices are off.
  useElecInvoiceClick(nullptr);
  needTaxClick(nullptr);
  // Only an empty period is filled from today, March 2025 giving "11404"; a stored period stays
  // even when it has passed.
  if (period.empty()) period = invoicePeriod(dbDateTime::current());
}

// Stays true after the window closes, so the store at destruction still takes the track and number
// from the boxes the person saw.
void TInvoicePortForm::FormShow(TObject*) { wasShown = true; }

// Stops at the first bad box, so one message shows at a time, and caNone keeps the window open. An
// empty business number passes, in line with rowToStore, which stores it as empty.
void TInvoicePortForm::FormClose(TObject*, TCloseAction& action) {
  const std::pair<const TEdit*, const char*> numbers[] = {
      {&edUniNo, "開立統一編號錯誤."}, {&representID, "代表店統編錯誤."}, {&businessID, "營業人統編錯誤."}};
  for (const auto& [box, message] : numbers) {
    if (!box->Text().empty() && !isValidBusinessNumber(box->Text())) {
      showMessageBox(message, this);
      action = TCloseAction::caNone;
      return;
    }
  }
  // What the store reads as whole numbers must be whole numbers, so the
  // shown form never stores less than the person sees.
  for (TEdit* box : {&InvoiceCount, &InvoiceBeginNo, &InvoiceEndNo, &safeCount}) {
    // An empty box passes as 0 and "1,200" as 1200, while "12a" keeps the window open with the
    // focus on that box.
    if (wholeNumberIn(*box)) continue;
    showMessageBox("請輸入整數.", this);
    box->SetFocus();
    box->SelectAll();
    action = TCloseAction::caNone;
    return;
  }
}

void TInvoicePortForm::closeButtonClick(TObject*) { Close(); }

void TInvoicePortForm::ListBox1Click(TObject*) { applySelectedPort(); }

void TInvoicePortForm::needTaxClick(TObject*) { needTaxPanel.Visible = needTax.Checked(); }

// Turning e-invoices off also unticks offline, so a box that is hidden is not stored as ticked.
void TInvoicePortForm::useElecInvoiceClick(TObject*) {
  offline.Visible = useElecInvoice.Checked();
  if (!useElecInvoice.Checked()) offline.setChecked(false);
}

// The row holds only pointers to its texts, so each text is first copied into `texts`. The caller
// must keep that deque alive until the row has been inserted.
InvoicePort TInvoicePortForm::rowToStore(const InvoicePort& stored, std::deque<std::string>& texts) const {
  InvoicePort row;
  // The pointer is taken from the element inside the deque, which stays in place as more are
  // added. In a vector, growth could move short strings and leave the earlier pointers dangling.
  auto keep = [&texts](std::string text) { return texts.emplace_back(std::move(text)).c_str(); };
  // A seller's number that fails its check is not stored: the field keeps
  // what it held.
  auto businessNumber = [&keep](const TEdit& box, const char* old) {
    const std::string& t = box.Text();
    // An empty box clears the stored number. The old text is copied too, because `stored` belongs
    // to a cursor that storeRow closes before the insert.
    return t.empty() || isValidBusinessNumber(t) ? keep(t) : keep(textOf(old));
  };
  // With 120 stored, a box holding "abc" gives 120, but an empty box gives 0.
  auto number = [](const TEdit& box, std::int32_t old) { return wholeNumberIn(box).value_or(old); };
  row.port = static_cast<std::int8_t>(ListBox1.ItemIndex());
  row.edCompName = keep(edCompName.Text());
  row.edRegionName = keep(edRegionName.Text());
  row.edUniNo = businessNumber(edUniNo, stored.edUniNo);
  row.edAddress = keep(edAddress.Text());
  row.edPhone = keep(edPhone.Text());
  // On a form that was never shown the boxes may still hold the loaded values after nextNumber has
  // moved on, so the fields are used there.
  if (wasShown) {
    row.init = keep(InvoiceTrack.Text());
    row.count = number(InvoiceCount, stored.count);
  } else {
    row.init = keep(currentTrack);
    row.count = nextNumber;
  }
  row.needInvoice = needInvoice.Checked();
  row.UseTwoLines = UseTwoLines.Checked();
  row.printCategory = printCategory.Checked();
  row.oneLine = keep(oneLine.Text());
  row.useElecInvoice = useElecInvoice.Checked();
  row.representID = businessNumber(representID, stored.representID);
  row.businessID = businessNumber(businessID, stored.businessID);
  row.needTax = needTax.Checked();
  row.safeCount = number(safeCount, stored.safeCount);
  row.reason1 = keep(reason1.Text());
  row.reason2 = keep(reason2.Text());
  row.reason3 = keep(reason3.Text());
  row.reason4 = keep(reason4.Text());
  row.InvoiceBeginNo = number(InvoiceBeginNo, stored.InvoiceBeginNo);
  row.InvoiceEndNo = number(InvoiceEndNo, stored.InvoiceEndNo);
  row.InvoiceId = keep(invoiceId);
  row.period = keep(period);
  row.printer = keep(printer.Text());
  row.url = keep(url.Text());
  row.createXML = createXML.Checked();
  row.code = keep(code.Text());
  row.updateURL = keep(updateURL.Text());
  row.offline = offline.Checked();
  // These fields have no box. They are carried over because storing replaces the whole row, and a
  // field left out here would fall back to its default.
  row.newUsed = newUsed;
  row.newInvoiceTrack = keep(newInvoiceTrack);
  row.newInvoiceBeginNo = keep(newInvoiceBeginNo);
  row.newInvoiceEndNo = keep(newInvoiceEndNo);
  row.newRemainder = keep(newRemainder);
  row.newPeriod = keep(newPeriod);
  row.writeServiceCharge = writeServiceCharge.Checked();
  return row;
}

// The shared pointer is cleared only while it names this form's service, so another form's service
// stays reachable. That must come before reset(), which frees the object the pointer names.
void TInvoicePortForm::FormDestroy(TObject*) {
  if (frmPrinter == printerService_.get()) frmPrinter = nullptr;
  printerService_.reset();
  storeRow();
}

// The commit ends the transaction, so texts read earlier through a cursor must not be used after
// this call.
void TInvoicePortForm::storeNow() {
  storeRow();
  if (localDatabase().isOpen()) localDatabase().commit();
}

// Replaces the row without committing; storeNow and showInvoiceSettings do that themselves, and
// other owners of a form must commit after it is gone.
void TInvoicePortForm::storeRow() const {
  if (!localDatabase().isOpen()) return;
  // The record is built (and every box checked) before the old row goes.
  std::deque<std::string> texts;
  InvoicePort row;
  {
    // The block closes this cursor before storeInvoicePort opens its own for update. The built row
    // can outlive the cursor because its texts live in the deque.
    dbCursor<InvoicePort> rows;
    const InvoicePort* stored = firstInvoicePort(rows);
    // Without a stored row a default one stands in, and it lives until the whole call has
    // finished.
    row = rowToStore(stored != nullptr ? *stored : InvoicePort(), texts);
  }
  storeInvoicePort(row);
}

// ---- the print job ----------------------------------------------------------------------------

void TInvoicePortForm::applySelectedPort() {
  const int i = ListBox1.ItemIndex();
  // No selection, or an index past the list such as 4 with two ports found, leaves the service's
  // port as it was.
  if (i >= 0 && i < static_cast<int>(ListBox1.Items.size())) frmPrinter->SetPortNum(ListBox1.Items[i]);
}

void TInvoicePortForm::addPrintItem(const std::string& name, std::int64_t price) { frmPrinter->AddItem(name, price); }

void TInvoicePortForm::addPrintItemWithDetail(const std::string& name, const std::string& detail,
                                              std::int64_t price) {
  frmPrinter->AddItem(name, detail, price);
}

void TInvoicePortForm::btnInitClick(TObject*) {
  // Once the job is ready a further call changes nothing, so the boxes and the grid must be filled
  // before the first one.
  if (printJobReady) return;
  if (ListBox1.Items.empty()) {
    ShowMessage("找不到可用COM PORT.");
    return;
  }
  applySelectedPort();
  frmPrinter->receivedText = receivedText;
  frmPrinter->changeText = changeText;
  frmPrinter->paymentText = paymentText;
  // A test print from the shown settings uses the one-line layout.
  if (!Visible) frmPrinter->twoLines = UseTwoLines.Checked();
  // This call sends to the port, so the port must have been chosen by now.
  frmPrinter->Intialize();
  // These six lines go in even when empty, which keeps their positions fixed; buyer and card
  // follow only when filled.
  std::vector<std::string> header = {edCompName.Text(), edRegionName.Text(), edUniNo.Text(),
                                     edAddress.Text(),  edPhone.Text(),      edDateTime.Text()};
  // Empty text and text made only of spaces both count as blank, so no label is printed without a
  // value.
  auto blank = [](const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; };
  if (!blank(edBuyer.Text())) header.push_back("買受人:" + edBuyer.Text());
  if (!blank(edCreditNo.Text())) header.push_back("信用卡:" + edCreditNo.Text());
  frmPrinter->SetHeader(header);
  // The detail column is used only on a hidden form with exactly three columns; the grid set up by
  // the constructor has two.
  const bool withDetail = !Visible && grid.ColCount() == 3;
  for (int r = 1; r < grid.RowCount(); ++r) {
    // Rounds down, so 35.9 becomes 35 and -35.5 becomes -36. Text that is no number throws to the
    // caller before printJobReady is set.
    const auto price = static_cast<std::int64_t>(std::floor(parseAmount(grid.cell(1, r))));
    if (withDetail) addPrintItemWithDetail(grid.cell(0, r), grid.cell(2, r), price);
    else addPrintItem(grid.cell(0, r), price);
  }
  printJobReady = true;
  frmPrinter->AddItemList();
}

void TInvoicePortForm::btnPrintClick(TObject*) {
  // The test is repeated here because btnInitClick merely returns after its own message, and Print
  // would then run with no port.
  if (ListBox1.Items.empty()) {
    ShowMessage("找不到可用COM PORT.");
    return;
  }
  btnInitClick(nullptr);
  frmPrinter->Print();
}

// Takes the handler as a member pointer so that one try block serves all four buttons that use the
// service or the network.
void TInvoicePortForm::runShown(void (TInvoicePortForm::*handler)(TObject*)) {
  try {
    (this->*handler)(nullptr);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void showInvoiceSettings(TComponent* owner) {
  {
    TInvoicePortForm form(owner);
    form.ShowModal();
  }
  // The inner block has already destroyed the form, and its destructor wrote the row. A commit
  // before that point would leave the new row out.
  localDatabase().commit();
}
