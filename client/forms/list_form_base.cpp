/*
 * Keeps lists of server records: adding, changing and deleting them, storing column widths in the
 * local database, printing, paging and exchanging sheets. A request is built by putting the table
 * name and its fields into the connection, and then sent with a command; a request that could not
 * be sent is dropped by setting sendLength to 0. The shared base works on whole rows, whose column
 * 0 holds the record's object id as text. The paged lists add a server-side filter and an offset,
 * while the code tables read their complete list at once. Marks are row numbers, so they are
 * cleared wherever paging, sorting or deleting puts other records in the rows.
 */
#include "client/forms/list_form_base.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "common/grid_export.h"
#include "common/grid_import.h"
#include "common/print_preview.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "link/message/message.h"

using namespace ui;

std::string quotedText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // A quote inside the text is doubled, as SQL wants it: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Without the trailing % the condition finds values that end in the text; with LikeMatch::anywhere
// it finds them wherever the text stands. For field name and text 50% anywhere, the result is:
// name like '%50!%%' escape '!'.
std::string likeCondition(const std::string& field, const std::string& text, LikeMatch where) {
  std::string pattern = "%";
  bool escaped = false;
  for (char c : text) {
    // The escape character itself is escaped too, or a typed ! would swallow the meaning of the
    // character after it.
    if (c == '%' || c == '_' || c == '!') {
      pattern += '!';
      escaped = true;
    }
    pattern += c;
  }
  if (where == LikeMatch::anywhere) pattern += '%';
  // The escape clause only where a character needed it: a plain text gives
  // the plain condition.
  return field + " like " + quotedText(pattern) + (escaped ? " escape '!'" : "");
}

// ---- what both layouts share -------------------------------------------------------------

TListFormBase::TListFormBase(TComponent* owner) : TForm(owner) {
  Position = TPosition::poScreenCenter;
  setClientSize(760, 560);
  kit::dock(filterPanel, TAlign::alTop, 44);
  kit::dock(actionPanel, TAlign::alBottom, 56);
  kit::dock(grid, TAlign::alClient);
  using Self = TListFormBase;
  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::insertActionExecute, this));
  kit::bindAction(updateAction, "更改 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  kit::bindAction(deleteAction, "刪除 F4", "F4", std::bind_front(&Self::deleteActionExecute, this));
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&Self::closeActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::Row(actionPanel, 8, 8, 40).add(insertButton, 100).add(updateButton, 100).add(deleteButton, 100).add(
      closeButton, 100);
  insertButton.setAction(&insertAction);
  updateButton.setAction(&updateAction);
  deleteButton.setAction(&deleteAction);
  closeButton.setAction(&closeAction);
  grid.OnDblClick = std::bind_front(&Self::gridDblClick, this);
  trackPressedRow(grid, pressedRow_);
  grid.Options |= goRowSelect;
  // Restoring waits for the show because a derived constructor sets its columns only after this
  // one has run.
  OnShow = [this](TObject*) { restoreColumnWidths(); };
  OnClose = [this](TObject*, TCloseAction&) { saveColumnWidths(); };
}

TListFormBase::~TListFormBase() = default;

void TListFormBase::columns(std::initializer_list<kit::GridColumn> designed) {
  kit::setColumns(grid, designed);
  // The designed widths are kept apart from the grid's, which the user and the stored widths
  // change; resetColumnWidths goes back to them.
  designedWidths_.clear();
  for (const kit::GridColumn& c : designed) designedWidths_.push_back(c.width);
}

// Joins the marked rows with those the grid has selected. The set drops duplicates and sorts, so
// marks on 3 and 5 with 5 and 2 selected give 2, 3, 5. If nothing remains, the top row of the
// selection is taken, so an ordinary current row is enough.
std::vector<int> TListFormBase::selectedRows() const {
  const TAdvStringGrid& g = *actionGrid;
  std::set<int> chosen = marked_;
  for (int i = 0; i < g.SelectedRowCount(); ++i) chosen.insert(g.SelectedRow(i));
  std::vector<int> rows;
  for (int r : chosen) {
    // Leaves out the caption row and row numbers beyond the present end of the grid.
    if (r >= 1 && r < g.RowCount()) rows.push_back(r);
  }
  if (rows.empty() && g.Selection().Top > 0 && g.RowCount() > 1) rows.push_back(g.Selection().Top);
  return rows;
}

void TListFormBase::markRow(int row, bool on) {
  if (on) marked_.insert(row);
  else marked_.erase(row);
}

