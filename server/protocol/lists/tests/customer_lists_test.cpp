// The customer, booking, supplier and address lists on a real server.
#include <string>
#include <vector>

#include "schema/address_book.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/queue_ticket.h"
#include "schema/supplier.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

using Cells = std::vector<std::string>;

// Adds nothing to the server fixture except a suite name of its own. The tests store rows in
// write, keep the returned oids, and compare them with the rows the lists send, reading in wire
// order up to the end text.
class CustomerLists : public ListServerTest {};

TEST_F(CustomerLists, CustomersComeByNameWithTheirCategoryAndFigures) {
  std::int32_t chan = 0, lee = 0;
  write([&] {
    CustomerCategory vip;
    vip.name = "貴賓";
    const std::int32_t category = store(vip);
    Customer c;
    // Stored first but expected second, so the order of the rows cannot be the stored one.
    c.id = "C2";
    c.name = "陳大文";
    c.person = "陳太";
    c.telephone = "2222";
    c.email = "chan@example.com";
    c.category = dbReference<CustomerCategory>(category);
    c.balance = 12.5f;
    c.markLeft = 300;
    c.password = "secret";
    chan = store(c);
    CustomerCategory plain;
    plain.name = "普通";
    // No password is set here, so an empty password in the filter matches this customer and not
    // the other one.
    Customer l;
    l.id = "C1";
    l.name = "李小明";
    l.category = dbReference<CustomerCategory>(store(plain));
    lee = store(l);
  });
  const Cells chanRow{std::to_string(chan), "貴賓", "C2", "陳大文", "陳太", "2222", "chan@example.com", "12.50", "300"};
  const Cells leeRow{std::to_string(lee), "普通", "C1", "李小明", "", "", "", "0", "0"};
  const struct {
    std::string filter;
    std::int32_t start;
    // All matches, whatever the start: from row 1 the count is still 2 although one row follows. A
    // refused filter and a wrong password both answer 0, so the client cannot tell them apart.
    std::int32_t count;
    std::vector<Cells> rows;
  } cases[] = {
      {"", 0, 2, {leeRow, chanRow}},
      {"", 1, 2, {chanRow}},
      {"category.name='貴賓' and telephone like '%22%'", 0, 1, {chanRow}},
      {"(exists i:(cards[i].id like '%C1%') or id like '%C1%')", 0, 1, {leeRow}},
      // The stored-value check: the password is compared, never queried.
      {"id='C2' and password='secret'", 0, 1, {chanRow}},
      {"id='C2' and password='Secret'", 0, 0, {}},
      {"id='C2' and password=''", 0, 0, {}},
      {"id='C1' and password=''", 0, 1, {leeRow}},
      {"id='C2' or password='secret'", 0, 0, {}},
      {"name like '%'||password||'%'", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ListReply r = list(text("Customer") + text(c.filter) + bytesOf(c.start));
    EXPECT_EQ(r.int32(), c.count);
    for (const Cells& row : c.rows) EXPECT_EQ(r.texts(9), row);
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
}

// The letter follows the type, 1 to 3 giving A to C. Up to three digits are shown in full; 1000
// becomes B100 and 12345 becomes C234, which fits dropping the last digit and keeping at most
// three before it. Completed tickets and type 4 are left out.
TEST_F(CustomerLists, OpenTicketsComeByTypeInNumberOrderWithTheirTicketText) {
  const struct {
    std::int8_t type;
    std::int32_t number;
    bool completed;
    const char* ticket;  // nullptr: not listed
  } tickets[] = {
      {1, 101, false, "A101"}, {2, 1000, false, "B100"}, {2, 101, false, "B101"}, {2, 102, true, nullptr},
      {3, 57, false, "C57"},   {3, 12345, false, "C234"}, {4, 101, false, nullptr},
  };
  // One oid is added per ticket, listed or not, so an index into tickets is also an index into
  // oids.
  std::vector<std::int32_t> oids;
  write([&] {
    for (const auto& t : tickets) {
      Booking b;
      b.type = t.type;
      b.id = t.number;
      b.completed = t.completed;
      b.name = "客人";
      b.remark = "窗口";
      b.transDate = dbDateTime::fromDate(2024, 3, 10, 8, 5);
      oids.push_back(store(b));
    }
  });
  // Per type, in ascending number: indexes into tickets.
  const std::vector<std::vector<int>> sections = {{0}, {2, 1}, {4, 5}};
  ListReply r = list(text("Booking"));
  for (const auto& section : sections) {
    EXPECT_EQ(r.int32(), static_cast<std::int32_t>(section.size()));
    for (int i : section) {
      EXPECT_EQ(r.int32(), oids[i]);
      // The sections name only tickets that have a text, so a null ticket is never turned into a
      // string here.
      EXPECT_EQ(r.texts(4), (Cells{tickets[i].ticket, "客人", "窗口", "08:05"}));
    }
  }
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());
}

TEST_F(CustomerLists, SuppliersPageByNameWithTheMailBeforeThePhone) {
  std::vector<std::int32_t> oids;
  write([&] {
    // Stored neither in name order nor in its reverse; oids[0] is 丙, oids[1] is 甲 and oids[2] is
    // 乙.
    for (const char* name : {"丙", "甲", "乙"}) {
      Supplier s;
      s.id = name;
      s.name = name;
      s.person = "聯絡人";
      s.telephone = "555";
      s.email = "a@b.c";
      oids.push_back(store(s));
    }
  });
  // A page smaller than the table shows that the count stays 3 while only two rows come before the
  // end text.
  listPageSize = 2;
  ListReply first = list(text("Supplier") + text("") + bytesOf<std::int32_t>(0));
  EXPECT_EQ(first.int32(), 3);
  // Big5 order of the names: 乙 (A441) before 丙 (A4FE) before 甲 (A5D2).
  EXPECT_EQ(first.texts(6), (Cells{std::to_string(oids[2]), "乙", "乙", "聯絡人", "a@b.c", "555"}));
  // All six texts are read though only the oid is compared; otherwise the end text would not be
  // the next one.
  EXPECT_EQ(first.texts(6)[0], std::to_string(oids[0]));
  EXPECT_EQ(first.text(), "");
  EXPECT_TRUE(first.atEnd());

  ListReply found = list(text("Supplier") + text("name like '%甲%'") + bytesOf<std::int32_t>(0));
  EXPECT_EQ(found.int32(), 1);
  EXPECT_EQ(found.texts(1)[0], std::to_string(oids[1]));

  // remark is not a field this list accepts, and the refusal looks just like a search that found
  // nothing.
  ListReply refused = list(text("Supplier") + text("remark like '%'") + bytesOf<std::int32_t>(0));
  EXPECT_EQ(refused.bytes(), bytesOf<std::int32_t>(0) + text(""));
}

TEST_F(CustomerLists, SurnamesAndAddressPartsCloseWithTheEndText) {
  std::vector<std::int32_t> surnames, buildings;
  std::int32_t court1 = 0, court2 = 0;
  write([&] {
    // Stored as 3, 1, 2, so surnames[0] belongs to id "3"; the pairs below map the expected order
    // back to these indexes.
    for (const char* id : {"3", "1", "2"}) {
      Surname s;
      s.id = id;
      s.name = id;
      surnames.push_back(store(s));
    }
    AddressCourt a;
    a.id = "1";
    a.name = "海景";
    // The courts come first because the buildings refer to them by oid.
    court1 = store(a);
    AddressCourt b;
    b.id = "2";
    b.name = "山景";
    court2 = store(b);
    const struct {
      const char* id;
      std::int32_t court;
    } list[] = {{"B", court1}, {"A", court2}, {"C", court1}};
    for (const auto& l : list) {
      AddressBuilding bd;
      bd.id = l.id;
      bd.name = l.id;
      bd.court = dbReference<AddressCourt>(l.court);
      buildings.push_back(store(bd));
    }
  });

  ListReply names = list(text("Surname"));
  EXPECT_EQ(names.int32(), 3);
  for (const auto& [i, id] : {std::pair{1, "1"}, std::pair{2, "2"}, std::pair{0, "3"}}) {
    EXPECT_EQ(names.int32(), surnames[i]);
    EXPECT_EQ(names.texts(2), (Cells{id, id}));
  }
  EXPECT_EQ(names.text(), "") << "one NUL after the rows";
  EXPECT_TRUE(names.atEnd());

  const struct {
    std::int32_t court;
    std::vector<int> rows;  // indexes into buildings, by id
  } cases[] = {{0, {1, 0, 2}}, {court1, {0, 2}}, {court2, {1}}, {court2 + 100, {}}};
  // Court 0 means no restriction and lists A, B, C, which are indexes 1, 0, 2. A court oid that no
  // building refers to answers a count of 0 and the end text, not an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.court);
    ListReply r = list(text("AddressBuilding") + bytesOf(c.court));
    EXPECT_EQ(r.int32(), static_cast<std::int32_t>(c.rows.size()));
    for (int i : c.rows) {
      EXPECT_EQ(r.int32(), buildings[i]);
      r.texts(2);
    }
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
  // One loop reads all four lists because their rows share a shape: an oid and two texts. Only
  // courts are stored in this test, so the other three check the empty form.
  for (const char* part : {"AddressCourt", "AddressBlock", "AddressFloor", "AddressRoom"}) {
    SCOPED_TRACE(part);
    ListReply r = list(text(part));
    const std::int32_t n = r.int32();
    for (std::int32_t i = 0; i < n; ++i) {
      r.int32();
      r.texts(2);
    }
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
}

}  // namespace
