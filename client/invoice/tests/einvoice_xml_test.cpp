// The e-invoice file (narrow literals here are Big5, as everywhere in the
// till; the file holds UTF-8): its bytes as the outside program reads them, parsed
// by libxml2 to prove them well formed, and the way it reaches the outbox.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/invoice/einvoice_xml.h"
#include "platform/big5.h"
#include "testing/temp_dir.h"

namespace {

// The base sale that the tests vary. It sets no buyer, lines, fee or discount, so a test that
// leaves them alone sees what the writer does with the defaults.
EInvoiceData sale() {
  EInvoiceData d;
  d.track = "AB";
  d.number = 1234;
  d.transDate = dbDateTime::fromDate(2024, 3, 5, 9, 7, 3);
  d.sellerId = "04595257";
  d.sellerName = "大食館";
  d.saleId = "700";
  d.randomNumber = 7;
  d.totalAmount = "105";
  return d;
}

// The text of the first node the XPath expression finds; "<none>" when the
// file is not well formed or the node is missing.
std::string xpathText(const std::string& xml, const char* path) {
  // No recovery option is given, so text that is not well formed yields a null document. NONET
  // keeps the parser off the network, and the other two flags only silence its messages.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "e.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return "<none>";
  std::string out = "<none>";
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), ctx);
  // A valid expression that matches nothing can give a null or an empty node set, so both are
  // ruled out before nodeTab[0] is read.
  if (found && found->nodesetval && found->nodesetval->nodeNr > 0) {
    // The content comes back as an allocated copy with the entities already resolved, which is why
    // the tests can compare it with unescaped text. The copy must be released with xmlFree.
    xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
    out = reinterpret_cast<const char*>(text);
    xmlFree(text);
  }
  // The result's nodes point into the document, so the result goes first and the document last.
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return out;
}

// Binary mode leaves the \r\n pairs alone, so the result can be compared byte for byte with the
// text that eInvoiceXml returns.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines add up to 80 + 15 + 20 = 115; the fee of 10 and the allowance of 20 bring that to the
// total of 105. As the buyer has a number, the amounts show 105 split into 100 and 5.
TEST(EInvoiceXml, TheFileIsLaidOutLineByLine) {
  EInvoiceData d = sale();
  d.buyerId = "12345675";
  d.buyerName = "王小明";
  d.lines = {{"牛肉麵", "2", "40", "80"}, {"Tea", "1", "15", "15"}, {"Cake", "1", "20", "20"}};
  d.totalFee = "10";
  d.discountAmount = "20";
  // The comparison is exact, so the uneven spaces, tabs and line ends between the tags belong to
  // the expectation. Tidying them here makes the test fail.
  const std::string expected =
      std::string() +
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PAGE>  <Main>  \t<InvoiceNumber>AB00001234</InvoiceNumber>\r\n"
      "<InvoiceDate>20240305</InvoiceDate>\r\n"
      "<InvoiceTime>09:07:03</InvoiceTime>\r\n"
      "<Seller><Identifier>04595257</Identifier>\r\n"
      "<Name>" + platform::big5ToUtf8("大食館") + "</Name></Seller>\r\n"
      "<Buyer><Identifier>12345675</Identifier>\r\n"
      "<Name>" + platform::big5ToUtf8("王小明") + "</Name></Buyer>\r\n"
      "<RelateNumber>PAGE_700</RelateNumber><InvoiceType>07</InvoiceType><DonateMark>0</DonateMark>"
      "<PrintMark>Y</PrintMark>\r\n"
      "<RandomNumber>0007</RandomNumber></Main>\r\n"
      "<Details><ProductItem><Description>" + platform::big5ToUtf8("牛肉麵") + "</Description>\r\n"
      "<Quantity>2</Quantity>\r\n<UnitPrice>40</UnitPrice>\r\n<Amount>80</Amount>\r\n"
      "<SequenceNumber>001</SequenceNumber>\r\n<Remark>Tx</Remark></ProductItem>\r\n"
      "<ProductItem><Description>Tea</Description>\r\n"
      "<Quantity>1</Quantity>\r\n<UnitPrice>15</UnitPrice>\r\n<Amount>15</Amount>\r\n"
      "<SequenceNumber>002</SequenceNumber>\r\n<Remark>Tx</Remark></ProductItem>\r\n"
      "<ProductItem><Description>Cake</Description>\r\n"
      "<Quantity>1</Quantity>\r\n<UnitPrice>20</UnitPrice>\r\n<Amount>20</Amount>\r\n"
      "<SequenceNumber>003</SequenceNumber>\r\n<Remark>Tx</Remark></ProductItem>\r\n"
      "<ProductItem><Description>" + platform::big5ToUtf8("服務費") + "</Description>\r\n"
      "<Quantity>1</Quantity>\r\n<UnitPrice>10</UnitPrice>\r\n<Amount>10</Amount>\r\n"
      "<SequenceNumber>004</SequenceNumber>\r\n<Remark>Tx</Remark></ProductItem>\r\n"
      "<ProductItem><Description>" + platform::big5ToUtf8("折讓") + "</Description>\r\n"
      "<Quantity>1</Quantity>\r\n<UnitPrice>-20</UnitPrice>\r\n<Amount>-20</Amount>\r\n"
      "<SequenceNumber>005</SequenceNumber>\r\n<Remark>Tx</Remark></ProductItem>\r\n"
      "</Details><Amount><SalesAmount>100</SalesAmount><FreeTaxSalesAmount>0</FreeTaxSalesAmount>     \t"
      "<ZeroTaxSalesAmount>0</ZeroTaxSalesAmount>     \t<TaxType>1</TaxType>     \t<TaxRate>0.05</TaxRate>     \t"
      "<TaxAmount>5</TaxAmount>  \t   <TotalAmount>105</TotalAmount><DiscountAmount>0</DiscountAmount>"
      "</Amount></PAGE>\r\n";
  const std::string xml = eInvoiceXml(d);
  EXPECT_EQ(xml, expected);
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/Seller/Name"), platform::big5ToUtf8("大食館"));
  // The fifth item is the allowance: three lines, then the fee as number 4, then the allowance as
  // number 5.
  EXPECT_EQ(xpathText(xml, "/PAGE/Details/ProductItem[5]/SequenceNumber"), "005");
}