std::int32_t TListFormBase::exchange(std::int32_t command) {
  // Having no connection counts as a refusal, so callers need no separate case for it.
  return connection != nullptr ? requestStatus(*connection, command) : STATUS_REFUSED;
}

void TListFormBase::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  // A null form from makeRecordForm is accepted: insertThrough simply returns.
  insertThrough(makeRecordForm(true));
}

void TListFormBase::insertThrough(std::unique_ptr<TRecordFormBase> form) {
  if (!form || connection == nullptr) return;
  form->connection = connection;
  // A refused record comes back with what was typed, until it is stored
  // or cancelled.
  while (form->ShowModal() == mrOk) {
    putString(*connection, table.c_str());
    form->putRecord(*connection);
    const std::int32_t reply = exchange(INSERT);
    // A good reply may be greater than STATUS_DONE, so the test is not for equality; the number is
    // kept in insertedReply for recordInserted.
    if (reply >= STATUS_DONE) {
      insertedReply = reply;
      // The pointer is set only for the length of recordInserted. The form belongs to the
      // unique_ptr and is gone after the return, so the pointer must not outlive the call.
      insertedForm = form.get();
      recordInserted();
      insertedForm = nullptr;
      return;
    }
    showMessageBox(messages.insertRefused, this);
  }
}

void TListFormBase::updateActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const TAdvStringGrid& g = *actionGrid;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox(noUpdateSelection.empty() ? noSelection : noUpdateSelection, this);
    return;
  }
  // Only the first of several selected rows is changed.
  const int row = rows.front();
  const std::int32_t oid = std::atoi(g.cell(0, row).c_str());
  // The form is filled from the server's present record and not from the grid, which holds only
  // some columns and may be old.
  std::unique_ptr<TRecordFormBase> form = fetchedForm(oid);
  if (!form) {
    if (!fetchRefused.empty()) showMessageBox(fetchRefused, this);
    return;
  }
  updateThrough(*form, oid, row);
}

void TListFormBase::updateThrough(TRecordFormBase& form, std::int32_t oid, int row) {
  // Each round builds the request anew, since the previous one has been sent. A conflict ends the
  // loop, because the form was filled from a record that has changed since; another refusal shows
  // the form again only with retryRefusedUpdate.
  while (form.ShowModal() == mrOk) {
    putString(*connection, table.c_str());
    putValue(*connection, oid);
    form.putRecord(*connection);
    const std::int32_t status = exchange(UPDATE);
    if (status == STATUS_CONFLICT) {
      showMessageBox(messages.versionChanged, this);
      return;
    }
    if (status == STATUS_DONE) {
      recordUpdated(row, form);
      return;
    }
    showMessageBox(updateRefused, this);
    if (!retryRefusedUpdate) return;
  }
}

// Returns null when the server refuses, when no form is made or when the reply breaks off, so a
// half-read form never reaches the user.
std::unique_ptr<TRecordFormBase> TListFormBase::fetchedForm(std::int32_t oid) {
  putString(*connection, table.c_str());
  putValue(*connection, oid);
  if (exchange(SELECT) != STATUS_DONE) return nullptr;
  std::unique_ptr<TRecordFormBase> form = makeRecordForm(false);
  if (!form) return nullptr;
  try {
    // The id and the connection are set before getRecord, so they are in place while the form
    // reads the record that the SELECT reply left in the connection.
    form->recordOid = oid;
    form->connection = connection;
    form->getRecord(*connection);
  } catch (const LinkError&) {
    return nullptr;
  }
  return form;
}

void TListFormBase::recordUpdated(int row, TRecordFormBase& form) {
  // Lists with multiDelete are loaded again, so the changed record may move or drop out under the
  // filter. The others only get the new code and name written into the row.
  if (multiDelete) {
    reload();
    return;
  }
  actionGrid->Cells[1][row] = form.code();
  actionGrid->Cells[2][row] = form.name();
}

void TListFormBase::deleteActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const TAdvStringGrid& g = *actionGrid;
  std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox(noSelection, this);
    return;
  }
  // One row, or a list without multiDelete, is asked about by name, and the rows are cut down to
  // the first. With three rows and multiDelete the question gives the number 3 instead.
  if (!multiDelete || rows.size() < 2) {
    const int row = rows.front();
    if (!askYesNo(messages.deletePrefix + g.cell(deleteCell, row) + messages.deleteSuffix, this)) return;
    rows.assign(1, row);
  } else if (!askYesNo("刪除 " + std::to_string(rows.size()) + " 個" + multiDeleteNoun + "嗎?", this)) {
    return;
  }
  deleteRows(rows);
}

