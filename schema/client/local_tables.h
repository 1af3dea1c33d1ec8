#pragma once
// The terminal's own tables, kept only in the client's local database and
// never sent to the server: the business periods of the sales brief
// (BusinessTime), saved grid column widths (ColWidth, ReportColWidth), the
// payment pad's custom discount keys (DiscountSetting), the saved login
// settings (EmployeeLogin), the invoice settings (InvoicePort), the mail
// tables (Mail, MailSetup), the invoices not yet recorded on their sales
// (KeptInvoice) and the stock-take count list (StockTake). The
// step of the local settings upgrade is kept in AboutConfig, a table both
// programs register (schema/about_config.h). Only the client
// registers them (library zorvanta_schema_client). None has rules, `oid` or
// `version`; the forms read and write them directly, most as a single row
// (readers take the first).
#include <cstdint>

#include "engine/array.h"
#include "engine/datetime.h"
#include "schema/about_config.h"
#include "schema/fields.h"

// The terminal's business day and its three shifts; only the time of day
// of the eight period fields counts. One row (the first is used).
struct BusinessTime {
  dbDateTime from;  // the whole business day
  dbDateTime to;
  dbDateTime from1;  // morning shift
  dbDateTime to1;
  dbDateTime from2;  // middle shift
  dbDateTime to2;
  dbDateTime from3;  // night shift
  dbDateTime to3;
  bool showCat = false;         // list product categories in the sales brief
  std::int32_t col0 = 0;        // pixel widths of the brief's two columns
  std::int32_t col1 = 0;
  std::int32_t rcol0 = 0;       // pixel widths of the product tables' three columns
  std::int32_t rcol1 = 0;
  std::int32_t rcol2 = 0;
  std::int8_t report = 0;       // last report kind: 0 detail, 1 summary
  float lastAmount = 0.0f;      // total of the terminal's last completed sale

  static dbTableDescriptor dbDescriptor;
};

// A saved width of one grid column of a screen; negative columns stand
// for panel heights. Rows are selected by "type=".
struct ColWidth {
  std::int8_t type = 0;  // which screen (13 the order screens' line grid, 14 the list dialogs, ...)
  std::int8_t col = 0;
  std::int16_t width = 0;  // pixels

  static dbTableDescriptor dbDescriptor;
};

// The same for the report screens, by report type.
struct ReportColWidth {
  std::int8_t type = 0;  // the report's type number
  std::int8_t col = 0;
  std::int16_t width = 0;

  static dbTableDescriptor dbDescriptor;
};

// One custom discount key of the payment pad ("Button25" to "Button28").
struct DiscountSetting {
  const char* name = "";     // the key's control name
  const char* caption = "";  // the text on the key
  std::int16_t tag = 0;      // the percentage of the base price (85: 15 % off)

  static dbTableDescriptor dbDescriptor;
};

// The terminal's saved login settings: one row.
struct EmployeeLogin {
  const char* domain = "";  // host name of the server; empty when given by address
  const char* ip = "";      // its address, as typed or last resolved
  std::int32_t port = 8000;
  bool useBackupServer = false;  // a backup server runs on this terminal
  bool usingBackup = false;      // the terminal works against its backup server
  std::int32_t soId = 0;         // the highest order number this terminal has received
  const char* id = "";           // saved login id for the automatic login
  // Saved password for the automatic login, as the login dialog protects it
  // (never the password itself in clear); empty when none.
  const char* password = "";

  static dbTableDescriptor dbDescriptor;
};