// With a buyer number the sales part is the total without 5% tax, in whole units: 100 / 1.05 =
// 95.24 gives 95 and 5, and 10 / 1.05 = 9.52 gives 10 and no tax. Without one the whole total is
// sales, even 99.5. The total itself is written as it was given, so 105.5 keeps its fraction
// beside 100 and 5.
TEST(EInvoiceXml, TheTaxIsSplitOnlyForABuyerWithABusinessNumber) {
  struct Case {
    const char* total;
    const char* buyer;
    const char* sales;
    const char* tax;
  } cases[] = {
      {"105", "12345675", "100", "5"},   {"100", "12345675", "95", "5"},
      {"10", "12345675", "10", "0"},     {"105.5", "12345675", "100", "5"},
      {"105", "", "105", "0"},           {"99.5", "", "99.5", "0"},
  };
  for (const Case& c : cases) {
    EInvoiceData d = sale();
    d.totalAmount = c.total;
    d.buyerId = c.buyer;
    const std::string xml = eInvoiceXml(d);
    SCOPED_TRACE(std::string(c.total) + " buyer " + c.buyer);
    EXPECT_EQ(xpathText(xml, "/PAGE/Amount/SalesAmount"), c.sales);
    EXPECT_EQ(xpathText(xml, "/PAGE/Amount/TaxAmount"), c.tax);
    EXPECT_EQ(xpathText(xml, "/PAGE/Amount/TotalAmount"), c.total);
  }
}

