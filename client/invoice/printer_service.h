#pragma once
// The invoice printer service: one process-wide object (`frmPrinter`)
// that owns the serial invoice printer and the items of the job being
// built, and forwards what the invoice settings form needs. It is a form
// with a small test panel of its own (a test port, sample header boxes,
// "Print Memo", "Prepare Data", "Open Drawer", "Check Drawer", "Status")
// that the system never shows. The invoice settings form creates it and
// sets `frmPrinter`; its destruction releases it and clears the pointer.
//
// Port discovery: GetPorts lists "COM1" ... "COM5" that IsPortAvailable
// finds free (the device of each from the terminal's settings).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/invoice/esc_printer.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TfrmPrinter : public ui::TForm {
  UI_CLASS(TfrmPrinter, ui::TForm)
  explicit TfrmPrinter(ui::TComponent* owner);
  ~TfrmPrinter() override;

  // ---- the test panel ----
  ui::TComboBox cbPort{this, "cbPort"};
  ui::TMemo Memo1{this, "Memo1"};
  ui::TEdit edCompName{this, "edCompName"}, edRegionName{this, "edRegionName"}, edUniNo{this, "edUniNo"},
      edAddress{this, "edAddress"}, edPhone{this, "edPhone"}, edDateTime{this, "edDateTime"},
      edCreditNo{this, "edCreditNo"}, edBuyer{this, "edBuyer"};
  ui::TButton btnPrintMemo{this, "btnPrintMemo"}, btnPrepareData{this, "btnPrepareData"},
      btnOpenDrawer{this, "btnOpenDrawer"}, btnCheckDrawer{this, "btnCheckDrawer"}, btnStatus{this, "btnStatus"};
  // The test port: "COM2" unless changed.
  ComPort ComPort1;

  std::unique_ptr<TInvoicePrinter> invoicePrinter;
  std::int32_t checkCounter = 0;
  std::string statusReply;  // bytes that arrived on the test port
  // The items added so far; the printer owns them once AddItemList handed
  // them over.
  TInvoiceLineItemList* lineItems = nullptr;
  std::string receivedText, changeText, paymentText;
  bool twoLines = false;

  void SetPortNum(const std::string& name) { invoicePrinter->SetPortNum(name); }
  std::string GetPortNum() const { return invoicePrinter->portName; }
  void SetHeader(const std::vector<std::string>& lines) { invoicePrinter->AddHeader(lines); }
  void AddItem(const std::string& name, std::int64_t price);
  void AddItem(const std::string& name, const std::string& detail, std::int64_t price);
  void AddItemList() { invoicePrinter->AddLineItems(lineItems); }
  // The totals texts and the layout to the printer, then ESC @ at once.
  void Intialize();
  // Prepares the job and prints it; a price the printer cannot take is
  // shown in a message box and nothing is sent.
  void Print();
  // ESC v n on the test port.
  void CheckDrawer(std::uint8_t n);
  static TDevicePort GetDevicePort(int index);
  void InitPort() {}
  // Sample items for the test panel.
  void PrepareData();

  // ---- the test panel's handlers ----
  void btnPrintMemoClick(ui::TObject* sender);
  void btnPrepareDataClick(ui::TObject* sender);
  void btnOpenDrawerClick(ui::TObject* sender);
  void btnCheckDrawerClick(ui::TObject* sender);
  void btnStatusClick(ui::TObject* sender);
  void cbPortClick(ui::TObject* sender);
  void ComboBox1Change(ui::TObject*) {}
  void ComPort1RxChar(int count);
};

// The service of the invoice settings form alive now; nullptr otherwise.
extern TfrmPrinter* frmPrinter;

// "COM1" ... "COM5", those that IsPortAvailable finds free.
void GetPorts(std::vector<std::string>& ports);
// Whether COMn's device can be opened for reading and writing and no other
// program holds it; false for 0.
bool IsPortAvailable(int n);