// Each row is a request of its own, so a refusal is reported and the remaining rows are still
// tried. The grid is reloaded only after the loop, as the row numbers must keep meaning the same
// records until then.
void TListFormBase::deleteRows(const std::vector<int>& rows) {
  const TAdvStringGrid& g = *actionGrid;
  bool any = false;
  for (int row : rows) {
    putString(*connection, table.c_str());
    putValue<std::int32_t>(*connection, std::atoi(g.cell(0, row).c_str()));
    putRemoveArguments(*connection);
    if (exchange(REMOVE) == STATUS_DONE) {
      any = true;
    } else if (rows.size() > 1) {
      showMessageBox(multiRefusedPrefix + g.cell(refusedCell, row) + "'", this);
    } else {
      showMessageBox(messages.refusedPrefix + g.cell(refusedCell, row) + messages.refusedSuffix, this);
    }
  }
  // One refused row alone keeps the list as it is.
  if (any || rows.size() > 1) {
    // Marks are cleared before the reload, since afterwards the same numbers would stand for other
    // records.
    clearMarks();
    reload();
  }
}

void TListFormBase::closeActionExecute(TObject*) { ModalResult = mrCancel; }

void TListFormBase::helpActionExecute(TObject*) {
  if (!helpPage.empty()) openDocumentIfExists(clientStartDirectory + helpPage);
}

void TListFormBase::gridDblClick(TObject*) {
  // A double click on the caption row chooses nothing.
  if (pressedRow_ == 0 || grid.Row() < 1 || grid.RowCount() < 2) return;
  if (pickerMode()) ModalResult = mrOk;
  // The change a face offers under F3 (a face may bind its own), reached
  // whether or not its button shows.
  else if (updateAction.OnExecute) updateAction.OnExecute(&updateAction);
  else updateActionExecute(this);
}

void restoreGridWidths(TStringGrid& grid, std::int8_t type) {
  if (!localDatabase().isOpen()) return;
  dbQuery q;
  // The comma here is dbQuery's own operator: it adds the value to the condition. Splitting the
  // line or bracketing the right side would change the query.
  q = "type=", type;
  dbCursor<ColWidth> widths;
  if (widths.select(q) > 0) {
    do {
      const ColWidth& w = *widths.current();
      // Stored columns may lie beyond this grid's, if it had more when they were written; those
      // are passed over.
      if (w.col >= 0 && w.col < grid.ColCount()) grid.ColWidths[w.col] = w.width;
    } while (widths.next());
  }
  localDatabase().commit();
}

// Removes the whole stored set of this type and writes one row for each column, so no width stays
// behind from a grid that had more columns. The inner block ends the cursor's life before the
// inserts begin.
void replaceGridWidths(const TStringGrid& grid, std::int8_t type) {
  if (!localDatabase().isOpen()) return;
  {
    dbQuery q;
    q = "type=", type;
    dbCursor<ColWidth> widths(dbCursorForUpdate);
    if (widths.select(q) > 0) widths.removeAllSelected();
  }
  for (int c = 0; c < grid.ColCount(); ++c) {
    ColWidth w;
    w.type = type;
    // The column is stored in 8 bits and the width in 16, which limits both: column numbers go up
    // to 127.
    w.col = static_cast<std::int8_t>(c);
    w.width = static_cast<std::int16_t>(grid.ColWidths[c]);
    insert(w);
  }
  localDatabase().commit();
}

void printGridPreview(TComponent* owner, TStringGrid& grid, const std::string& title1, const std::string& title2,
                      const std::string& title3, int lastLeftColumn, int top) {
  TPrintPreviewForm preview(owner);
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[c];
  // The sum of the column widths picks the orientation: 701 still prints upright, 702 turns the
  // page.
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  preview.setTitles(title1, title2, title3);
  preview.printGrid(50, top, grid, lastLeftColumn);
  preview.ShowModal();
}

// The handler keeps references to both arguments, so the row variable must live as long as the
// grid can raise the event. It also takes the place of any OnMouseDown set before.
void trackPressedRow(TStringGrid& grid, int& row) {
  grid.OnMouseDown = [&grid, &row](TObject*, TMouseButton, TShiftState, int x, int y) {
    int c = -1;
    grid.MouseToCell(x, y, c, row);
  };
}

