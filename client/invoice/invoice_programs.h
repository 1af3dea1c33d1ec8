#pragma once
// The outside invoice programs' hand-over folder: the files the till
// leaves there for them and how they are started.
//
// The folder is a setting of the terminal (client.ini "invoicePrinterFolder",
// default "Bravik" in the program folder); the programs' file names are
// settings too. Files are plain lines, each ended by CR LF, in the till's
// own text encoding; each is written beside its place first and renamed
// over it, so a program started afterwards never reads half a file. A
// program is started without a shell and without arguments, and not
// waited for.
#include <string>
#include <vector>

#include "engine/datetime.h"

// The hand-over folder.
std::string invoiceProgramFolder();
// A file (or program) of that folder.
std::string invoiceProgramPath(const std::string& name);
// The invoice printing program (client.ini "invoicePrinterProgram", default
// "Bravik.exe"): the checkout hands it each invoice, the reprint the last.
std::string invoicePrinterProgramPath();
// The invoice-edit program (invoice cancels and blank-range returns).
std::string invoiceEditProgramPath();

bool pathExists(const std::string& path);

// Writes the lines, each ended by CR LF; false when the file could not be
// written whole (nothing is left at `path` then, or its old content).
bool writeHandOverFile(const std::string& path, const std::vector<std::string>& lines);

// Starts the program; false when it could not be started.
bool startInvoiceProgram(const std::string& path);

// ---- the files of the invoice issue ----------------------------------------------------

// The blank-invoice file (Bravedit_data.txt) of a range given up at a new
// period: the old period, the track, the stock's next and end numbers.
std::vector<std::string> blankInvoiceLines(const std::string& sellerId, const std::string& businessId,
                                           const std::string& period, const std::string& track,
                                           const std::string& next, const std::string& end);

// The next invoice's number from "start.txt": its first word when that is
// exactly 10 characters (track, then 8 digits); false leaves both alone.
bool readStartNumber(const std::string& path, std::string& track, std::string& number);

// The JSON exchange file's one line: version, card digits, donation code
// and the sale's number, escaped as JSON strings.
std::string jsonExchangeLine(const std::string& visa, const std::string& heartNo, const std::string& saleId);

// What the invoice data files (data.txt / dataN.txt) are made of.
struct InvoiceDataSale {
  std::string track, number;  // the invoice (the number unpadded)
  dbDateTime transDate;
  std::string buyerId;                   // the dialog's business number
  std::string carrier = "0", donation = "0";
  // Screen texts: the amount with tax (the main screen's payable, the
  // alternate one's total), the total, fee, allowance, stored value.
  std::string amountWithTax = "0", totalAmount = "0", totalFee = "0", discountAmount = "0", couponBuy = "0",
              couponUse = "0";
  struct Line {
    std::string name, quantity, price, amount, lineNo;
  };
  std::vector<Line> lines;
};
struct InvoiceDataSettings {
  std::string sellerName, sellerId, businessId, representId, code, printer;
  bool needTax = false, writeServiceCharge = false;
  // The alternate screen's files: whole-number prices, no stored-value lines.
  bool alternate = false;
  std::string serviceChargeText = "服務費", discountText = "折讓";
};
// Every line after the first ("Y" / "N").
std::vector<std::string> invoiceDataLines(const InvoiceDataSale& sale, const InvoiceDataSettings& settings);
// Writes dataT.txt and dataN.txt into the folder and renames dataT.txt to
// data.txt (an old data.txt removed first). The path that could not be
// written or renamed; empty when all went well.
std::string writeInvoiceDataFiles(const std::string& folder, const InvoiceDataSale& sale,
                                  const InvoiceDataSettings& settings);
