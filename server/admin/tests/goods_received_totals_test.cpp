// The server's start sums the lines of the goods-received notes that keep no
// totals (stored before they were kept, or carried in from an older layout),
// on a real shop database.
#include "server/admin/goods_received_totals.h"

#include <gtest/gtest.h>

#include <utility>

#include "schema/goods_received.h"
#include "server/admin/tests/shop_test_support.h"

namespace {

class GoodsReceivedTotalsTest : public admin_test::ShopTest {
 protected:
  static dbReference<PItem> line(std::int32_t quantity, float price) {
    PItem l;
    l.quantity = quantity;
    l.price = price;
    return insert(l);
  }
  static oid_t note(std::initializer_list<dbReference<PItem>> lines) {
    PO n;
    for (const dbReference<PItem>& l : lines) n.pItems.append(l);
    return add(n);
  }
  static std::pair<std::int64_t, double> totalsOf(oid_t oid) {
    dbCursor<PO> notes;
    NoteLineTotals t;
    EXPECT_TRUE(notes.at(dbReference<PO>(oid))->lineTotals(t)) << oid;
    return {t.quantity, t.amount};
  }
};

TEST_F(GoodsReceivedTotalsTest, TheStartSumsTheNotesThatKeepNone) {
  start();
  oid_t twoLines = 0, lostLine = 0, none = 0, kept = 0;
  edit([&] {
    twoLines = note({line(3, 2.5f), line(4, 1.2f)});
    // A line removed under its note counts for nothing, as the list counted it.
    const dbReference<PItem> lost = line(9, 9.0f);
    lostLine = note({line(2, 1.5f), lost});
    dbCursor<PItem> lines(dbCursorForUpdate);
    lines.at(lost);
    lines.removeCurrent();
    none = note({});
    kept = note({line(1, 1.0f)});
    dbCursor<PO> notes(dbCursorForUpdate);
    notes.at(dbReference<PO>(kept))->keepLineTotals({5, 20.0});
    notes.update();
  });
  start();
  edit([&] {
    EXPECT_EQ(totalsOf(twoLines), std::pair(std::int64_t{7}, 7.5 + 4 * static_cast<double>(1.2f)));
    EXPECT_EQ(totalsOf(lostLine), std::pair(std::int64_t{2}, 3.0));
    EXPECT_EQ(totalsOf(none), std::pair(std::int64_t{0}, 0.0));
    EXPECT_EQ(totalsOf(kept), std::pair(std::int64_t{5}, 20.0)) << "a note that keeps its totals is not summed again";
    EXPECT_EQ(keepGoodsReceivedTotals(), 0);
  });
}

}  // namespace