void TListFormBase::narrowColumns(std::initializer_list<std::pair<int, int>> widths) {
  // Applies only to a screen of exactly 800 by 600; others keep the widths as they are.
  if (Screen().Width != 800 || Screen().Height != 600) return;
  for (const auto& [col, width] : widths) {
    if (col >= 0 && col < grid.ColCount()) grid.ColWidths[col] = width;
  }
}

void TListFormBase::restoreColumnWidths() {
  if (widthType == 0 || !localDatabase().isOpen()) return;
  // With seedWidths the first showing stores the current widths, so that saveColumnWidths later
  // finds rows to update. The read is committed before replaceGridWidths opens its cursor for
  // update.
  if (seedWidths) {
    dbQuery q;
    q = "type=", widthType;
    dbCursor<ColWidth> widths;
    const bool none = widths.select(q) == 0;
    localDatabase().commit();
    if (none) replaceGridWidths(grid, widthType);
  }
  restoreGridWidths(grid, widthType);
}

void TListFormBase::saveColumnWidths() {
  // A list opened as a picker restores the stored widths but does not overwrite them.
  if (widthType == 0 || pickerMode() || !localDatabase().isOpen()) return;
  if (!seedWidths) {
    replaceGridWidths(grid, widthType);
    return;
  }
  // Only the rows seeded are updated.
  dbQuery q;
  q = "type=", widthType;
  dbCursor<ColWidth> widths(dbCursorForUpdate);
  if (widths.select(q) > 0) {
    do {
      ColWidth* w = widths.current();
      if (w->col >= 0 && w->col < grid.ColCount()) {
        w->width = static_cast<std::int16_t>(grid.ColWidths[w->col]);
        widths.update();
      }
    } while (widths.next());
  }
  localDatabase().commit();
}

// Fetches the title last stored under this form's Name, lets the user edit it, stores it again and
// prints. If the title box is cancelled, nothing is stored and the preview opens without a title.
void TListFormBase::printWithStoredTitle(int lastLeftColumn, std::vector<int> colourColumns) {
  TPrintPreviewForm preview(this);
  preview.colourColumns = std::move(colourColumns);
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[c];
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  std::string title;
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    putString(con, "PrintTitle");
    putString(con, Name.c_str());
    if (sendCommand(con, LISTRECORD) && receiveMessage(con)) {
      try {
        title = ::getString(con);
      } catch (const LinkError&) {
        // A broken reply only costs the suggestion: the user starts from an empty title.
        title.clear();
      }
    } else {
      con.sendLength = 0;
    }
  }
  if (inputString("請輸入標題:", title, this, true)) {
    preview.setTitles(title, "", "");
    if (connection != nullptr) {
      // Stored where the server keeps titles; it sends no reply to this.
      WWWconnection& con = *connection;
      putString(con, "PrintTitle");
      putString(con, Name.c_str());
      putString(con, title.c_str());
      // sendCommand is used here and not exchange, which would wait for a status that does not
      // come.
      if (!sendCommand(con, INSERT)) con.sendLength = 0;
    }
  }
  preview.printGrid(50, 130, grid, lastLeftColumn);
  preview.ShowModal();
}

void TListFormBase::sortColumnsByValue(int first, int last) {
  grid.SortSettings.Show = true;
  // Columns outside first to last return early and keep the grid's own sort. For the others doSort
  // is switched off, or the grid would sort the rows again as it sees fit.
  grid.OnCanSort = [this, first, last](TObject*, int col, bool& doSort) {
    if (col < first || col > last) return;
    doSort = false;
    // The direction must be worked out before valueSortCol_ changes. The first click on a column
    // sorts upwards, the second downwards and the third upwards again.
    valueSortDown_ = col == valueSortCol_ && !valueSortDown_;
    valueSortCol_ = col;
    // Thousands commas are dropped because strtod stops at them: 1,250 would otherwise count as 1.
    // Text that is no number counts as 0.
    auto value = [col](const std::vector<std::string>& row) {
      std::string digits;
      for (char ch : row[static_cast<std::size_t>(col)])
        if (ch != ',') digits += ch;
      return std::strtod(digits.c_str(), nullptr);
    };
    std::vector<std::vector<std::string>> rows;
    // Only dataRowCount rows take part, so rows below them stay where they are.
    for (int r = 1; r <= dataRowCount(); ++r) rows.push_back(grid.rowTexts(r));
    // Downward order swaps the operands instead of reversing the result, so rows of equal value
    // keep their order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      return valueSortDown_ ? value(b) < value(a) : value(a) < value(b);
    });
    clearMarks();
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
  };
}

