/*
 * Finds the separate invoice programs and trades data with them through files. The paths come from
 * the client settings; blankInvoiceLines and invoiceDataLines build the lines, writeHandOverFile
 * puts lines on disk as one finished file, and readStartNumber reads a number back.
 * writeInvoiceDataFiles joins these steps for a sale and leaves data.txt, the file the program
 * reads, to the end. The lines carry no field names, so their order is the format: adding or
 * dropping one shifts those after it.
 */
#include "client/invoice/invoice_programs.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/invoice/invoice_port.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "platform/big5.h"

#include <nlohmann/json.hpp>

std::string invoiceProgramFolder() {
  const std::string& configured = clientSettings().invoicePrinterFolder;
  return configured.empty() ? clientStartDirectory + "/Bravik" : configured;
}

std::string invoiceProgramPath(const std::string& name) { return invoiceProgramFolder() + "/" + name; }

std::string invoicePrinterProgramPath() { return invoiceProgramPath(clientSettings().invoicePrinterProgram); }

std::string invoiceEditProgramPath() { return invoiceProgramPath(clientSettings().invoiceEditProgram); }

bool pathExists(const std::string& path) {
  std::error_code ec;
  // The error_code form does not throw on a failed look-up; such a path counts as absent.
  return std::filesystem::exists(path, ec);
}

