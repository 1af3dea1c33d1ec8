#pragma once
// The installation's settings of a terminal: "client.ini" in the client's
// program folder, section [Client]. The client only reads it; the
// installation writes it (scripts/run makes it readable by its owner only,
// as it holds passwords).
#include <map>
#include <string>

struct ClientSettings {
  // The password of the first employee (ADMIN) of a new server database,
  // filled into the login dialog on a terminal's very first start.
  std::string initialAdminPassword;
  // The maintenance login: this id and password open the local staff list
  // without logging in to the server. Both must be set for it to work.
  std::string maintenanceId = "ADMINISTRATOR";
  std::string maintenancePassword;
  // The company name printed on top of report and list printouts.
  std::string companyTitle = "Tessaly";
  // Scheme and host of the e-invoice number-range service and of its test
  // service ("https://host"); the paths are the client's own.
  std::string invoiceServiceHost;
  std::string invoiceTestHost;
  // The account the till signs in with at both number-range services.
  std::string invoiceServiceUser = "ostixapi";
  std::string invoiceServicePassword = "mok80492384";
  // The program started when the server asks for a newer client; empty:
  // "JovUpdate" in the program folder, when it is there.
  std::string updater;
  // The code that opens the receipt and till settings, the system options
  // and the menu options on this terminal (capital letters; compared with
  // the typed text upper-cased). None set: those screens stay shut.
  std::string setupAccessCode;
  // The outside message services of the system options: the SMS service's
  // address (its query "?page=insertSMS" is added) and the password that
  // guards a change of the shop's SMS account (compared upper-cased); the
  // push relay's address (path "/gcm_send" added) and its token; the
  // account every one of those requests signs in with (HTTP Basic). Empty
  // addresses send nothing.
  std::string smsServiceUrl;
  std::string smsServicePassword = "LUNARFOX";
  std::string pushRelayUrl;
  std::string pushRelayToken = "QwhtpoZrlemvBnsxuroy71kcjaxb9urwtzq518Pmnbv46";
  std::string httpServiceUser = "ostixapi";
  std::string httpServicePassword = "mok80492384";
  // The remote-support download: the maker's FTP server ("host" or
  // "host:port"), its download account, the page for fetching the program
  // by hand, the program's file name in the program folder (and on the
  // server) and the SHA-256 (hex) the downloaded file must have before it
  // is kept and run. Without a checksum nothing downloaded is ever run.
  std::string supportFtpHost;
  std::string supportFtpUser;
  std::string supportFtpPassword;
  std::string supportPageAddress;
  std::string supportProgram = "tv.exe";
  std::string supportProgramSha256;
  // The outside invoice printing program: its folder (empty: "Bravik" in
  // the program folder), which holds the last invoice "dataN.txt" and the
  // file it prints, "data.txt", and the program's file name there (the
  // checkout and the reprint start the same program).
  std::string invoicePrinterFolder;
  std::string invoicePrinterProgram = "Bravik.exe";
  // The outside invoice-edit program in that folder, started after a sale's
  // void with the invoice-cancel file beside it.
  std::string invoiceEditProgram = "Bravedit.exe";
  // The outbox the e-invoice files are written into (empty: "TRN/OUT" in
  // the program folder).
  std::string eInvoiceOutbox;
  // The stock-take device reader: started without arguments and waited
  // for, it leaves "data.txt" in the program folder. A name without a
  // folder is in the program folder.
  std::string stockTakeReader = "IR_Read";
  // Section [SerialPorts]: the device of each serial port the terminal's
  // records name by number ("COM1=/dev/ttyUSB0"); a port not listed is
  // the machine's own serial port of that number ("/dev/ttyS0" for COM1).
  std::map<int, std::string> serialPorts;
  std::string serialDevice(int port) const;
  // [SerialPorts] LPT1: the parallel port the drawer method "LPT1" writes.
  std::string lptDevice = "/dev/lp0";
  // The folder of the drawer programs (D_COM1.exe .. D_COM4.exe, Open.exe);
  // empty: "drawer" in the start folder.
  std::string drawerFolder;
  // Shop switches of the sales screens (all off by default): sales by
  // country (weights and the "銷售國家" caption), the product-name search
  // box hidden, the order's employee locked once chosen.
  bool salesByCountry = false;
  // The alternate screen's own: its "實際貨額" key, the "銷售國家" caption
  // and the order's weight line, each for itself.
  bool showActualAmountButton = false;
  bool salesCountryLabel = false;
  bool showOrderWeight = false;
  bool hideNameSearch = false;
  bool lockOrderEmployee = false;
  // One more roll receipt of a sale not paid by the first payment method.
  bool nonCashExtraCopy = false;
  // The sales screens' option buttons in small print (size 8, names broken
  // at 20 bytes) for an employee who is not limited to held orders.
  bool compactOptionCells = false;
  // The roll receipt editor offers English receipts.
  bool englishReceiptOption = false;
  // After a tender that covers the order the fee-rate box takes the focus.
  bool focusFeeRateAfterTender = false;
  // The product form shows and takes the product's weight.
  bool showProductWeight = false;
  // The staff form shows the order-note rights and the held-orders-only
  // switch.
  bool showOrderNoteRights = false;
  bool showHeldOnlyRight = false;
  // The customer form's "載入": remark lines into the name and address.
  bool customerRemarkImport = false;
  // The sales list calls the sales category "銷售國家".
  bool salesCountryLabels = false;
  // The branch report's payment detail prints 12 orders a page.
  bool pagedPaymentDetailPrint = false;
};

// Reads "<folder>/client.ini"; a missing file or key gives the default.
// Its [RawPrinters] become the process's raw printer table (ui/raw_printer.h).
ClientSettings readClientSettings(const std::string& folder);

// The settings the running client read at start.
ClientSettings& clientSettings();