void TListFormBase::resetColumnWidths() {
  if (!askYesNo("還原每列的闊度嗎?", this)) return;
  // Bounded by both counts, as the grid may have gained or lost columns since they were designed.
  for (std::size_t c = 0; c < designedWidths_.size() && static_cast<int>(c) < grid.ColCount(); ++c) {
    grid.ColWidths[static_cast<int>(c)] = designedWidths_[c];
  }
}

// ---- paged lists ------------------------------------------------------------------------

TPagedListForm::TPagedListForm(TComponent* owner) : TListFormBase(owner) {
  multiDelete = true;
  WindowState = TWindowState::wsMaximized;
  // Ctrl-click adds or takes out single rows; the user sizes the columns.
  grid.Options |= goRangeSelect | goColSizing;
  grid.DisjunctRowSelect = true;
  // The prefixes and suffixes enclose a cell of the row: for A1 the question reads 刪除資料編號 'A1' 嗎?
  messages = {"無法加入.", "這記錄已有其他使用者更改了, 不能更改.", "刪除資料編號 '", "' 嗎?", "無法刪除編號 '", "'"};
  using Self = TPagedListForm;
  kit::bindAction(prevAction, "前頁", "PgUp", std::bind_front(&Self::prevActionExecute, this));
  kit::bindAction(nextAction, "後頁", "PgDn", std::bind_front(&Self::nextActionExecute, this));
  kit::Row row(actionPanel, 444, 8, 40);
  row.add(previousButton, 70).add(nextButton, 70);
  previousButton.setAction(&prevAction);
  previousButton.Caption = "上頁";
  nextButton.setAction(&nextAction);
  nextButton.Caption = "下頁";
  kit::label(totalRecord, actionPanel, "總數: 0", 610, 6);
  kit::label(displayRecord, actionPanel, "顯示: 1-0", 610, 28);
  searchButton.Caption = "尋找";
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  // Both paging actions stay off until loadPage knows the total.
  prevAction.setEnabled(false);
  nextAction.setEnabled(false);
  // The sheet is only written and read, never shown.
  eGrid.Visible = false;
}

// Joins the non-empty conditions with "and" and appends the order clause. The conditions a=1, an
// empty one and b=2 give "a=1 and b=2"; with filterAfterServerCondition the text starts with "and
// " as well, to continue a condition that already stands before it.
std::string TPagedListForm::filterText() const {
  std::string text;
  for (const std::string& c : conditions()) {
    if (c.empty()) continue;
    if (!text.empty() || filterAfterServerCondition) text += text.empty() ? "and " : " and ";
    text += c;
  }
  const std::string order = orderClause();
  if (!order.empty()) text += " order by " + order;
  return text;
}

namespace {

// Edges that only touch do not count: a control at 8 with height 40 does not share a row with one
// that starts at 48.
bool sharesRow(const TControl& a, const TControl& b) { return a.Top < b.Top + b.Height && b.Top < a.Top + a.Height; }

bool covers(const TControl& a, const TControl& b) {
  return sharesRow(a, b) && a.Left < b.Left + b.Width && b.Left < a.Left + a.Width;
}

// Moves `c` right, along its row, past every visible sibling (but those in
// `movable`) that it would stand over; answers its right edge.
int clearOfSiblings(TControl& c, const std::vector<const TControl*>& movable) {
  const TWinControl* parent = c.Parent();
  if (parent == nullptr || !c.Visible) return c.Left;
  // A move can put the control over a sibling already passed in this round, so the rounds go on
  // until one brings no move. It ends because each move goes right, past one more sibling.
  for (bool moved = true; moved;) {
    moved = false;
    for (const TControl* o : parent->controls()) {
      if (o == &c || !o->Visible || std::find(movable.begin(), movable.end(), o) != movable.end()) continue;
      if (covers(c, *o)) {
        c.Left = o->Left + o->Width + 6;
        moved = true;
      }
    }
  }
  return c.Left + c.Width;
}

// A label whose text came out wider than the room before the next control
// of its row moves that control, and the rest of the row after it, right.
void makeRoomForLabels(TWinControl& panel) {
  for (TControl* c : panel.controls()) {
    auto* l = dynamic_cast<TLabel*>(c);
    if (l == nullptr || !l->Visible || !l->AutoSize || l->WordWrap) continue;
    // The width is brought up to date first, since the overlap test below depends on it.
    l->adjustBounds();
    int dx = 0;
    // Takes the largest overlap. A label at 8 that is 60 wide, with its neighbour at 56, needs 8 +
    // 60 + 4 - 56 = 16 pixels.
    for (const TControl* o : panel.controls())
      if (o != l && o->Visible && o->Left > l->Left && covers(*l, *o)) dx = std::max(dx, l->Left + l->Width + 4 - o->Left);
    if (dx <= 0) continue;
    // Hidden controls move along with the rest, so the spacing still fits when one is shown later.
    for (TControl* o : panel.controls())
      if (o != l && o->Left > l->Left && sharesRow(*l, *o)) o->Left += dx;
  }
}

}  // namespace

