/*
 * Shows the till's settings for receipts, cash drawer, pole display and second monitor, and keeps
 * them in the local database. The constructor lays out the pages, wires the buttons and fills the
 * boxes from the stored rows; closing the form parses the boxes and writes them back, and a box
 * that does not parse keeps the form open. The designer buttons each make a form, run it and
 * destroy it again. Two further buttons exchange six template files between the start folder and
 * the server over the link, which the opener sets after construction and before the form is shown.
 */
#include "client/setup/receipt_setting_form.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <functional>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "client/devices/till_devices.h"
#include "client/dialogs/list_fr_forms.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/dialogs/ticket_fr_forms.h"
#include "client/invoice/invoice_port_form.h"
#include "client/records/booking_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/setup/bar_receipt_form.h"
#include "client/setup/pos_receipt_form.h"
#include "client/setup/receipt2_form.h"
#include "client/setup/whole_number.h"
#include "client/setup/receipt_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "engine/cursor.h"
#include "schema/receipt_setup.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "ui/printers.h"
#include "common/typed_number.h"

using namespace ui;

// The order is part of the exchange with the server: no names travel, only a length and bytes for
// each position, so entry k here must be entry k there. Templates that have a designer below but
// no entry here, such as "kitchenDel.fr3" or "stock.fr3", are neither uploaded nor downloaded.
const std::array<const char*, 6> TReceiptSettingForm::kSharedTemplates = {
    "invoice.fr3", "invoiceNew.fr3", "kitchen.fr3", "bar.fr3", "monitor.fr3", "monitor1.fr3"};

