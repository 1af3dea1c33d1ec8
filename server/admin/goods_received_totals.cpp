/*
 * Fills in missing line totals on goods-received notes: an update cursor walks the unsummed notes
 * while a second cursor fetches each note's lines.
 */
#include "server/admin/goods_received_totals.h"

#include "engine/cursor.h"
#include "schema/goods_received.h"
#include "schema/layout.h"
#include "server/admin/data_patch_support.h"

int keepGoodsReceivedTotals() {
  if (schemaLayout() < 604) return 0;
  // Most starts find every note summed: the lines are read only when one is not.
  dbCursor<PO> notes(dbCursorForUpdate);
  dbQuery unsummed("linesSummed=false");
  if (notes.select(unsummed) == 0) return 0;
  const data_patch::LiveRecords live = data_patch::LiveRecords::of<PItem>();
  dbCursor<PItem> lines;
  int summed = 0;
  // select has already put the cursor on the first note, so the body runs before next() is called.
  do {
    PO& note = *notes.current();
    NoteLineTotals totals;
    for (std::size_t i = 0; i < note.pItems.length(); ++i) {
      if (live.contains(note.pItems[i].getOid())) totals.add(*lines.at(note.pItems[i]));
    }
    note.keepLineTotals(totals);
    notes.update();
    ++summed;
  } while (notes.next() != nullptr);
  return summed;
}