// The paging keys, the counts and the search button are the base's; a face
// lays its own controls over the same panels. Where one would stand over a
// face's control it moves right along its row, so that nothing is hidden.
static void arrangePagingControls(TPagedListForm& f) {
  const std::vector<const TControl*> paging{&f.previousButton, &f.nextButton, &f.totalRecord, &f.displayRecord};
  // Stays -1 while no visible button has been placed; the counts then keep their designed
  // position.
  int right = -1;
  for (TButton* b : {&f.previousButton, &f.nextButton}) {
    if (!b->Visible) continue;
    if (right >= 0) b->Left = std::max(b->Left, right + 6);
    right = clearOfSiblings(*b, paging);
  }
  for (TLabel* l : {&f.totalRecord, &f.displayRecord}) {
    if (right >= 0) l->Left = std::max(l->Left, right + 20);
    clearOfSiblings(*l, paging);
  }
  // The two counts stand one above the other, so both take the position further right.
  f.displayRecord.Left = f.totalRecord.Left = std::max(f.totalRecord.Left, f.displayRecord.Left);
  makeRoomForLabels(f.filterPanel);
  clearOfSiblings(f.searchButton, {});
}

void TPagedListForm::loadPage() {
  // Done at each load, because a face places its controls after this class's constructor has run.
  arrangePagingControls(*this);
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // Table, parameters, filter and offset form the request in this order; it must match what the
  // server reads.
  putString(con, table.c_str());
  putParameters(con);
  putString(con, filterText().c_str());
  putValue(con, pageOffset);
  if (!sendCommand(con, LISTRECORD)) {
    con.sendLength = 0;
    showMessageBox(connectionMessage, this);
    return;
  }
  // A reply that did not come whole, or a refusal, leaves the page shown.
  const std::int32_t shownTotal = pageTotal;
  std::int32_t total = 0;
  std::vector<std::vector<std::string>> rows;
  try {
    // A failed receive joins the path of a reply that breaks off while being read, so both are
    // handled once below.
    if (!receiveMessage(con)) throw LinkError();
    total = getValue<std::int32_t>(con);
    if (total < 0) {
      const std::string why = bytesLeft(con) > 0 ? ::getString(con) : "";
      showMessageBox(why.empty() || why == serverDisconnectedText ? connectionMessage : why, this);
      return;
    }
    // Set before readBeforeRows so that a face's override already sees the new total; the catch
    // below puts the old one back.
    pageTotal = total;
    readBeforeRows(con);
    for (;;) {
      std::string oid = ::getString(con);
      // The rows carry no count: an empty object id marks their end.
      if (oid.empty()) break;
      std::vector<std::string> cells{oid};
      for (int c = 1; c < grid.ColCount(); ++c) cells.emplace_back(readCell(con, c));
      rows.push_back(std::move(cells));
    }
  } catch (const LinkError&) {
    pageTotal = shownTotal;
    showMessageBox(connectionMessage, this);
    return;
  }
  totalRecord.Caption = "總數: " + std::to_string(total);
  clearMarks();
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
  }
  // The caption row can be fixed only when a data row follows it.
  if (!rows.empty()) {
    grid.setFixedRows(1);
    grid.setRow(1);
  }
  // A column too narrow for what the page brings (a full bar code, an
  // employee's whole name) grows rather than cutting it.
  kit::fitColumnsToText(grid);
  const std::int32_t r = static_cast<std::int32_t>(rows.size());
  // With offset 50, 50 rows and a total of 120, 100 is below 120: the label reads 51-100 and the
  // next page is open. At offset 100 with 20 rows it reads 101-120 and paging ends.
  const bool more = pageOffset + r < total;
  displayRecord.Caption =
      "顯示: " + std::to_string(pageOffset + 1) + "-" + std::to_string(more ? pageOffset + r : total);
  nextAction.setEnabled(more);
  // The last page is often shorter, so steps use the largest page seen: from offset 100 with 20
  // rows, going back by 50 lands on 50.
  largestPage = std::max(largestPage, r);
  prevAction.setEnabled(pageOffset != 0);
  pageLoaded();
}