// The terminal's invoice settings: at most one row, stored by removing
// every row and inserting one.
struct InvoicePort {
  std::int8_t port = 0;  // index into the list of serial ports; -1 none chosen
  const char* edCompName = "";  // seller's company name, header line 1
  const char* edRegionName = "";  // branch name, header line 2
  const char* edUniNo = "";       // seller's unified business number (8 digits)
  const char* edAddress = "";
  const char* edPhone = "";
  const char* init = "";  // current invoice track (two letters)
  std::int32_t count = 0;  // next invoice number within the track
  bool needInvoice = false;
  bool UseTwoLines = false;    // two-line items on the serial invoice printer
  bool printCategory = false;  // items carry category names
  const char* oneLine = "";    // not empty: one item line with this text
  bool useElecInvoice = false;
  const char* representID = "";
  const char* businessID = "";
  bool needTax = false;
  std::int32_t safeCount = 0;  // numbers left that trigger the low-stock warning
  const char* reason1 = "";    // preset reasons for voiding an invoice
  const char* reason2 = "";
  const char* reason3 = "";
  const char* reason4 = "";
  std::int32_t InvoiceBeginNo = 0;  // the current e-invoice range
  std::int32_t InvoiceEndNo = 0;
  const char* InvoiceId = "";  // its id at the number-range service
  const char* period = "";
  const char* printer = "";  // printer model for the outside paper-invoice program
  const char* url = "";      // range request address of the number-range service
  bool createXML = false;
  const char* code = "";       // terminal code at the number-range service
  const char* updateURL = "";  // its confirmation address
  bool offline = false;        // ranges are fetched ahead and confirmed
  bool newUsed = false;        // the pending range is in use
  const char* newInvoiceTrack = "";  // the pending range, as the service sent it
  const char* newInvoiceBeginNo = "";
  const char* newInvoiceEndNo = "";
  const char* newRemainder = "";
  const char* newPeriod = "";
  bool writeServiceCharge = true;  // the service fee is an item of the e-invoice

  static dbTableDescriptor dbDescriptor;
};

// A mail kept by the terminal.
struct Mail {
  const char* address = "";  // the recipient
  const char* subject = "";
  const char* body = "";
  dbDateTime transDate;  // when it was written

  static dbTableDescriptor dbDescriptor;
};

// How the terminal sends mail: one row.
struct MailSetup {
  const char* server = "";  // outgoing mail server
  std::int32_t port = 0;
  const char* sender = "";  // the sender's address
  const char* user = "";    // login at the mail server

  static dbTableDescriptor dbDescriptor;
};

// A sale the till keeps from the moment its request is built until the
// server's answer is known (the order screens' save and checkout): the
// request as sent and the identity the server finds it by. A row left
// behind (no answer, or the program stopped) is settled after the next
// login to the main server, never sent twice.
struct PendingSale {
  bool update = false;          // UPDATE of a stored order, else INSERT
  std::int32_t number = 0;      // the order number fixed for an INSERT
  bool ownNumber = false;       // the till chose the number
  std::int32_t branch = 0;      // object ids on the server
  std::int32_t employee = 0;
  std::int32_t startStamp = -1; // SO.startDate as sent
  std::int32_t orderOid = 0;    // the order an UPDATE changes
  std::int8_t version = 0;      // the version the UPDATE sent
  bool checkout = false;
  bool sent = false;            // the request may have left the till
  dbArray<signed char> request; // the request after the command code

  static dbTableDescriptor dbDescriptor;
};

// An invoice the till issued whose number did not yet reach its stored
// sale (UPDATE "SOInvoice" unanswered, or the program stopped before it):
// kept, with the sale's identity and the server it lives on, until the
// server records it; the number stock moved past it before it was kept.
struct KeptInvoice {
  std::int32_t orderOid = 0;  // the stored sale
  const char* saleId = "";    // its number as printed
  std::int32_t branch = 0;
  const char* server = "";    // the server address the sale was stored on
  bool backup = false;        // stored on the backup server of offline working
  const char* init = "";      // the invoice track
  std::int32_t count = 0;     // the number (negative: hand-written)

  static dbTableDescriptor dbDescriptor;
};

// One scanned or imported line of the stock-take count list (never merged).
struct StockTake {
  const char* barcode = "";
  std::int32_t quantity = 0;  // how many were counted

  static dbTableDescriptor dbDescriptor;
};