// Writes under a ".part" name and renames at the end, so a reader does not meet a half-written
// file at `path`. On failure the part file is removed and a file already at `path` stays as it
// was.
bool writeHandOverFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  // fclose stands first so that the file is closed even after a failed write. It also flushes the
  // buffer, so a full disk may show only here.
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(part, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

bool startInvoiceProgram(const std::string& path) { return startProgram(path); }

// ---- the files of the invoice issue ----------------------------------------------------

namespace {

// "0" in front until 8 characters; a longer text stays whole.
std::string padded(const std::string& number) {
  return number.size() >= 8 ? number : std::string(8 - number.size(), '0') + number;
}

// Text that cannot be converted counts as 0, so one bad amount does not stop the whole file.
double amountOf(const std::string& text) {
  try {
    return parseAmount(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

// The whole part of an amount text ("1,234.50" -> "1234").
std::string wholeText(const std::string& text) {
  // Cuts toward zero, so "-2.7" becomes "-2".
  return std::to_string(static_cast<long long>(std::trunc(amountOf(text))));
}

// The short amount form: whole when the fraction rounds away, else two decimals.
std::string amountText(const std::string& text) { return formatTwoDecimals(amountOf(text)); }

// Compares the text and not the amount: "0.00" is not zero here and still gets its lines.
bool isZeroText(const std::string& text) { return text.empty() || text == "0"; }

std::string twoDigits(int v) {
  char s[8];
  std::snprintf(s, sizeof s, "%02d", v);
  return s;
}

}  // namespace

std::vector<std::string> blankInvoiceLines(const std::string& sellerId, const std::string& businessId,
                                           const std::string& period, const std::string& track,
                                           const std::string& next, const std::string& end) {
  // Only the two numbers are padded, "123" to "00000123"; the other texts go out as given.
  return {"Blank_invoice", sellerId, businessId, period, track, padded(next), padded(end)};
}

// Splits the file's first word into two characters of track and eight of number: "AB00000123"
// gives "AB" and "00000123". A word of another length returns false and leaves both outputs
// untouched.
bool readStartNumber(const std::string& path, std::string& track, std::string& number) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string word;
  // The limit of 64 ends the reading of a long unbroken text, which fails the length test below in
  // either case.
  for (int c = std::fgetc(f); c != EOF && c != ' ' && c != '\r' && c != '\n' && word.size() < 64; c = std::fgetc(f))
    word += static_cast<char>(c);
  std::fclose(f);
  if (word.size() != 10) return false;
  track = word.substr(0, 2);
  number = word.substr(2);
  return true;
}

std::string jsonExchangeLine(const std::string& visa, const std::string& heartNo, const std::string& saleId) {
  // The members keep this order; texts are escaped by the JSON writer.
  nlohmann::ordered_json j;
  j["version"] = "1";
  // The JSON writer works in UTF-8 and throws on invalid bytes, so the texts are converted before
  // they go in and the finished line is turned back into Big5.
  j["visa"] = platform::big5ToUtf8(visa);
  j["heartNo"] = platform::big5ToUtf8(heartNo);
  j["invoiceNo"] = platform::big5ToUtf8(saleId);
  return platform::utf8ToBig5(j.dump());
}

// Both layouts share the first five lines: seller, number, date, time and period. With needTax the
// tax amounts follow and each item is one line joined by ";"; without it each item takes five
// lines.
std::vector<std::string> invoiceDataLines(const InvoiceDataSale& sale, const InvoiceDataSettings& s) {
  std::vector<std::string> lines;
  lines.push_back(s.sellerName);
  lines.push_back(sale.track + padded(sale.number));
  const time_t t = sale.transDate.stamp;
  struct tm local {};
  localtime_r(&t, &local);
  // tm_year counts from 1900, so 2024 is held as 124 and becomes 113.
  const int rocYear = local.tm_year + 1900 - 1911;
  lines.push_back(std::to_string(rocYear) + twoDigits(local.tm_mon + 1) + twoDigits(local.tm_mday));
  lines.push_back(twoDigits(local.tm_hour) + twoDigits(local.tm_min) + twoDigits(local.tm_sec));
  lines.push_back(invoicePeriod(local.tm_year + 1900, local.tm_mon + 1));
  if (s.needTax) {
    const long long withTax = static_cast<long long>(std::trunc(amountOf(sale.amountWithTax)));
    // The nearest double to 1 / 1.05, rounded half up to a whole number.
    const long long net = static_cast<long long>(std::floor(static_cast<double>(withTax) * (1.0 / 1.05) + 0.5));
    for (const std::string& v : {std::to_string(net), std::string("0"), std::string("0"), std::string("1"),
                                 std::string("0.05"), std::to_string(withTax - net), std::to_string(withTax)})
      lines.push_back(v);
    lines.push_back(sale.buyerId);
    lines.push_back(!s.code.empty() ? s.code : s.sellerId);
    lines.push_back(s.businessId);
    lines.push_back(sale.carrier);
    lines.push_back(sale.donation);
    lines.push_back(s.printer);
    // This line is present only with the switch on, and the items then start one line later.
    if (s.writeServiceCharge) lines.push_back(sale.totalFee);
    for (const InvoiceDataSale::Line& l : sale.lines) {
      const std::string price = s.alternate ? wholeText(l.price) : amountText(l.price);
      lines.push_back(l.name + ";" + price + ";" + wholeText(l.quantity) + ";TX");
    }
    if (!s.alternate && !isZeroText(sale.couponBuy))
      lines.push_back("購買儲值 ;" + amountText(sale.couponBuy) + ";1;TX");
    // Value used goes out negative, "50" as "-50".
    if (!s.alternate && !isZeroText(sale.couponUse))
      lines.push_back("使用儲值 ;" + formatTwoDecimals(-amountOf(sale.couponUse)) + ";1;TX");
    return lines;
  }
  lines.push_back(wholeText(sale.totalAmount));
  lines.push_back(wholeText(sale.totalFee));
  lines.push_back(s.representId);
  lines.push_back(s.sellerId);
  lines.push_back(s.businessId);
  lines.push_back(sale.buyerId);
  for (const InvoiceDataSale::Line& l : sale.lines) {
    lines.push_back(l.name);
    lines.push_back(wholeText(l.quantity));
    lines.push_back(s.alternate ? wholeText(l.price) : amountText(l.price));
    lines.push_back(s.alternate ? wholeText(l.amount) : amountText(l.amount));
    lines.push_back(l.lineNo);
  }
  const std::string n = std::to_string(sale.lines.size());
  // The fee goes out as one more item with the next line number, 4 after three items.
  if (!isZeroText(sale.totalFee)) {
    for (const std::string& v : {s.serviceChargeText, std::string("1"), sale.totalFee, sale.totalFee,
                                 std::to_string(sale.lines.size() + 1)})
      lines.push_back(v);
  }
  // The minus sign is put in front of the text, so discountAmount must come without one.
  if (!isZeroText(sale.discountAmount)) {
    for (const std::string& v : {s.discountText, std::string("1"), "-" + sale.discountAmount, "-" + sale.discountAmount,
                                 std::to_string(sale.lines.size() + 2)})
      lines.push_back(v);
  }
  return lines;
}

// Returns "" on success, else the path of the file that failed. The old data.txt goes first, so
// the previous sale is not read while the new files are being written.
std::string writeInvoiceDataFiles(const std::string& folder, const InvoiceDataSale& sale,
                                  const InvoiceDataSettings& settings) {
  std::error_code ec;
  const std::string data = folder + "/data.txt", dataT = folder + "/dataT.txt", dataN = folder + "/dataN.txt";
  std::filesystem::remove(data, ec);
  std::vector<std::string> lines = invoiceDataLines(sale, settings);
  lines.insert(lines.begin(), "Y");
  if (!writeHandOverFile(dataT, lines)) return dataT;
  // dataT.txt and dataN.txt differ only in this first line, "Y" or "N".
  lines.front() = "N";
  if (!writeHandOverFile(dataN, lines)) return dataN;
  // The program reads data.txt only once it is complete.
  std::filesystem::rename(dataT, data, ec);
  return ec ? data : std::string();
}