std::string TPagedListForm::readCell(WWWconnection& con, int) { return ::getString(con); }

void TPagedListForm::prevActionExecute(TObject*) {
  pageOffset = std::max<std::int32_t>(0, pageOffset - largestPage);
  loadPage();
}

void TPagedListForm::nextActionExecute(TObject*) {
  // export calls this directly as well, so the state is checked here; past the last page the
  // offset must not grow.
  if (!nextAction.Enabled()) return;
  pageOffset += largestPage;
  loadPage();
}

void TPagedListForm::searchButtonClick(TObject*) {
  // A new filter may give a shorter list, so the search starts at its first page.
  pageOffset = 0;
  loadPage();
}

void TPagedListForm::searchKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  searchButtonClick(this);
}

// ---- the spreadsheet exchange ---------------------------------------------------------

std::vector<std::string> TPagedListForm::exportCaptions() const {
  std::vector<std::string> captions;
  // Column 0 is skipped, as it holds the object id; exportRow must return its cells in the same
  // order as these captions.
  for (int c = 1; c < grid.ColCount(); ++c) captions.push_back(grid.cell(c, 0));
  return captions;
}

std::vector<std::string> TPagedListForm::exportRow(int row) {
  std::vector<std::string> cells;
  for (int c = 1; c < grid.ColCount(); ++c) cells.push_back(grid.cell(c, row));
  return cells;
}

void TPagedListForm::exportButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  SaveDialog2.DefaultExt = ".xls";
  SaveDialog2.Filter = "Excel File|*.xls";
  if (!SaveDialog2.Execute()) return;
  const std::string path = SaveDialog2.FileName;
  if (!mayReplaceFile(path, this)) return;
  int count = 0;
  {
    // The enclosing block ends this object's life before the user is asked whether to open the
    // file.
    BusyCursor busy;
    const std::vector<std::string> captions = exportCaptions();
    // One column more than the captions keeps this sheet's column numbers equal to the grid's,
    // with column 0 left empty.
    eGrid.setColCount(static_cast<int>(captions.size()) + 1);
    eGrid.setRowCount(1);
    eGrid.ClearCells();
    for (std::size_t c = 0; c < captions.size(); ++c) eGrid.Cells[static_cast<int>(c) + 1][0] = captions[c];
    // The export starts from the first page, whichever page the user was looking at.
    pageOffset = 0;
    loadPage();
    for (;;) {
      for (int r = 1; r < grid.RowCount(); ++r) {
        const std::vector<std::string> cells = exportRow(r);
        // A row the face could not read is left out.
        if (cells.empty()) continue;
        const int row = eGrid.RowCount();
        eGrid.setRowCount(row + 1);
        // Cells beyond the last caption are dropped, so an override that returns too many cannot
        // write outside the sheet.
        for (std::size_t c = 0; c < cells.size() && c + 1 < static_cast<std::size_t>(eGrid.ColCount()); ++c) {
          eGrid.Cells[static_cast<int>(c) + 1][row] = cells[c];
        }
        ++count;
      }
      if (!nextAction.Enabled()) break;
      nextActionExecute(this);
    }
    try {
      // The sheet starts with the grid's column 1: column 0 stays out.
      TAdvStringGrid sheet(nullptr, "sheet");
      sheet.setColCount(std::max(1, eGrid.ColCount() - 1));
      sheet.setRowCount(eGrid.RowCount());
      for (int r = 0; r < eGrid.RowCount(); ++r) {
        for (int c = 1; c < eGrid.ColCount(); ++c) sheet.Cells[c - 1][r] = eGrid.cell(c, r);
      }
      // The number of the last text column drops by one together with column 0: 4 becomes 3, and a
      // negative value stays -1.
      writeGridXls(sheet, path, exportLastTextColumn < 0 ? -1 : exportLastTextColumn - 1);
    } catch (const std::exception& e) {
      showMessageBox(e.what(), this);
      return;
    }
  }
  if (askYesNo(std::to_string(count) + "資料已成功輸出到" + path + ", 開啟嗎?", this)) openDocumentIfExists(path);
}

