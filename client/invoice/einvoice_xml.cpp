/*
 * Turns a sale into the text of one XML file and puts it in the outbox. The header comes first,
 * then the sale lines, then fee and discount as extra items, and last the amounts worked out from
 * the total. Texts from the sale are escaped on the way in, the Big5 ones converted first. The
 * writer fills and syncs a temporary file, then renames it, so the final name appears only on a
 * complete file.
 */
#include "client/invoice/einvoice_xml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "platform/big5.h"

namespace {

// Names and descriptions are typed by staff and customers: "A&B" or "<"
// would otherwise break the file.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each byte is looked at once and the result goes to a new string, so the "&" of an added entity
  // is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Big5 texts of the till become UTF-8 as the declaration says.
std::string big5Text(const std::string& text) { return escaped(platform::big5ToUtf8(text)); }

std::string padded(std::int64_t n, int width) {
  char buf[32];
  // The width is a minimum: 7 at width 8 gives 00000007, and a longer number is written whole.
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
  return buf;
}

bool isZeroText(const std::string& text) { return text.empty() || text == "0"; }

struct Amounts {
  std::string sales, tax, total;
};

Amounts amounts(const EInvoiceData& d) {
  // Without a buyer's number the total is given as the sales amount with tax 0, and its text is
  // passed on unparsed.
  if (d.buyerId.empty()) return {d.totalAmount, "0", d.totalAmount};
  const long double total = parseAmount(d.totalAmount);
  // 1/1.05 as the nearest double, applied in extended precision.
  const long double factor = static_cast<long double>(1.0 / 1.05);
  // A total of 100 gives 95.238, so sales are 95 and tax is the remainder, 5. Taking the tax by
  // subtraction makes the two add up to a whole total again.
  const std::string salesText = formatDecimals(static_cast<double>(total * factor), 0);
  const long long sales = std::stoll(salesText);
  const long long tax = static_cast<long long>(std::trunc(total - static_cast<long double>(sales)));
  return {std::to_string(sales), std::to_string(tax), d.totalAmount};
}

void item(std::string& out, const std::string& description, const std::string& quantity,
          const std::string& unitPrice, const std::string& amount, int sequence) {
  out += "<ProductItem><Description>" + big5Text(description) + "</Description>\r\n";
  out += "<Quantity>" + escaped(quantity) + "</Quantity>\r\n";
  out += "<UnitPrice>" + escaped(unitPrice) + "</UnitPrice>\r\n";
  out += "<Amount>" + escaped(amount) + "</Amount>\r\n";
  out += "<SequenceNumber>" + padded(sequence, 3) + "</SequenceNumber>\r\n";
  out += "<Remark>Tx</Remark></ProductItem>\r\n";
}

// The sale's id names a file: only the characters an id is made of.
bool isFileSafeId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  // The byte must be unsigned, as isalnum is undefined for negative values. Neither a dot nor a
  // slash passes, so the name cannot lead out of the folder.
  for (unsigned char c : id)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

std::string eInvoiceXml(const EInvoiceData& d) {
  // Ten zeros fill the identifier and the name of a missing buyer, each decided separately.
  const std::string none = "0000000000";
  const dbDateTime& t = d.transDate;
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PAGE>  <Main>  \t<InvoiceNumber>" + escaped(d.track) +
         padded(d.number, 8) + "</InvoiceNumber>\r\n";
  out += "<InvoiceDate>" + padded(t.year(), 4) + padded(t.month(), 2) + padded(t.day(), 2) + "</InvoiceDate>\r\n";
  out += "<InvoiceTime>" + padded(t.hour(), 2) + ":" + padded(t.minute(), 2) + ":" + padded(t.second(), 2) +
         "</InvoiceTime>\r\n";
  out += "<Seller><Identifier>" + escaped(d.sellerId) + "</Identifier>\r\n";
  out += "<Name>" + big5Text(d.sellerName) + "</Name></Seller>\r\n";
  out += "<Buyer><Identifier>" + (d.buyerId.empty() ? none : escaped(d.buyerId)) + "</Identifier>\r\n";
  out += "<Name>" + (d.buyerName.empty() ? none : big5Text(d.buyerName)) + "</Name></Buyer>\r\n";
  out += "<RelateNumber>PAGE_" + escaped(d.saleId) +
         "</RelateNumber><InvoiceType>07</InvoiceType><DonateMark>0</DonateMark><PrintMark>Y</PrintMark>\r\n";
  out += "<RandomNumber>" + padded(d.randomNumber, 4) + "</RandomNumber></Main>\r\n";
  out += "<Details>";
  const int count = static_cast<int>(d.lines.size());
  for (int i = 0; i < count; ++i) {
    const EInvoiceItem& l = d.lines[static_cast<std::size_t>(i)];
    item(out, l.description, l.quantity, l.unitPrice, l.amount, i + 1);
  }
  // Numbering continues after the sale lines: with three of them the fee is 004 and the discount
  // 005.
  if (!isZeroText(d.totalFee)) item(out, d.serviceChargeText, "1", d.totalFee, d.totalFee, count + 1);
  if (!isZeroText(d.discountAmount))
    item(out, d.discountText, "1", "-" + d.discountAmount, "-" + d.discountAmount, count + 2);
  const Amounts a = amounts(d);
  const std::string gap = "     \t";
  out += "</Details><Amount><SalesAmount>" + escaped(a.sales) + "</SalesAmount><FreeTaxSalesAmount>0</FreeTaxSalesAmount>" +
         gap + "<ZeroTaxSalesAmount>0</ZeroTaxSalesAmount>" + gap + "<TaxType>1</TaxType>" + gap +
         "<TaxRate>0.05</TaxRate>" + gap + "<TaxAmount>" + a.tax + "</TaxAmount>  \t   <TotalAmount>" +
         escaped(a.total) + "</TotalAmount><DiscountAmount>0</DiscountAmount></Amount></PAGE>\r\n";
  return out;
}

std::string eInvoiceOutbox() {
  const std::string& configured = clientSettings().eInvoiceOutbox;
  return configured.empty() ? clientStartDirectory + "/TRN/OUT" : configured;
}

std::string writeEInvoiceFile(const std::string& outbox, const EInvoiceData& data) {
  namespace fs = std::filesystem;
  const fs::path target = fs::path(outbox) / ("PAGE_" + data.saleId + ".xml");
  if (!isFileSafeId(data.saleId))
    throw EInvoiceFileError("無法寫入電子發票檔 " + target.string() + ": 單號不能作檔名");
  const std::string bytes = eInvoiceXml(data);
  // The error code is not looked at: a folder that is still missing makes the open below fail, and
  // that error is reported.
  std::error_code ec;
  fs::create_directories(outbox, ec);
  const fs::path temp = fs::path(outbox) / ("." + target.filename().string() + ".tmp");
  // The error number comes in by value, so the unlink cannot change what is reported.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    throw EInvoiceFileError("無法寫入電子發票檔 " + target.string() + ": " + std::strerror(err));
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(errno);
  std::size_t done = 0;
  // write may take only part of the bytes or be interrupted by a signal, so the loop goes on from
  // what is done.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself.
      const int err = errno;
      ::close(fd);
      fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Data is forced to disk before the rename; otherwise a power loss could leave the final name on
  // an empty file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err);
  }
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
  return target.string();
}

int eInvoiceRandomNumber() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 9998)(gen);
}
