/*
 * Asks the cashier for a buyer number, card digits and an invoice number, and answers through the
 * modal result: mrYes to print, mrOk for hand-written or donated, mrCancel for none, mrRetry for
 * the extra button. The constructor loads the number boxes from the local database and remembers
 * the roll's next number. FormShow keeps the texts as shown, so the hand-written answer can tell
 * whether the number was changed. The registered opener reuses the dialog with fewer controls to
 * ask for a new number.
 */
#include "client/invoice/invoice_form.h"

#include <cstdint>
#include <functional>
#include <string>

#include "client/dialogs/number_pads.h"
#include "client/invoice/business_number.h"
#include "client/invoice/invoice_port.h"
#include "client/devices/till_devices.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "schema/terminal_setup.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

TInvoiceForm::TInvoiceForm(TComponent* owner) : TForm(owner) {
  Name = "InvoiceForm";
  Caption = "建立發票";
  BorderStyle = TFormBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  setClientSize(640, 330);
  Font.Height = -20;

  kit::place(msg, 24, 16, 592, 56);
  msg.AutoSize = false;
  msg.WordWrap = true;
  msg.Caption = "請輸入發票, 然後選擇[列印]或[手寫], 按[不用]代表不用開立.";
  kit::label(Label1, "統一編號:", 24, 92, 150).Alignment = TAlignment::taRightJustify;
  Label1.OnClick = std::bind_front(&TInvoiceForm::Label1Click, this);
  kit::place(uid, 180, 88, 200, 30).CharCase = TEditCharCase::ecUpperCase;
  kit::label(Label2, "信用卡末四碼:", 24, 134, 150).Alignment = TAlignment::taRightJustify;
  Label2.OnClick = std::bind_front(&TInvoiceForm::Label2Click, this);
  kit::place(visa, 180, 130, 120, 30).CharCase = TEditCharCase::ecUpperCase;
  uid.OnKeyUp = std::bind_front(&TInvoiceForm::uidKeyUp, this);
  visa.OnKeyUp = std::bind_front(&TInvoiceForm::uidKeyUp, this);

  kit::place(invoicePanel, 16, 170, 608, 56).BevelOuter = TBevelCut::bvNone;
  kit::label(Label25, invoicePanel, "發票編號:", 8, 16, 150).Alignment = TAlignment::taRightJustify;
  kit::place(init, invoicePanel, 164, 12, 70, 30).CharCase = TEditCharCase::ecUpperCase;
  kit::place(count, invoicePanel, 240, 12, 160, 30).CharCase = TEditCharCase::ecUpperCase;
  count.setText("0");

  kit::bindAction(YesAction, "手寫 F4", "F4", std::bind_front(&TInvoiceForm::YesActionExecute, this));
  kit::bindAction(printAction, "列印 F3", "F3", std::bind_front(&TInvoiceForm::printActionExecute, this));
  kit::bindAction(NoAction, "不用 Esc", "Esc", std::bind_front(&TInvoiceForm::NoActionExecute, this));
  kit::Row(*this, 24, 250, 56, 12).add(printButton, 130).add(YesButton, 130).add(NoButton, 130).add(toolButton, 130);
  printButton.setAction(&printAction);
  YesButton.setAction(&YesAction);
  NoButton.setAction(&NoAction);
  toolButton.Caption = "載具";
  // Hidden until a caller shows it; having no action, it gets its click handler directly.
  toolButton.Visible = false;
  toolButton.OnClick = std::bind_front(&TInvoiceForm::toolButtonClick, this);

  OnShow = std::bind_front(&TInvoiceForm::FormShow, this);
  OnClose = std::bind_front(&TInvoiceForm::FormClose, this);
  ActiveControl = &uid;

  if (localDatabase().isOpen()) {
    dbCursor<InvoicePort> rows;
    if (const InvoicePort* row = firstInvoicePort(rows)) {
      init.setText(row->init != nullptr ? row->init : "");
      count.setText(std::to_string(row->count));
      // Taken back from the box, not the row, so any change the box makes to the text is in both
      // sides of the later comparison.
      rollTrack = init.Text();
      rollNext = row->count;
    }
  }
}

void TInvoiceForm::FormShow(TObject*) {
  // Read at show time because a caller may set the boxes after construction.
  shownTrack = init.Text();
  shownNumber = count.Text();
}

void TInvoiceForm::FormClose(TObject*, TCloseAction& action) {
  // Staff who may not skip the invoice must pick one of the other answers.
  if (!NoAction.Enabled() && ModalResult == mrCancel) action = TCloseAction::caNone;
}

