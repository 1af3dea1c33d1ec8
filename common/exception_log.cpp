/*
 * Copies the stored error records, newest first, into the list dialog's grid and shows it, one
 * record a row below the header.
 */
#include "common/exception_log.h"

#include <memory>
#include <string>

#include "common/db_date_time.h"
#include "common/exception_list.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"

void showExceptionLog(ui::TComponent* owner, dbDatabase& db) {
  ostixCursor<OstixException> log(dbCursorForUpdate);
  dbQuery newestFirst("order by ");
  dbDateTime::descOrder(newestFirst, "transDate");
  // select gives the number of records found; with at least one the cursor already stands on the
  // first, hence the do loop.
  if (log.select(newestFirst) != 0) {
    auto form = std::make_unique<TExceptionListForm>(owner);
    form->Caption = "Exception List";
    form->title.Visible = false;
    ui::TStringGrid& grid = form->grid;
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.ColWidths = {90, 200, 200};
    grid.Cells[0][0] = "Date";
    grid.Cells[1][0] = "command";
    grid.Cells[2][0] = "ERR";
    do {
      const OstixException* e = log.current();
      int row = grid.RowCount();
      grid.setRowCount(row + 1);
      grid.Cells[0][row] = e->transDate.formatDateLocale() + " " + formatTimeHm(e->transDate);
      grid.Cells[1][row] = ostixCommandName(e->command);
      grid.Cells[2][row] = e->errMsg;
    } while (log.next());
    if (grid.RowCount() > 1) {
      // The header can be fixed only once a data row exists below it.
      grid.setFixedRows(1);
      form->pickMode = true;
      form->ShowModal();
    }
  }
  // Also reached for an empty log; otherwise it runs only after the dialog closes, so the
  // transaction spans the whole display.
  db.commit();
}