TEST(EInvoiceXml, ItemsNumbersAndMissingValues) {
  EInvoiceData d = sale();
  d.lines = {{"A", "1", "1", "1"}, {"B", "1", "1", "1"}, {"C", "1", "1", "1"}};
  d.discountAmount = "3";
  std::string xml = eInvoiceXml(d);
  // The allowance keeps its number when there is no fee.
  EXPECT_EQ(xpathText(xml, "/PAGE/Details/ProductItem[3]/SequenceNumber"), "003");
  // The index counts positions and not numbers. With three lines and no fee the allowance is the
  // fourth item, but number 4 stays reserved for the fee, so it carries 005.
  EXPECT_EQ(xpathText(xml, "/PAGE/Details/ProductItem[4]/SequenceNumber"), "005");
  EXPECT_EQ(xpathText(xml, "/PAGE/Details/ProductItem[4]/Amount"), "-3");
  // No buyer and no customer: both are ten zeros.
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/Buyer/Identifier"), "0000000000");
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/Buyer/Name"), "0000000000");
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/RandomNumber"), "0007");

  // A sale without items: the amounts follow the opening tag directly.
  d.lines.clear();
  // An allowance of 0 writes no item. With the 3 from above, the details would not be empty.
  d.discountAmount = "0";
  xml = eInvoiceXml(d);
  // XPath cannot show that two tags touch, so the raw text is searched; the lookup after it proves
  // that the short file still parses.
  EXPECT_NE(xml.find("<Details></Details><Amount>"), std::string::npos);
  EXPECT_NE(xpathText(xml, "/PAGE/Amount/TotalAmount"), "<none>");
}

TEST(EInvoiceXml, NamesAndDescriptionsCannotBreakTheFile) {
  EInvoiceData d = sale();
  d.sellerName = "A&B <Shop>";
  d.buyerName = "O'Neil \"Jr\"";
  d.lines = {{"Fish & <Chips>", "1", "5", "5"}};
  const std::string xml = eInvoiceXml(d);
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/Seller/Name"), "A&B <Shop>");
  EXPECT_EQ(xpathText(xml, "/PAGE/Main/Buyer/Name"), "O'Neil \"Jr\"");
  EXPECT_EQ(xpathText(xml, "/PAGE/Details/ProductItem/Description"), "Fish & <Chips>");
}

// The upper bound is inclusive, and four digits are enough for any number in the range, matching
// the padded 0007 of the layout test. ASSERT ends the test at the first value outside it.
TEST(EInvoiceXml, TheRandomNumberStaysInItsRange) {
  for (int i = 0; i < 2000; ++i) {
    const int n = eInvoiceRandomNumber();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 9998);
  }
}

TEST(EInvoiceFile, IsWrittenWholeIntoTheOutboxAndReplacesAnOlderOne) {
  testing_support::TempDir dir;
  // Neither folder exists yet, so the first write has to create both levels.
  const std::filesystem::path outbox = std::filesystem::path(dir.path()) / "TRN" / "OUT";
  EInvoiceData d = sale();
  d.totalAmount = "50";
  EXPECT_EQ(writeEInvoiceFile(outbox.string(), d), (outbox / "PAGE_700.xml").string());
  // A different total makes the second file differ from the first, so an old file left in place
  // would be noticed.
  d.totalAmount = "60";
  writeEInvoiceFile(outbox.string(), d);
  EXPECT_EQ(readFile(outbox / "PAGE_700.xml"), eInvoiceXml(d));
  // Nothing but the file: no temporary copy is left for the outside program.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(outbox)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(EInvoiceFile, AnOutboxThatCannotBeWrittenIsReportedWithItsPath) {
  testing_support::TempDir dir;
  // A file stands where the folder should be.
  std::ofstream(std::filesystem::path(dir.path()) / "TRN") << "x";
  const std::string outbox = (std::filesystem::path(dir.path()) / "TRN" / "OUT").string();
  try {
    // The call has to throw; reaching FAIL means that the error was swallowed.
    writeEInvoiceFile(outbox, sale());
    FAIL() << "no error";
  } catch (const EInvoiceFileError& e) {
    EXPECT_NE(std::string(e.what()).find(outbox + "/PAGE_700.xml"), std::string::npos) << e.what();
  }
  // A sale id that would leave the outbox is no file name.
  const std::filesystem::path box = std::filesystem::path(dir.path()) / "box";
  EInvoiceData d = sale();
  d.saleId = "../700";
  // The refusal has the same type as a failed write, so a caller has one error to catch.
  EXPECT_THROW(writeEInvoiceFile(box.string(), d), EInvoiceFileError);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "PAGE_700.xml"));
}

}  // namespace