void TPagedListForm::ImportButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const std::string path = askWorkbookToImport(OpenDialog1);
  if (path.empty()) return;
  int count = 0;
  {
    BusyCursor busy;
    try {
      readGridXls(path, eGrid, false);
      // The sheet's first column is the grid's column 1, as the export writes it.
      eGrid.setColCount(eGrid.ColCount() + 1);
      for (int r = 0; r < eGrid.RowCount(); ++r) {
        // Runs from right to left, so each cell is read before its neighbour's text is written
        // over it.
        for (int c = eGrid.ColCount() - 1; c > 0; --c) eGrid.Cells[c][r] = eGrid.cell(c - 1, r);
        eGrid.Cells[0][r] = "";
      }
    } catch (const std::exception& e) {
      showMessageBox(e.what(), this);
      return;
    }
    for (int r = 1; r < eGrid.RowCount(); ++r) {
      const std::string key = eGrid.cell(importKeyColumn, r);
      // The first row with a blank key ends the import, even if filled rows follow.
      if (key.find_first_not_of(" \t") == std::string::npos) break;
      if (!prepareImportRow(eGrid.rowTexts(r), count + 1)) return;
      putString(*connection, table.c_str());
      // The row is read from the sheet again, so anything prepareImportRow changed there is what
      // gets sent.
      if (!putImported(*connection, eGrid.rowTexts(r))) {
        connection->sendLength = 0;
        return;
      }
      // Counted before the exchange so that the message names the refused row: the third data row
      // gives 第3行. Each row is an INSERT of its own, and nothing here takes back the earlier ones.
      ++count;
      if (exchange(INSERT) < STATUS_DONE) {
        showMessageBox("第" + std::to_string(count) + "行編號己存在, 匯入到這行停止了.", this);
        return;
      }
    }
    loadPage();
  }
  showMessageBox(std::to_string(count) + "資料已成功由" + path + "輸入.", this);
}

// ---- code tables ------------------------------------------------------------------------

TCodeTableListForm::TCodeTableListForm(TComponent* owner, const char* codeTitle) : TListFormBase(owner) {
  messages = {"編號已存在.", "版本錯誤, 這資料已被其他用戶更改了.", "刪除資料 '", "' 嗎?", "無法刪除 '", ""};
  // Questions and refusals quote the name in column 2 and not the code.
  deleteCell = 2;
  refusedCell = 2;
  filterPanel.Visible = false;
  setClientSize(460, 520);
  // The ID column is one pixel wide: out of sight, yet still there for the update and delete
  // requests that read the object id from it.
  columns({{"ID", 1}, {codeTitle, 100}, {"名稱", 300}});
}

// An empty list means there was nothing to read; nullopt means a failure the user has already been
// told about. Each row holds the object id followed by as many strings as texts says.
std::optional<std::vector<std::vector<std::string>>> TCodeTableListForm::readList(int texts) {
  std::vector<std::vector<std::string>> rows;
  // A link never opened (the maintenance login's local lists) asks nothing.
  if (connection == nullptr || !connection->socket) return rows;
  WWWconnection& con = *connection;
  putString(con, table.c_str());
  putParameters(con);
  try {
    if (!orders::exchange(con, LISTRECORD)) throw LinkError();
    const std::int32_t count = getValue<std::int32_t>(con);
    // A negative count stands for a refusal and may be followed by a reason. An empty reason or
    // the disconnection text is replaced by the general connection message.
    if (count < 0) {
      // A refusal says the server's own text.
      const std::string why = bytesLeft(con) > 0 ? ::getString(con) : "";
      showMessageBox(why.empty() || why == serverDisconnectedText ? connectionMessage : why, this);
      return std::nullopt;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::vector<std::string> row{std::to_string(getValue<std::int32_t>(con))};
      for (int t = 0; t < texts; ++t) row.push_back(::getString(con));
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
    showMessageBox(connectionMessage, this);
    return std::nullopt;
  }
  return rows;
}

void TCodeTableListForm::loadList() {
  if (connection == nullptr) return;
  const auto read = readList();
  // After a failed read the list on screen stays as it was.
  if (!read) return;
  const std::vector<std::vector<std::string>>& rows = *read;
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Three cells are taken from each row unchecked, so readList must deliver the id and at least
    // two texts here.
    for (int c = 0; c < 3; ++c) grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
  }
  if (grid.RowCount() > 1) {
    grid.setFixedRows(1);
    grid.setRow(1);
  }
}
