/*
 * Builds an invoice job on a form and passes it to the TInvoicePrinter that the form owns. Items
 * gather in lineItems until AddItemList hands that list over, and Print then has the printer
 * prepare the job before sending it. ComPort1 is a separate port: the drawer check and the status
 * button write to it, and whatever comes back gathers in statusReply. The port functions at the
 * top need no form and work from the terminal's settings alone.
 */
#include "client/invoice/printer_service.h"

#include <functional>

#include "client/session/client_settings.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

TfrmPrinter* frmPrinter = nullptr;

// Appends without clearing, so a caller that reuses its vector keeps the old entries.
void GetPorts(std::vector<std::string>& ports) {
  for (int n = 1; n <= 5; ++n)
    if (IsPortAvailable(n)) ports.push_back("COM" + std::to_string(n));
}

bool IsPortAvailable(int n) {
  if (n <= 0) return false;
  return platform::serialPortFree(clientSettings().serialDevice(n));
}

TfrmPrinter::TfrmPrinter(TComponent* owner) : TForm(owner) {
  Name = "frmPrinter";
  Caption = "frmPrinter";
  setClientSize(640, 480);
  // FormCreate.
  InitPort();
  invoicePrinter = std::make_unique<TInvoicePrinter>();
  lineItems = new TInvoiceLineItemList;
  ComPort1.Port = "COM2";
  ComPort1.OnRxChar = std::bind_front(&TfrmPrinter::ComPort1RxChar, this);

  kit::place(cbPort, 8, 8, 120, 24).Style = TComboBoxStyle::csDropDownList;
  cbPort.Items = {"COM1", "COM2", "COM3", "COM4"};
  // The handlers are attached below, after this selection, so it cannot reach cbPortClick and
  // leaves the printer's port as it was.
  cbPort.setItemIndex(0);
  cbPort.OnClick = std::bind_front(&TfrmPrinter::cbPortClick, this);
  cbPort.OnChange = std::bind_front(&TfrmPrinter::ComboBox1Change, this);
  int top = 40;
  for (TEdit* e : {&edCompName, &edRegionName, &edUniNo, &edAddress, &edPhone, &edDateTime, &edCreditNo, &edBuyer}) {
    kit::place(*e, 8, top, 240, 24);
    top += 28;
  }
  kit::place(Memo1, 260, 40, 372, 432).ScrollBars = TScrollStyle::ssBoth;
  Memo1.Font.Name = "Courier New";
  kit::Row(*this, 8, 300, 32, 4)
      .add(btnPrintMemo, 120)
      .add(btnPrepareData, 120);
  kit::Row(*this, 8, 336, 32, 4).add(btnOpenDrawer, 120).add(btnCheckDrawer, 120);
  kit::place(btnStatus, 8, 372, 120, 32);
  btnPrintMemo.Caption = "Print Memo";
  btnPrintMemo.OnClick = std::bind_front(&TfrmPrinter::btnPrintMemoClick, this);
  btnPrepareData.Caption = "Prepare Data";
  btnPrepareData.OnClick = std::bind_front(&TfrmPrinter::btnPrepareDataClick, this);
  btnOpenDrawer.Caption = "Open Drawer";
  btnOpenDrawer.OnClick = std::bind_front(&TfrmPrinter::btnOpenDrawerClick, this);
  btnCheckDrawer.Caption = "Check Drawer";
  btnCheckDrawer.OnClick = std::bind_front(&TfrmPrinter::btnCheckDrawerClick, this);
  btnStatus.Caption = "Status";
  btnStatus.OnClick = std::bind_front(&TfrmPrinter::btnStatusClick, this);
}

// The body runs before the members are destroyed, so the printer can still be asked which list it
// holds. If it holds this one, freeing it here as well would free it twice.
TfrmPrinter::~TfrmPrinter() {
  // Items never handed to the printer are still the service's.
  if (invoicePrinter == nullptr || invoicePrinter->lineItems != lineItems) freeLineItems(lineItems);
  lineItems = nullptr;
}

void TfrmPrinter::AddItem(const std::string& name, std::int64_t price) { AddItem(name, std::string(), price); }

void TfrmPrinter::AddItem(const std::string& name, const std::string& detail, std::int64_t price) {
  auto* item = new TInvoiceLineItem;
  item->name = name;
  item->detail = detail;
  // The factor is applied here, so callers pass the price unscaled.
  item->price = price * kCurrencyUnit;
  lineItems->Add(item);
}

void TfrmPrinter::Intialize() {
  invoicePrinter->receivedText = receivedText;
  invoicePrinter->changeText = changeText;
  invoicePrinter->paymentText = paymentText;
  invoicePrinter->twoLines = twoLines;
  invoicePrinter->Intialize();
}

// Only the preparation is guarded: an error thrown by DoPrint goes on to the caller.
void TfrmPrinter::Print() {
  try {
    invoicePrinter->PrepareData();
  } catch (const EInvoicePrintError& e) {
    ShowMessage(e.what());
    return;
  }
  invoicePrinter->DoPrint();
}

void TfrmPrinter::CheckDrawer(std::uint8_t n) {
  const char bytes[3] = {'\x1b', 'v', static_cast<char>(n)};
  // The explicit length keeps a zero n in the message, which the first click on the button sends.
  ComPort1.Send(std::string_view(bytes, 3));
}

TDevicePort TfrmPrinter::GetDevicePort(int index) {
  switch (index) {
    case 0: return dpCOM1;
    case 1: return dpCOM2;
    case 2: return dpCOM3;
    case 3: return dpCOM4;
    default: return dpNone;
  }
}

// Multiplying before dividing keeps the last price exact: i = 1 gives 1000 + 3311 = 4311, and i =
// 34 gives 113600.
void TfrmPrinter::PrepareData() {
  // 35 items from 1000 to 113600.
  for (int i = 0; i < 35; ++i) AddItem("測試貨品" + std::to_string(i + 1), 1000 + 112600LL * i / 34);
  AddItemList();
}

void TfrmPrinter::btnPrintMemoClick(TObject*) { Print(); }

void TfrmPrinter::btnPrepareDataClick(TObject*) {
  SetHeader({edCompName.Text(), edRegionName.Text(), edUniNo.Text(), edAddress.Text(), edPhone.Text(),
             edDateTime.Text(), "買受人:" + edBuyer.Text(), "信用卡號碼:" + edCreditNo.Text()});
  // This is the form's own PrepareData, which adds items; the printer's method of the same name
  // runs in Print.
  PrepareData();
  Memo1.Clear();
  for (const std::string& line : invoicePrinter->bodyLines) Memo1.addLine(line);
}

void TfrmPrinter::btnOpenDrawerClick(TObject*) { invoicePrinter->OpenDrawer(); }

void TfrmPrinter::btnCheckDrawerClick(TObject*) {
  // The mask wraps the count: the 256th click sends 255 and the 257th sends 0 again.
  CheckDrawer(static_cast<std::uint8_t>(checkCounter & 0xff));
  ++checkCounter;
}

void TfrmPrinter::btnStatusClick(TObject*) {
  // Nothing waits here; a reply arrives later through ComPort1RxChar.
  ComPort1.Send(std::string_view("\x10\x04\x01", 3));
}

void TfrmPrinter::cbPortClick(TObject*) { invoicePrinter->SetDevicePort(GetDevicePort(cbPort.ItemIndex())); }

void TfrmPrinter::ComPort1RxChar(int count) { statusReply += ComPort1.Read(count); }