namespace {

// The caller passes the limits of the field the value goes into, so store() can narrow the result:
// -128 to 127 for the one-byte counts, the full 32-bit range for the sizes.
int wholeNumber(const TEdit& edit, long long low, long long high) { return wholeNumberInRange(edit.Text(), low, high); }

// Takes the box only when its whole text is one finite number: "1.5" gives 1.5, while an empty
// box, "1.5s" (parsing stops before the end) and "1e400" (out of range) throw. from_chars also
// accepts "inf" and "nan", hence the isfinite test. The decimal sign is a point whatever the
// system's locale.
double number(const TEdit& edit) {
  const std::string text = edit.Text();
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    throw EConvertError(conversionMessage(NumberKind::fraction, text, &edit));
  return v;
}

std::string startFolderFile(const std::string& name) { return clientStartDirectory + "/" + name; }

// A template print form's designer on a template of the start folder.
template <class Form>
void designTemplate(TComponent* owner, const std::string& name) {
  // The template has to be named before the designer opens on it. The form itself is not shown
  // from here; it lives only until the designer call returns.
  auto form = std::make_unique<Form>(owner);
  form->setTemplate(name);
  form->designButtonClick(form.get());
}

// For print forms that are given no template name here, such as the sticker form.
template <class Form>
void designFixed(TComponent* owner) {
  auto form = std::make_unique<Form>(owner);
  form->designButtonClick(form.get());
}

// Binary mode keeps the bytes as they are on disk, which the upload's byte for byte comparison
// needs. A file that cannot be opened gives an empty string with `exists` false; an empty file
// gives the same string with `exists` true.
std::string readWhole(const std::string& path, bool& exists) {
  std::ifstream in(path, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!exists) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside the target and renamed over it: a template is either the
// old one or the whole new one.
bool replaceFile(const std::string& path, const std::string& bytes) {
  // The part file lies in the target's own folder, so the rename stays within one file system and
  // moves no data.
  const std::string part = path + ".part";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The bytes may still sit in the stream's buffer after write(); flushing here brings a failure
    // such as a full disk to light while the old template is still untouched.
    if (!out.flush()) {
      std::remove(part.c_str());
      return false;
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// The server's six templates, read whole before anything is written: a
// reply cut short or announcing more than the limit gives false.
bool readTemplates(WWWconnection& con, std::array<std::string, 6>& files) {
  try {
    for (std::string& f : files) {
      const auto length = getValue<std::int32_t>(con);
      // Checked before the resize, so a wrong length can neither turn into a huge size nor
      // allocate more than the limit.
      if (length < 0 || length > TReceiptSettingForm::kTemplateLimit) return false;
      f.resize(static_cast<std::size_t>(length));
      // A length of 0 is followed by no bytes and leaves the entry empty; the download then keeps
      // the till's own file.
      if (length > 0) getBytes(con, f.data(), f.size());
    }
  } catch (const LinkError&) {
    return false;
  }
  return true;
}

// Asks for the whole set in one request and reads the reply into `files`. Both the download and
// the check after an upload use it. After false, `files` may be partly filled and must not be
// used.
bool fetchTemplates(WWWconnection& con, std::array<std::string, 6>& files) {
  try {
    con.reset();
    putString(con, "FastReport");
    if (!orders::exchange(con, LISTRECORD)) return false;
  } catch (const LinkError&) {
    return false;
  }
  return readTemplates(con, files);
}

}  // namespace

// Builds every page first and calls load() last, because load() selects entries by index in lists
// that must already be filled. `connection` is not set yet at this point, so the handlers capture
// `this` and read it only when a button is clicked.
TReceiptSettingForm::TReceiptSettingForm(TComponent* owner) : TForm(owner) {
  Name = "ReceiptSettingForm";
  Caption = "收據和收銀機設定";
  setClientSize(760, 600);
  // The client area alone is 600 high, so with its frame the window would not fit on such a
  // screen.
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  KeyPreview = true;
  kit::dock(buttonPanel, TAlign::alBottom, 40);
  buttonPanel.BevelOuter = TBevelCut::bvNone;
  kit::dock(PageControl1, TAlign::alClient);
  receiptPage.Caption = "收據設定";
  cashierPage.Caption = "收銀機";
  displayPage.Caption = "客戶顯示器";
  consignPage.Caption = "寄售單";
  invoicePage.Caption = "發票";
  dualPage.Caption = "雙顯示器";
  octopusPage.Caption = "八達通";

  // Receipt page: the kind, the printer, the page, tickets and stickers.
  kit::place(a4, receiptPage, 8, 8, 150, 22).Caption = "A4 列印機";
  kit::place(pos, receiptPage, 8, 32, 150, 22).Caption = "使用 POS 7cm 列印機";
  kit::place(adv, receiptPage, 8, 56, 150, 22).Caption = "進階";
  kit::place(fr, receiptPage, 8, 80, 150, 22).Caption = "Fast Report";
  kit::label(printerLabel, receiptPage, " 列印機:", 164, 12);
  kit::place(printer, receiptPage, 240, 8, 250, 24).Style = TComboBoxStyle::csDropDownList;
  kit::label(pageHeightLabel, receiptPage, "紙張高度:", 164, 40);
  // This and the other preset texts are the defaults: they remain when the local database is
  // closed or holds no settings row, otherwise load() overwrites them.
  kit::place(pageHeight, receiptPage, 240, 36, 60, 24).setText("148");
  kit::label(mmLabel, receiptPage, "mm", 304, 40);
  kit::label(printCountLabel, receiptPage, "列印張數:", 164, 68);
  kit::place(printCount, receiptPage, 240, 64, 60, 24).setText("1");
  kit::place(fixedFooter, receiptPage, 340, 36, 120, 22).Caption = "固定尾部";
  int y = 112;
  struct Box {
    TCheckBox* box;
    const char* caption;
  };
  // Stacked 24 pixels apart from y = 112: the tenth box lands at 112 + 9 * 24 = 328 and ends at
  // 350, above the two transfer buttons at 440. A further row also needs its field in load() and
  // store().
  const Box boxes[] = {{&printPreOrder, "自動列印暫存單"},      {&printPickOrder, "自動列印執貨單"},
                       {&useNewSetting, "儲存只列印新加貨品"},  {&onePrint, "每貨品一張廚房單"},
                       {&packagePrint, "每套餐一張廚房單"},     {&accuPrint, "廚房和貼紙累加"},
                       {&useHypen, "套餐不排編號, 使用-"},       {&oneNoPrint, "廚房單數量1不用列印數量"},
                       {&createMobileOrder, "自動建立手機單"},  {&invoiceComplete, "結帳使用結帳設定"}};
  for (const Box& b : boxes) {
    kit::place(*b.box, receiptPage, 8, y, 220, 22).Caption = b.caption;
    y += 24;
  }
  kit::label(deletePrintLabel, receiptPage, "刪除列印:", 240, 116);
  kit::place(deletePrint, receiptPage, 320, 112, 120, 24).Style = TComboBoxStyle::csDropDownList;
  // The position in the list is the value stored, 0 for no print up to 3 for both, so entries may
  // be added at the end but not reordered.
  deletePrint.Items = {"不列印", "廚房單", "貼紙", "廚房單+貼紙"};
  deletePrint.setItemIndex(0);
  kit::label(barTypeLabel, receiptPage, "貼紙:", 240, 144);
  kit::place(barType, receiptPage, 320, 140, 120, 24).Style = TComboBoxStyle::csDropDownList;
  // The sticker designer button compares the chosen text with "標準單", so this caption and that
  // comparison must stay the same.
  barType.Items = {"Fast Report", "標準單"};
  barType.setItemIndex(0);
  kit::label(sleepCountLabel, receiptPage, "->每印", 240, 172);
  kit::place(sleepCount, receiptPage, 320, 168, 40, 24).setText("5");
  kit::label(sleepSecondLabel, receiptPage, "休", 366, 172);
  kit::place(sleepSecond, receiptPage, 384, 168, 40, 24).setText("1");
  kit::label(secondLabel, receiptPage, "秒", 430, 172);
  accuPrint.OnClick = [this](TObject* s) { accuPrintClick(s); };
  packagePrint.OnClick = [this](TObject* s) { packagePrintClick(s); };
  useHypen.OnClick = [this](TObject* s) { useHypenClick(s); };

  // One button of the right-hand column with its caption and what a click runs.
  struct Designer {
    TButton* button;
    const char* caption;
    std::function<void()> open;
  };
  const Designer designers[] = {
      {&posButton, "POS 收據設定", [this] { openRollDesigner(0, nullptr); }},
      {&preOrderButton, "暫存單設定", [this] { openRollDesigner(1, "暫存單"); }},
      {&pickOrderButton, "執貨單設定", [this] { openRollDesigner(2, "執貨單"); }},
      {&a4Button, "A4  收據設定",
       [this] {
         auto form = std::make_unique<TReceiptForm>(this);
         // Must be set before ShowModal: the layout designer lists the server's layouts as soon as
         // it is shown.
         form->serverLink = connection;
         form->ShowModal();
       }},
      {&Button2, "進階收據設定",
       [this] {
         auto form = std::make_unique<TReceipt2Form>(this);
         form->ShowModal();
         // The form is destroyed before the commit, so whatever it still does to the database
         // while going away is covered too.
         form.reset();
         if (localDatabase().isOpen()) localDatabase().commit();
       }},
      {&frButton, "Fast Report 收據設定", [this] { designTemplate<TReceiptFRForm>(this, "invoice.fr3"); }},
      {&XiButton3, "Fast Report 新單設定", [this] { designTemplate<TReceiptFRForm>(this, "invoiceNew.fr3"); }},
      {&XiButton11, "Fast Report 結帳設定",
       [this] { designTemplate<TReceiptFRForm>(this, "invoiceComplete.fr3"); }},
      {&XiButton7, "Fast Report 設定", [this] { designTemplate<TReceiptFRForm>(this, "monitor.fr3"); }},
      {&XiButton8, "Fast Report 首頁設定", [this] { designTemplate<TReceiptFRForm>(this, "monitor1.fr3"); }},
      {&XiButton1, "Fast Report 廚房單設定", [this] { designTemplate<TKitchFRForm>(this, "kitchen.fr3"); }},
      {&XiButton10, "刪除廚房單設定", [this] { designTemplate<TKitchFRForm>(this, "kitchenDel.fr3"); }},
      {&barButton, "貼紙設定",
       [this] {
         // Follows the choice in the box at this moment, stored or not.
         if (barType.Text() == "標準單") {
           auto form = std::make_unique<TBarReceiptForm>(this);
           form->refreshClick(form.get());
           form->ShowModal();
         } else {
           designFixed<TBarFRForm>(this);  // "bar.fr3"
         }
       }},
      {&XiButton9, "排隊單設定",
       [this] {
         // The queue ticket's layout belongs to the booking form, which is
         // made only to design it ("booking.fr3").
         auto form = std::make_unique<TBookingForm>(this);
         form->designTemplate();
       }},
      {&XiButton5, "存貨報表 (有圖)", [this] { designTemplate<TFRStockForm>(this, "stock.fr3"); }},
      {&XiButton6, "銷售詳表 (有圖)", [this] { designTemplate<TFRSaleForm>(this, "sale.fr3"); }},
      {&XiButton2, "發票設定",
       [this] {
         showInvoiceSettings(this);
         if (localDatabase().isOpen()) localDatabase().commit();
       }},
      {&XiButton4, "發票起訖Fast Report設定", [this] { designFixed<TInvoiceFRForm>(this); }},
  };
  y = 8;
  // Eighteen buttons, 28 pixels apart from y = 8: the last starts at 8 + 17 * 28 = 484 and ends at
  // 510.
  for (const Designer& d : designers) {
    TButton& b = *d.button;
    kit::place(b, receiptPage, 540, y, 200, 26).Caption = d.caption;
    // The function is copied into the handler because the `designers` array ends with the
    // constructor, long before a click.
    b.OnClick = [open = d.open](TObject*) { open(); };
    y += 28;
  }
  kit::place(upOption, receiptPage, 240, 440, 200, 26).Caption = "上傳Fast Report設定";
  kit::place(nextOption, receiptPage, 240, 470, 200, 26).Caption = "下載Fast Report設定";
  upOption.OnClick = [this](TObject* s) { upOptionClick(s); };
  nextOption.OnClick = [this](TObject* s) { nextOptionClick(s); };

  // Cash drawer and pole display, each with its test.
  kit::label(cashierPortLabel, cashierPage, "Com Port", 8, 12);
  kit::place(cashier_port, cashierPage, 90, 8, 200, 24).Style = TComboBoxStyle::csDropDownList;
  // The position is both the stored value and the method given to the cash drawer: 0 none, 1 to 8
  // the COM ports, 9 to 12 the printer's COM ports, 13 LPT1, 14 the PCI card, 15 the USB printer.
  // openButtonClick tests for 15, so the order is fixed.
  cashier_port.Items = {"沒有",       "COM1",       "COM2",       "COM3",       "COM4", "COM5",     "COM6",
                        "COM7",       "COM8",       "列印機 COM1", "列印機 COM2", "列印機 COM3", "列印機 COM4",
                        "LPT1",       "PCI Card",   "USB Printer"};
  cashier_port.setItemIndex(0);
  kit::place(openButton, cashierPage, 300, 8, 80, 26).Caption = "測試";
  openButton.OnClick = [this](TObject* s) { openButtonClick(s); };
  kit::label(displayPortLabel, displayPage, "Com Port", 8, 12);
  kit::place(display_port, displayPage, 90, 8, 200, 24).Style = TComboBoxStyle::csDropDownList;
  // The position is stored as well: 0 is no display, 1 to 8 are COM1 to COM8.
  display_port.Items = {"沒有", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
  display_port.setItemIndex(0);
  kit::place(displayButton, displayPage, 300, 8, 80, 26).Caption = "測試";
  kit::label(displayHint, displayPage, "按 [測試], 正常的客戶顯示器會顯示 1234.56", 8, 44);
  displayButton.OnClick = [this](TObject* s) { displayButtonClick(s); };

  // Second monitor and the card reader's id.
  kit::place(useDualMon, dualPage, 8, 8, 160, 22).Caption = "使用雙顯示器";
  kit::place(completeOrder, dualPage, 8, 32, 160, 22).Caption = "叫號";
  kit::label(widthLabel, dualPage, "Width:", 8, 64);
  kit::place(width, dualPage, 80, 60, 60, 24).setText("1024");
  kit::label(heightLabel, dualPage, "Height:", 8, 92);
  kit::place(height, dualPage, 80, 88, 60, 24).setText("768");
  kit::label(topLabel, dualPage, "Top:", 8, 120);
  kit::place(top, dualPage, 80, 116, 60, 24).setText("0");
  kit::label(leftLabel, dualPage, "Left:", 8, 148);
  kit::place(left, dualPage, 80, 144, 60, 24).setText("0");
  kit::label(octopusIdLabel, octopusPage, "ID:", 8, 12);
  kit::place(octopusId, octopusPage, 40, 8, 160, 24);

  // Leaving with Esc is an ordinary close and so stores the boxes; there is no way out here that
  // drops the changes.
  kit::bindAction(exitAction, "退出 Esc", "Esc", [this](TObject*) { Close(); });
  kit::bindAction(helpAction, "Help", "F1",
                  [](TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/receiptSetting.htm"); });
  kit::place(exitButton, buttonPanel, 8, 6, 110, 28).setAction(&exitAction);
  kit::place(helpButton, buttonPanel, 126, 6, 110, 28).setAction(&helpAction);
  // Runs on each attempt to close. False from store() keeps the form open, so the user can correct
  // the box that was refused.
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = store(); };

  load();
  PageControl1.setActivePageIndex(0);
  // The consignment page belongs to the consignment edition; the card
  // reader's page is never shown.
  consignPage.TabVisible = editionCode == 2;
  // Hidden only: its id box is still loaded and stored, so an id in the database survives a visit
  // to this form.
  octopusPage.TabVisible = false;
}

// Fills the boxes from the first row of each table. The printer list comes from the system and is
// set even without a database; after that the steps stop at a closed database or a missing
// settings row, leaving the constructor's defaults.
void TReceiptSettingForm::load() {
  printer.Items = printerNames();
  printer.setItemIndex(defaultPrinterIndex());
  if (!localDatabase().isOpen()) return;
  dbCursor<POSReceiptSetup> layouts;
  if (layouts.selectAll() > 0) pos.setChecked(layouts.current()->used);
  dbCursor<ReceiptSetting> c;
  if (c.selectAll() == 0) return;
  const ReceiptSetting& r = *c.current();
  cashier_port.setItemIndex(r.cashier_port);
  display_port.setItemIndex(r.display_port);
  // The order is the code kept in receiptType: 0 A4, 1 roll, 2 advanced, 3 Fast Report. store()
  // writes the same numbers.
  TRadioButton* kinds[] = {&a4, &pos, &adv, &fr};
  // A stored code outside 0 to 3 would index past the array; it is passed over and the buttons
  // stay as they were.
  if (r.receiptType >= 0 && r.receiptType < 4) kinds[r.receiptType]->setChecked(true);
  pageHeight.setText(std::to_string(r.pageHeight));
  printCount.setText(std::to_string(r.printCount));
  sleepCount.setText(std::to_string(r.sleepCount));
  // Whole seconds are shown without decimals, so 1 appears as "1"; a value such as 1.5 is
  // formatted with two decimals. store() reads either form back through number().
  sleepSecond.setText(r.sleepSecond == std::floor(r.sleepSecond) ? std::to_string(static_cast<long long>(r.sleepSecond))
                                                                  : formatDecimals(r.sleepSecond, 2));
  width.setText(std::to_string(r.width));
  height.setText(std::to_string(r.height));
  top.setText(std::to_string(r.top));
  left.setText(std::to_string(r.left));
  // The text may be null in the row, and a std::string must not be made from a null pointer.
  octopusId.setText(r.octopusId ? r.octopusId : "");
  deletePrint.setItemIndex(r.deletePrint);
  barType.setItemIndex(r.barType);
  // Set quietly: loading is no click, so no box clears another.
  const std::pair<TCheckBox*, bool> flags[] = {
      {&fixedFooter, r.fixedFooter},     {&printPreOrder, r.printPreOrder},
      {&printPickOrder, r.printPickOrder}, {&useNewSetting, r.useNewSetting},
      {&onePrint, r.onePrint},           {&packagePrint, r.packagePrint},
      {&accuPrint, r.accuPrint},         {&useHypen, r.useHypen},
      {&oneNoPrint, r.oneNoPrint},       {&createMobileOrder, r.createMobileOrder},
      {&invoiceComplete, r.invoiceComplete}, {&useDualMon, r.useDualMon},
      {&completeOrder, r.completeOrder}};
  // The click handlers of the exclusive boxes test this flag. A row that holds both accuPrint and
  // packagePrint as true is therefore shown just as stored.
  loading_ = true;
  for (const auto& [box, on] : flags) box->setChecked(on);
  loading_ = false;
  // The stored index is only the fallback; the name decides when it is found. If the row holds
  // index 2 but the named printer now stands at 4, the box goes to 4, since printers added or
  // removed on the computer shift the positions.
  printer.setItemIndex(r.cashPrinter);
  const std::string name = r.printerName ? r.printerName : "";
  if (!name.empty()) {
    const auto at = std::find(printer.Items.begin(), printer.Items.end(), name);
    if (at != printer.Items.end()) printer.setItemIndex(static_cast<int>(at - printer.Items.begin()));
  }
  localDatabase().commit();
}

// Parses all number boxes before a cursor is opened, so a refused box means that nothing at all is
// written. True lets the form close, also when there is no open database to write to.
bool TReceiptSettingForm::store() {
  if (!localDatabase().isOpen()) return true;
  // Only a holder for the parsed numbers; this record itself is never put into the table.
  ReceiptSetting v;
  try {
    v.pageHeight = wholeNumber(pageHeight, INT32_MIN, INT32_MAX);
    v.printCount = static_cast<std::int8_t>(wholeNumber(printCount, -128, 127));
    v.sleepCount = static_cast<std::int8_t>(wholeNumber(sleepCount, -128, 127));
    v.width = wholeNumber(width, INT32_MIN, INT32_MAX);
    v.top = wholeNumber(top, INT32_MIN, INT32_MAX);
    v.left = wholeNumber(left, INT32_MIN, INT32_MAX);
    v.height = wholeNumber(height, INT32_MIN, INT32_MAX);
    v.sleepSecond = static_cast<float>(number(sleepSecond));
  } catch (const EConvertError& e) {
    ShowMessage(e.what());
    return false;
  }
  {
    // The first roll layout carries its own flag for being in use, which has to follow the roll
    // printer's radio button.
    dbCursor<POSReceiptSetup> layouts(dbCursorForUpdate);
    if (layouts.selectAll() > 0) {
      layouts.current()->used = pos.Checked();
      layouts.update();
    }
  }
  dbCursor<ReceiptSetting> c(dbCursorForUpdate);
  // Changes the existing first row; an empty table gets no new one.
  if (c.selectAll() > 0) {
    ReceiptSetting& r = *c.current();
    // The texts live here until the row is written.
    const std::string printerName = printer.Text(), card = octopusId.Text();
    r.cashier_port = static_cast<std::int8_t>(cashier_port.ItemIndex());
    r.display_port = static_cast<std::int8_t>(display_port.ItemIndex());
    r.cashPrinter = printer.ItemIndex();
    // Tested in the order of the codes: anything but the first three buttons gives 3, also when no
    // button is checked.
    r.receiptType = static_cast<std::int8_t>(a4.Checked() ? 0 : pos.Checked() ? 1 : adv.Checked() ? 2 : 3);
    r.barType = static_cast<std::int8_t>(barType.ItemIndex());
    r.deletePrint = static_cast<std::int8_t>(deletePrint.ItemIndex());
    r.pageHeight = v.pageHeight;
    r.printCount = v.printCount;
    r.sleepCount = v.sleepCount;
    r.width = v.width;
    r.top = v.top;
    r.left = v.left;
    r.height = v.height;
    r.sleepSecond = v.sleepSecond;
    // The row holds plain character pointers, so c_str() of a temporary would dangle before
    // update(). That is why both texts are named strings that outlive the call.
    r.printerName = printerName.c_str();
    r.octopusId = card.c_str();
    r.fixedFooter = fixedFooter.Checked();
    r.printPreOrder = printPreOrder.Checked();
    r.printPickOrder = printPickOrder.Checked();
    r.useNewSetting = useNewSetting.Checked();
    r.onePrint = onePrint.Checked();
    r.packagePrint = packagePrint.Checked();
    r.accuPrint = accuPrint.Checked();
    r.useHypen = useHypen.Checked();
    r.oneNoPrint = oneNoPrint.Checked();
    r.createMobileOrder = createMobileOrder.Checked();
    r.invoiceComplete = invoiceComplete.Checked();
    r.useDualMon = useDualMon.Checked();
    r.completeOrder = completeOrder.Checked();
    c.update();
  }
  // One commit for both tables, so the roll layout's flag and the receipt kind go in together.
  localDatabase().commit();
  return true;
}

// packagePrint excludes accuPrint and useHypen, while those two may be on together. Each handler
// acts only when its own box has been switched on.
void TReceiptSettingForm::accuPrintClick(TObject*) {
  if (!loading_ && accuPrint.Checked()) packagePrint.setChecked(false);
}

void TReceiptSettingForm::packagePrintClick(TObject*) {
  // Being switched off ends here, so when another handler clears this box the change does not
  // travel back and clear that handler's box.
  if (loading_ || !packagePrint.Checked()) return;
  accuPrint.setChecked(false);
  useHypen.setChecked(false);
}

void TReceiptSettingForm::useHypenClick(TObject*) {
  if (!loading_ && useHypen.Checked()) packagePrint.setChecked(false);
}

void TReceiptSettingForm::openButtonClick(TObject*) {
  const int method = cashier_port.ItemIndex();
  // Only the USB method needs a printer. It takes the one chosen on the receipt page now, so the
  // test works before anything is stored.
  if (method == 15) drawerPrinterIndex = printer.ItemIndex();
  openCashDrawer(method);
}

// Writes the same sample that the hint on the page promises, to the port chosen now rather than
// the stored one.
void TReceiptSettingForm::displayButtonClick(TObject*) { writePoleDisplay(display_port.ItemIndex(), "1234.56", 4); }

// Types 1 and 2 start from the first stored layout of that type, or from a fresh form with
// `defaultTitle` when there is none. Type 0 skips the lookup, which is why its caller may pass a
// null title.
void TReceiptSettingForm::openRollDesigner(int type, const char* defaultTitle) {
  auto form = std::make_unique<TPOSReceiptForm>(this);
  if (type != 0 && localDatabase().isOpen()) {
    dbCursor<POSReceiptSetup> rows;
    dbQuery ofType;
    // Assignment binds tighter than the comma, so the text is set first and the query's own comma
    // operator then appends `type` as the value to compare with.
    ofType = "type=", type;
    if (rows.select(ofType) > 0) form->loadLayout(*rows.current());
    else form->title = defaultTitle;
  }
  // Set after a layout may have been loaded, and before the refresh and the display, so the
  // designer works under the requested type in either case.
  form->type = static_cast<std::int8_t>(type);
  form->refreshClick(form.get());
  form->ShowModal();
}

// Fetches all six templates before the first one is written, so a broken link changes no file. The
// files are then replaced one by one: when one fails, those before it are already the new ones and
// those after it stay old.
void TReceiptSettingForm::nextOptionClick(TObject*) {
  if (MessageDlg("是否由伺服器下載所有Fast Report的設定嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes)
    return;
  std::array<std::string, 6> files;
  if (connection == nullptr || !fetchTemplates(*connection, files)) {
    ShowMessage("下載失敗");
    return;
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    // An empty entry means the server has no content for this template; the till's own file is
    // kept rather than emptied.
    if (files[k].empty()) continue;
    if (!replaceFile(startFolderFile(kSharedTemplates[k]), files[k])) {
      ShowMessage("下載失敗");
      return;
    }
  }
  ShowMessage("已成功下載");
}

// Sends the six templates in one request and leaves in `sent` the bytes that went out, for the
// caller to compare. `connection` must not be null. True says only that the request was sent, not
// that the server kept it.
bool TReceiptSettingForm::sendTemplates(std::array<std::string, 6>& sent) {
  WWWconnection& con = *connection;
  try {
    con.reset();
    putString(con, "FastReport");
    for (std::size_t k = 0; k < sent.size(); ++k) {
      bool exists = false;
      // `exists` is not looked at: a missing file and an empty one both travel as length 0, which
      // keeps the later entries in their places.
      sent[k] = readWhole(startFolderFile(kSharedTemplates[k]), exists);
      // The same limit as for reading, tested before the length is narrowed to 32 bits. One file
      // that is too large stops the upload before the command is sent.
      if (sent[k].size() > static_cast<std::size_t>(kTemplateLimit)) return false;
      putValue<std::int32_t>(con, static_cast<std::int32_t>(sent[k].size()));
      if (!sent[k].empty()) con.appendBytes(sent[k].data(), sent[k].size());
    }
    // The server answers an upload with nothing, taken or refused alike.
    if (!sendCommand(con, INSERT)) {
      // The command did not go out, so the bytes gathered for it are dropped from the send buffer.
      con.sendLength = 0;
      return false;
    }
  } catch (const LinkError&) {
    return false;
  }
  return true;
}

void TReceiptSettingForm::upOptionClick(TObject*) {
  if (MessageDlg("是否上傳所有Fast Report的設定到伺服器嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes)
    return;
  std::array<std::string, 6> sent, stored;
  // Taken only when the server now holds every file sent, byte for byte.
  bool ok = connection != nullptr && sendTemplates(sent) && fetchTemplates(*connection, stored);
  // A file that was empty or missing here is not compared, because the server may hold its own
  // content for it. With all six empty the result rests on the two requests alone.
  for (std::size_t k = 0; ok && k < sent.size(); ++k)
    if (!sent[k].empty() && sent[k] != stored[k]) ok = false;
  ShowMessage(ok ? "已成功上傳" : "上傳失敗");
}

// Registers how the back office opens this form. The link is handed over between construction and
// ShowModal, which is early enough because the constructor never uses it. The modal result goes
// back to the opener, and the form is destroyed on return.
void registerReceiptSettingForm() {
  registerBackOfficeForm(BackOfficeForm::receiptSetting, [](BackOfficeOpening& o) {
    auto form = std::make_unique<TReceiptSettingForm>(o.owner);
    form->connection = o.connection;
    return form->ShowModal();
  });
}
