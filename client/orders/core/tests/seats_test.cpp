// What the split reads back from the line grids and what the void and the
// call number take of a typed text, without a server.
#include <gtest/gtest.h>

#include "client/orders/core/seats.h"
#include "client/orders/core/void_delete.h"

namespace {

using orders::Money;
using orders::OrderLine;

OrderLine line(std::int32_t quantity, const char* price, std::int32_t package) {
  OrderLine l;
  l.product = 17;
  l.item = 3;
  l.name = "紅茶 (大)";
  l.quantity = quantity;
  l.price = l.actualPrice = Money::parse(price);
  l.listPrice = Money::parse("1,500");
  l.amount = (l.price * quantity).rounded(2);
  l.mark = -4;
  l.discountRate = "NA";
  l.barcode = "4710001";
  l.optionNames = "少冰;外帶";
  l.optionIds = "12;15";
  l.ticketMark = 'N';
  l.stickerMark = 'Y';
  l.package = package;
  return l;
}

// A line goes through the split dialog's grid as its 16 texts and comes
// back the same, thousands separators and returns included.
TEST(SplitLines, ALineReadsBackFromItsGridTextsUnchanged) {
  for (const OrderLine& l : {line(2, "40", 0), line(-1, "1234.5", 3), line(1200, "0.05", 127)}) {
    SCOPED_TRACE(l.quantity);
    const OrderLine back = orders::lineFromCells(orders::lineCells(l, 2));
    EXPECT_EQ(back.product, l.product);
    EXPECT_EQ(back.item, l.item);
    EXPECT_EQ(back.name, l.name);
    EXPECT_EQ(back.quantity, l.quantity);
    EXPECT_EQ(back.price, l.price);
    EXPECT_EQ(back.amount, l.amount);
    EXPECT_EQ(back.mark, l.mark);
    EXPECT_EQ(back.actualPrice, l.actualPrice);
    EXPECT_EQ(back.listPrice, l.listPrice);
    EXPECT_EQ(back.discountRate, l.discountRate);
    EXPECT_EQ(back.barcode, l.barcode);
    EXPECT_EQ(back.optionNames, l.optionNames);
    EXPECT_EQ(back.optionIds, l.optionIds);
    EXPECT_EQ(back.ticketMark, l.ticketMark);
    EXPECT_EQ(back.stickerMark, l.stickerMark);
    EXPECT_EQ(back.package, l.package);
  }
  // A set number is kept as a signed byte: 200 stored is -56, not above 3.
  EXPECT_EQ(orders::highestSet({line(1, "1", 3), line(1, "1", 200)}), 3);
}

// A quantity typed with a fraction keeps its whole pieces, toward zero.
TEST(SplitLines, AFractionOfAPieceIsDropped) {
  for (auto [text, whole] : {std::pair{"2.9", 2}, std::pair{"-1.5", -1}, std::pair{"1,200", 1200}}) {
    std::array<std::string, 16> cells = orders::lineCells(line(1, "40", 0), 2);
    cells[3] = text;
    EXPECT_EQ(orders::lineFromCells(cells).quantity, whole) << text;
  }
}

TEST(VoidEntry, TheInvoiceNumberIsTenCharactersAfterUpperCaseAndTheScannersPrefix) {
  const struct {
    const char *typed, *number;
  } cases[] = {
      {"ab12345678", "AB12345678"},     {"12345AB12345678XXXX", "AB12345678"},
      {"12345ab12345678XX", "AB12345678"}, {"AB123456789", nullptr},
      {"AB123456789012", nullptr},      {"", nullptr},
      {"AB1234567", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto number = orders::invoiceNumberOfEntry(c.typed);
    if (c.number == nullptr) {
      EXPECT_FALSE(number.has_value());
    } else {
      EXPECT_EQ(number.value_or(""), c.number);
    }
  }
}

TEST(CallNumber, FourCharactersOfTidElseTheLastThreeOfTheNumber) {
  EXPECT_EQ(orders::callNumberOf("0012", "S10001"), "0012");
  EXPECT_EQ(orders::callNumberOf("12", "SO000345"), "345");
  EXPECT_EQ(orders::callNumberOf("", "45"), "45");
}

TEST(DeleteApproval, ATypedIdOrPasswordStaysInsideItsLiteral) {
  EXPECT_EQ(orders::quotedLiteral("a' or '1'='1"), "'a'' or ''1''=''1'");
  EXPECT_EQ(orders::quotedLiteral(""), "''");
}

}  // namespace