bool TInvoiceForm::numberAccepted() {
  // Numbers the dialog does not take (a donation, the service's e-invoice
  // number) are not the cashier's to type.
  if (!invoicePanel.Visible || !count.Enabled) return true;
  const MessageSource from = texts ? MessageSource(texts) : MessageSource(this);
  std::string message;
  int number = 0;
  if (readTypedInteger(count.Text(), number, message, from, 1, highestNumber)) {
    // Only the loaded track is guarded. If its next number is 120, 119 is refused as used while
    // 120 passes; another track, or a dialog with guardsRoll off, takes any number in the range.
    if (!guardsRoll || init.Text() != rollTrack || number >= rollNext) {
      // Read once: the box holds the number as read (" 12" and "1,2" are 12).
      count.setText(std::to_string(number));
      return true;
    }
    std::string digits = std::to_string(number);
    if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
    message = init.Text() + digits + from.text("InvoiceUsed", "電子發票編號已經使用, 不能再用.");
  }
  // Reached by a number that could not be taken and by a used one; the box is then selected for
  // retyping.
  showMessageBox(message, this);
  if (count.CanFocus()) count.SetFocus();
  count.SelectAll();
  return false;
}

void TInvoiceForm::YesActionExecute(TObject*) {
  // The caption is the switch: a caller that names the button 捐贈 turns off both the changed-number
  // test and the number check.
  const bool donation = YesButton.Caption == "捐贈";
  // An untouched track and number are the ones the dialog offered, so a hand-written answer needs
  // at least one of them changed.
  if (init.Text() == shownTrack && count.Text() == shownNumber && !donation) {
    showMessageBox("請輸入手寫發票編號.", this);
    return;
  }
  // A hand-written number is recorded negated: it must be a number of its
  // own (0 or a negative one would read as none or as a printed one).
  if (!donation && !numberAccepted()) return;
  ModalResult = mrOk;
}

void TInvoiceForm::printActionExecute(TObject*) {
  const std::string number = uid.Text();
  // An empty number passes, as a buyer need not give one.
  if (!number.empty() && !isValidBusinessNumber(number)) {
    showMessageBox("統一編號錯誤.", this);
    uid.SetFocus();
    uid.SelectAll();
    return;
  }
  if (!numberAccepted()) return;
  ModalResult = mrYes;
}

void TInvoiceForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }

void TInvoiceForm::toolButtonClick(TObject*) { ModalResult = mrRetry; }

void TInvoiceForm::padInto(TEdit& box) {
  // The pad opens empty whatever the box holds; OK replaces the whole text and any other result
  // leaves the box as it was.
  TNumPadPForm pad(this);
  pad.startEmpty = true;  // a digit string: clear empties it, a leading 0 stays
  pad.num.setText("");
  pad.dPanel.Visible = false;
  if (pad.ShowModal() == mrOk) box.setText(pad.num.Text());
}

void TInvoiceForm::Label1Click(TObject*) { padInto(uid); }

void TInvoiceForm::Label2Click(TObject*) { padInto(visa); }

void TInvoiceForm::uidKeyUp(TObject*, Word&, TShiftState) {
  // Runs on each key release, so a closed database or missing setting ends it without a message.
  if (!localDatabase().isOpen()) return;
  int port = 0;
  {
    // The inner block ends the cursor before the display is written to; only the port number is
    // carried out.
    dbCursor<ReceiptSetting> setting;
    if (setting.selectAll() == 0) return;
    port = setting.current()->display_port;
  }
  // The customer sees the buyer's number as it is typed; the card digits
  // stay on the cashier's side.
  writePoleDisplay(port, uid.Text(), 1);
}

// Must run before the opener is called, as calling an empty std::function throws.
void registerInvoiceForms() {
  tillForms().enterInvoiceNumber = [](TComponent* owner, InvoiceNumberEntry& entry) {
    TInvoiceForm dialog(owner);
    // A new roll may start below the old one's next number.
    dialog.guardsRoll = false;
    dialog.Label1.Visible = false;
    dialog.uid.Visible = false;
    dialog.printButton.Visible = false;
    dialog.msg.Caption = entry.message;
    dialog.YesButton.Caption = entry.yesCaption;
    dialog.NoButton.Caption = entry.noCaption;
    // Only OK writes to the entry, and its boxes have gone through YesActionExecute first.
    if (dialog.ShowModal() != mrOk) return false;
    entry.init = dialog.init.Text();
    entry.count = dialog.count.Text();
    return true;
  };
}
