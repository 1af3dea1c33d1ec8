#pragma once
// The invoice dialog of the checkout ("建立發票"): the cashier chooses how
// the sale's invoice is issued and gives the buyer's business number and
// the paying card's last four digits. The modal result is the choice:
//   mrYes (F3 "列印")     the till prints or issues the invoice;
//   mrOk (F4 "手寫")      a hand-written invoice with the number in
//                         init / count, or a donation when the caller
//                         relabels YesButton "捐贈";
//   mrRetry ("載具")      an e-invoice to a carrier (toolButton, hidden
//                         until a caller shows it);
//   mrCancel (Esc "不用") no invoice; refused while NoAction is disabled.
// Callers fill uid and visa before showing it and read uid, visa, init and
// count back; they may relabel or hide its parts. The main window reuses
// it as the entry of the latest invoice number (registerInvoiceForms).
#include <cstdint>
#include <string>

#include "common/typed_number.h"
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TInvoiceForm : public ui::TForm {
  UI_CLASS(TInvoiceForm, ui::TForm)
  // Takes init and count from the terminal's invoice settings row.
  explicit TInvoiceForm(ui::TComponent* owner);

  ui::TLabel msg{this, "msg"};
  ui::TLabel Label1{this, "Label1"};  // "統一編號:", a click opens the pad for uid
  ui::TEdit uid{this, "uid"};
  ui::TLabel Label2{this, "Label2"};  // "信用卡末四碼:", a click opens the pad for visa
  ui::TEdit visa{this, "visa"};
  ui::TPanel invoicePanel{this, "invoicePanel"};
  ui::TLabel Label25{this, "Label25"};
  ui::TEdit init{this, "init"};
  ui::TEdit count{this, "count"};
  ui::TButton YesButton{this, "YesButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TButton toolButton{this, "toolButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};

  // init and count as they were when the dialog was shown: a hand-written
  // invoice needs another number than the one offered.
  std::string shownTrack, shownNumber;
  // The roll's track and next number (from the settings row): a printed or
  // hand-written invoice of that track below the next number would carry a
  // number the roll has already given. The main window's entry of the
  // latest number (a new roll) turns the guard off.
  std::string rollTrack;
  std::int32_t rollNext = 0;
  bool guardsRoll = true;
  // The caller's texts (a sales screen's language file); none: the
  // dialog's owners'.
  MessageSource::Lookup texts;
  // Highest number an invoice of 8 digits can have.
  static constexpr std::int32_t highestNumber = 99999999;

  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void YesActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void toolButtonClick(ui::TObject* sender);
  void Label1Click(ui::TObject* sender);
  void Label2Click(ui::TObject* sender);
  // Key releases in uid and visa: the buyer's number on the pole display
  // (never the card digits).
  void uidKeyUp(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);

 private:
  // The digit pad for one box; the box takes its text on OK.
  void padInto(ui::TEdit& box);
  // The number box as an invoice number (1 to highestNumber, not below the
  // roll's next on its track); false when it is none, told with the
  // system's message and the box selected for the cashier to type again.
  bool numberAccepted();
};

// Offers the dialog to the main window as its invoice-number entry.
void registerInvoiceForms();
