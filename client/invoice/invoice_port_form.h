#pragma once
// The till's invoice settings ("發票設定"): the seller lines printed on
// every invoice, the track and the next number, the switches between paper,
// serial-printer and e-invoices, the e-invoice range and its service
// addresses, the void reasons. One form class, three uses:
// - shown modally from the terminal's receipt settings
//   (showInvoiceSettings), which commit after it is gone;
// - created hidden by the checkout, which fills its header boxes, totals
//   and grid, calls btnPrintClick and sets currentTrack / nextNumber;
// - host of the invoice printer service (frmPrinter) for both.
// Every destruction stores the row (the table's single row); a shown form
// stores the track and number of its boxes, a hidden one currentTrack and
// nextNumber. A number box that holds no whole number, or a business
// number that fails its check, keeps that field's stored value: the old
// row is never lost to a bad box.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TfrmPrinter;
struct InvoicePort;

class TInvoicePortForm : public ui::TForm {
  UI_CLASS(TInvoicePortForm, ui::TForm)
  // Builds the form and loads the stored row (FormCreate).
  explicit TInvoicePortForm(ui::TComponent* owner);
  // Stores the row (FormDestroy).
  ~TInvoicePortForm() override;

  ui::TLabel Label1{this, "Label1"};  // "選擇Com Port:", or "找不到COM埠"
  ui::TListBox ListBox1{this, "ListBox1"};
  ui::TEdit edCompName{this, "edCompName"}, edRegionName{this, "edRegionName"}, edUniNo{this, "edUniNo"},
      edAddress{this, "edAddress"}, edPhone{this, "edPhone"};
  // Per-invoice header texts the issuing code fills; never stored.
  ui::TEdit edDateTime{this, "edDateTime"}, edCreditNo{this, "edCreditNo"}, edBuyer{this, "edBuyer"};
  ui::TCheckBox needInvoice{this, "needInvoice"}, UseTwoLines{this, "UseTwoLines"},
      printCategory{this, "printCategory"};
  ui::TEdit oneLine{this, "oneLine"};
  ui::TCheckBox useElecInvoice{this, "useElecInvoice"}, offline{this, "offline"}, createXML{this, "createXML"};
  ui::TEdit representID{this, "representID"}, businessID{this, "businessID"}, printer{this, "printer"},
      code{this, "code"};
  ui::TCheckBox needTax{this, "needTax"};
  // The e-invoice number controls, shown while needTax is ticked.
  ui::TPanel needTaxPanel{this, "needTaxPanel"};
  ui::TEdit InvoiceTrack{this, "InvoiceTrack"}, InvoiceBeginNo{this, "InvoiceBeginNo"},
      InvoiceEndNo{this, "InvoiceEndNo"}, InvoiceCount{this, "InvoiceCount"}, Remainder{this, "Remainder"},
      safeCount{this, "safeCount"};
  ui::TEdit reason1{this, "reason1"}, reason2{this, "reason2"}, reason3{this, "reason3"}, reason4{this, "reason4"};
  ui::TCheckBox writeServiceCharge{this, "writeServiceCharge"};
  ui::TEdit url{this, "url"}, updateURL{this, "updateURL"};
  // The number-range requests ("取號", "改號"); Memo1 shows the service's
  // last reply (hidden until there is one).
  ui::TButton invoiceButton{this, "invoiceButton"}, invoiceUpdateButton{this, "invoiceUpdateButton"};
  ui::TMemo Memo1{this, "Memo1"};
  // The print job's items: row 0 the titles; column 0 the item, 1 the
  // amount, 2 (when there are three columns) the second-line detail.
  ui::TStringGrid grid{this, "grid"};
  ui::TButton btnInit{this, "btnInit"}, btnPrint{this, "btnPrint"}, closeButton{this, "closeButton"};

  std::string currentTrack;
  std::string receivedText, changeText, paymentText;
  std::string invoiceId;
  std::string period;
  std::int32_t nextNumber = 0;
  bool printJobReady = false;
  bool rangeFetched = false;
  bool wasShown = false;
  bool newUsed = false;
  std::string newInvoiceTrack, newInvoiceBeginNo, newInvoiceEndNo, newRemainder, newPeriod;

  void FormShow(ui::TObject* sender);
  // Refuses the close while a business number fails its check or a number
  // box holds no whole number.
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void FormDestroy(ui::TObject* sender);
  // Stores the row as the form's going would, and commits: a number taken
  // from the stock is never offered again, even when the program stops
  // before the form goes.
  void storeNow();
  void closeButtonClick(ui::TObject* sender);
  void ListBox1Click(ui::TObject* sender);
  void needTaxClick(ui::TObject* sender);
  void useElecInvoiceClick(ui::TObject* sender);

  // ---- the e-invoice number range (invoice_range.cpp) ----
  // Asks the service at `url` for the current range. Online, the reply
  // becomes the current range; offline, a new range becomes the current one
  // on the shown form and the pending one on a hidden form, and the range
  // is then confirmed. The outcome is in rangeFetched. A transport failure,
  // an HTTP error status or a reply that is no JSON object with a Content
  // object is thrown to the caller, rangeFetched false.
  void invoiceButtonClick(ui::TObject* sender);
  // Confirms the range invoiceId names to the service at `updateURL`.
  void invoiceUpdateButtonClick(ui::TObject* sender);

  // ---- the print job ----
  // The selected port becomes the printer service's port.
  void applySelectedPort();
  void addPrintItem(const std::string& name, std::int64_t price);
  void addPrintItemWithDetail(const std::string& name, const std::string& detail, std::int64_t price);
  // Prepares the job once: ESC @ to the port, the header lines, the items
  // of the grid. Port errors and an amount that is no number reach the
  // caller.
  void btnInitClick(ui::TObject* sender);
  // Prepares (once) and prints.
  void btnPrintClick(ui::TObject* sender);

 private:
  void loadRow(const InvoicePort& row);
  void storeRow() const;
  // The record to store: every field from the form; a bad box keeps the
  // field of `stored` (the row there was, or the defaults).
  InvoicePort rowToStore(const InvoicePort& stored, std::deque<std::string>& texts) const;
  // A button click on the shown form: an error of the port or of the
  // amounts is shown, not thrown through the window.
  void runShown(void (TInvoicePortForm::*handler)(ui::TObject*));

  std::unique_ptr<TfrmPrinter> printerService_;
  std::deque<ui::TLabel> captions_;
};

// Shows the settings modally, stores them when the form goes and commits
// the local database.
void showInvoiceSettings(ui::TComponent* owner);
