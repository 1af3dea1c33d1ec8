// The server window's actions on the shop's data: the write journal's
// viewer and export, and the two wipes.
#include <fstream>

#include "common/dialogs.h"
#include "common/print_preview.h"
#include "server/admin/clear_data.h"
#include "server/admin/request_journal.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"

using namespace ui;

namespace {

// The order here must match the order of the cell pointers in viewActionExecute, which fills the
// columns by index.
constexpr kit::GridColumn journalColumns[] = {
    {"Date", 150}, {"Fuction", 100}, {"Record", 250}, {"Oid", 100}, {"size", 100},
};

}  // namespace

// ---- the journal viewer (Ctrl+V) and its export (Ctrl+E) ---------------------------------

void TServerForm::showJournalList(bool show) {
  // The two grids take turns: exactly one of them is visible after each call.
  lgrid.Visible = show;
  grid.Visible = !show;
}

void TServerForm::viewActionExecute(TObject*) {
  lgrid.setColCount(5);
  lgrid.setRowCount(2);
  lgrid.setFixedRows(1);
  lgrid.setFixedCols(0);
  kit::setColumns(lgrid, journalColumns);
  // Cancelling the file dialog is also the way back from the journal to the login list.
  if (!OpenDialog1.Execute()) {
    showJournalList(false);
    return;
  }
  std::ifstream in(OpenDialog1.FileName, std::ios::binary);
  std::vector<JournalRow> rows =
      readJournal(in, [this](std::int32_t n) { showMessageBox(std::to_string(n), this); });
  // One row more than the records, for the headings: three records give four rows, and rows[0]
  // lands in grid row 1.
  lgrid.setRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    const JournalRow& row = rows[i];
    const std::string* cells[] = {&row.date, &row.function, &row.record, &row.oid, &row.size};
    for (int c = 0; c < 5; ++c) lgrid.Cells[c][r] = *cells[c];
  }
  // With no records, whichever grid was showing stays, and the heading row is not fixed again over
  // a grid of one row.
  if (rows.empty()) return;
  lgrid.setFixedRows(1);
  showJournalList(true);
}

void TServerForm::exportActionExecute(TObject*) {
  // The preview serves only as the exporter: its button handler is called directly on lgrid's
  // present contents, without the form being shown here.
  TPrintPreviewForm preview(this);
  preview.printedGrid = &lgrid;
  preview.exportButtonClick(nullptr);
}

// ---- the wipes ---------------------------------------------------------------------------

void TServerForm::clearActionExecute(TObject*) {
  if (!theDatabase.isOpen()) return;
  std::string code;
  if (!inputString("請輸入執行密碼:", code, this, true)) return;
  if (!clearDataCodeMatches(code, installation_.clearDataAccessCode)) {
    showMessageBox("密碼錯誤.", this);
    return;
  }
  if (!askYesNo("這個功能會刪除所有入貨, 銷售, 調貨資料, 和把所有貨品的庫存量變為0, 是否繼續呢?", this)) return;
  // Success is announced only here; wipe has already shown the reason when it returns false.
  if (wipe(clearOperationalData)) showMessageBox("清除已成功執行.", this);
}

void TServerForm::XiButton6Click(TObject*) {
  if (!theDatabase.isOpen() || !askYesNo("是否清除所有座位資料呢?", this)) return;
  wipe(clearSeatData);
}

// Since work returns nothing, it can report failure only by throwing a std::exception; a plain
// return is committed.
bool TServerForm::wipe(void (*work)()) {
  // The tills wait for the whole wipe; a failure takes all of it back.
  try {
    theDatabase.beginExclusive();
    work();
    theDatabase.commit();
    return true;
  } catch (const std::exception& e) {
    theDatabase.rollback();
    showMessageBox(e.what(), this);
    return false;
  }
}
