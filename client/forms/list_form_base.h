#pragma once
// The list form every back-office table is kept through. TListFormBase
// holds what both layouts share: the action panel (its visibility is the
// mode: shown = list, hidden = picker, where insert, update and delete do
// nothing), the grid with the object id in the hidden column 0, the insert,
// update and delete cycles over a record form, the keys, the help page and
// the column widths a terminal keeps (ColWidth, by screen type).
// TPagedListForm reads one page at a time with a filter; TCodeTableListForm
// reads the whole table into three columns. A list of a table is a face:
// its table name, columns, messages, filter and record form.
#include <cstdint>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

// The texts a list shows (the two layouts differ; a face may change one).
struct ListMessages {
  std::string insertRefused;
  std::string versionChanged;
  // Questions and refusals are built from the row's cell: prefix + cell +
  // suffix.
  std::string deletePrefix, deleteSuffix;
  std::string refusedPrefix, refusedSuffix;
};

// Quoted for the filter grammar: quotes doubled.
std::string quotedText(const std::string& text);
// Where a "like" condition lets the text stand in the field.
enum class LikeMatch { anywhere, atEnd };
// A "like" condition matching the text anywhere in the field (or at its
// end); %, _ and the escape character itself are escaped with '!', and
// " escape '!'" follows only when one was.
std::string likeCondition(const std::string& field, const std::string& text, LikeMatch where = LikeMatch::anywhere);

// The column widths a terminal keeps for a grid of a screen type (local
// ColWidth rows): applied to the columns the grid has (others skipped), and
// replaced by the grid's current widths, one row a column.
void restoreGridWidths(ui::TStringGrid& grid, std::int8_t type);
void replaceGridWidths(const ui::TStringGrid& grid, std::int8_t type);

// Prints a grid through the print preview: landscape when the columns are
// wider than 701 together, up to three title lines, the grid laid out at
// (50, top) with the columns after `lastLeftColumn` right-aligned.
void printGridPreview(ui::TComponent* owner, ui::TStringGrid& grid, const std::string& title1,
                      const std::string& title2, const std::string& title3, int lastLeftColumn, int top);

// Keeps in `row` the grid row a mouse press lands on (-1 before any), so
// that clicks and double clicks on the caption row can be told from those
// on the current data row.
void trackPressedRow(ui::TStringGrid& grid, int& row);

class TListFormBase : public ui::TForm {
  UI_CLASS(TListFormBase, ui::TForm)
  explicit TListFormBase(ui::TComponent* owner);
  ~TListFormBase() override;

  ui::TPanel filterPanel{this, "filterPanel"};
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton insertButton{this, "insertButton"};
  ui::TButton updateButton{this, "updateButton"};
  ui::TButton deleteButton{this, "deleteButton"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TAdvStringGrid grid{this, "grid"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction insertAction{this, "insertAction", &ActionList1};
  ui::TAction updateAction{this, "updateAction", &ActionList1};
  ui::TAction deleteAction{this, "deleteAction", &ActionList1};
  ui::TAction closeAction{this, "closeAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // The client's connection (set by the creator, never owned).
  WWWconnection* connection = nullptr;

  bool pickerMode() const { return !actionPanel.Visible; }
  // The data rows chosen: the marked ones (by the program or by a
  // ctrl-click on the grid), else the selection's top row (empty when that
  // is the header).
  std::vector<int> selectedRows() const;
  // Marks or unmarks a data row.
  void markRow(int row, bool on);
  void clearMarks() {
    marked_.clear();
    grid.ClearRowSelect();
  }
  // Rows below the header.
  int dataRowCount() const { return grid.RowCount() > 1 ? grid.RowCount() - 1 : 0; }

  // Reloads what the list shows.
  virtual void reload() = 0;

  // The cycles over the face's record form; a face whose records carry
  // more than one form's boxes (lines, a filter to rebuild) runs its own.
  virtual void insertActionExecute(ui::TObject* sender);
  virtual void updateActionExecute(ui::TObject* sender);
  virtual void deleteActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);

  // Prints the grid under the title this list last printed with: the
  // server's stored title ("PrintTitle" + the form's name) offered in
  // "請輸入標題:"; OK prints it as the first title line and stores it
  // again (no reply is read), cancel prints without titles.
  // Prints the grid under a title asked for (offered as stored), the cells
  // of `colourColumns` as the colour they hold.
  void printWithStoredTitle(int lastLeftColumn, std::vector<int> colourColumns = {});

  // Column widths: restores the stored ones of the screen type; stores the
  // grid's (list mode only); puts the designed ones back after asking.
  void restoreColumnWidths();
  void saveColumnWidths();
  void resetColumnWidths();

 protected:
  // ---- the face ----
  // The table (or list) name every request names.
  std::string table;
  // Which screen the widths are kept under (0: not kept).
  std::int8_t widthType = 0;
  // Kept by seed and update (a row per column written once with the
  // designed widths, then updated at close) instead of replaced.
  bool seedWidths = false;
  // The narrower widths of some columns (column, width) on an 800 x 600
  // screen; stored widths still apply after them.
  void narrowColumns(std::initializer_list<std::pair<int, int>> widths);
  std::string helpPage;
  ListMessages messages;
  // The grid's designed columns.
  void columns(std::initializer_list<ui::kit::GridColumn> designed);
  // A new record form (empty boxes); `forInsert` tells the face. Null: the
  // list edits nothing (yet).
  virtual std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) = 0;
  // The insert cycle over a record form the face prepared (a copy).
  void insertThrough(std::unique_ptr<TRecordFormBase> form);
  // The record form showing the stored record (SELECT); null when it
  // cannot be fetched.
  std::unique_ptr<TRecordFormBase> fetchedForm(std::int32_t oid);
  // The change cycle over a fetched form: shown until stored (then
  // recordUpdated), cancelled, or refused as changed by another user.
  void updateThrough(TRecordFormBase& form, std::int32_t oid, int row);
  // After a stored insert (the reply's status read, kept in
  // `insertedReply`): the list shows what is stored.
  virtual void recordInserted() { reload(); }
  // The INSERT reply of the record stored last (most tables: its object id),
  // and its form while recordInserted runs.
  std::int32_t insertedReply = 0;
  TRecordFormBase* insertedForm = nullptr;
  // After a stored change: the row shows the form's code and name in
  // columns 1 and 2 (paged lists reload).
  virtual void recordUpdated(int row, TRecordFormBase& form);
  // The message when the record to change cannot be fetched (empty: none).
  std::string fetchRefused = "不能更改.";
  // Said when a change or delete finds no data row chosen (a change says
  // `noUpdateSelection` when set).
  std::string noSelection = "沒有選擇資料.";
  std::string noUpdateSelection;
  // A refused row of several deleted at once: prefix + cell + "'".
  std::string multiRefusedPrefix = "無法刪除編號 '";
  // A refused change shows the record form again with what was typed.
  bool retryRefusedUpdate = true;
  // Said when the server refuses a change (not for a version conflict).
  std::string updateRefused = "不能更改.";
  // A click on the caption of a column from `first` to `last` sorts the
  // rows by the number each cell reads as (thousands separators too), the
  // texts kept; the same column again turns the order round.
  void sortColumnsByValue(int first, int last);
  // The grid the actions work on: `grid`, or the current one of a list of
  // several grids.
  ui::TAdvStringGrid* actionGrid = &grid;
  // Which column a row's question and refusal name (-1: none).
  int deleteCell = 1;
  int refusedCell = 1;
  // Several rows may be deleted at once (paged lists), asked as
  // "刪除 <n> 個<noun>嗎?".
  bool multiDelete = false;
  std::string multiDeleteNoun = "資料";
  // The list's own parameters, sent after the table name and before
  // anything else the request carries (a paged list's filter).
  virtual void putParameters(WWWconnection&) {}
  // What a delete sends after the object id (nothing by default).
  virtual void putRemoveArguments(WWWconnection&) {}

  // The status of a sent request (-2 when the link broke).
  std::int32_t exchange(std::int32_t command);
  // What a list says when its answer did not come whole.
  std::string connectionMessage = "無法連線, 請從新連線.";

 private:
  void deleteRows(const std::vector<int>& rows);
  std::set<int> marked_;
  std::vector<int> designedWidths_;
  int pressedRow_ = -1;
  int valueSortCol_ = -1;
  bool valueSortDown_ = false;
};

class TPagedListForm : public TListFormBase {
  UI_CLASS(TPagedListForm, TListFormBase)
  explicit TPagedListForm(ui::TComponent* owner);

  ui::TLabel totalRecord{this, "totalRecord"};
  ui::TLabel displayRecord{this, "displayRecord"};
  ui::TButton previousButton{this, "previousButton"};
  ui::TButton nextButton{this, "nextButton"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TAction prevAction{this, "prevAction", &ActionList1};
  ui::TAction nextAction{this, "nextAction", &ActionList1};

  std::int32_t pageOffset = 0;
  std::int32_t largestPage = 0;

  void loadPage();
  void reload() override { loadPage(); }
  void prevActionExecute(ui::TObject* sender);
  void nextActionExecute(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  // Enter in a search box: a search from the first page.
  void searchKeyPress(ui::TObject* sender, char& key);

  // ---- the spreadsheet exchange (faces that have it wire their buttons) ----
  // The sheet: written and read through writeGridXls / readGridXls.
  ui::TAdvStringGrid eGrid{this, "eGrid"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TSaveDialog SaveDialog2{this, "SaveDialog2"};
  // Every page of the list (from the first) into a sheet: list mode only.
  void exportButtonClick(ui::TObject* sender);
  // A sheet's rows inserted one by one up to the first empty key cell or
  // the first refused row: list mode only.
  void ImportButtonClick(ui::TObject* sender);

 protected:
  // The sheet's captions (column 1 on) and one list row's cells for it:
  // by default the grid's visible columns as shown.
  virtual std::vector<std::string> exportCaptions() const;
  virtual std::vector<std::string> exportRow(int row);
  // Columns of the sheet up to this one are written as text.
  int exportLastTextColumn = -1;
  // Builds the record of one sheet row after the table name (the sheet's
  // cells, column 0 first); false: the face imports nothing.
  virtual bool putImported(WWWconnection&, const std::vector<std::string>&) { return false; }
  // The sheet column that ends the import when empty.
  int importKeyColumn = 1;
  // Before a sheet row's record is sent (`count` rows read so far, this one
  // included); false ends the import there (the face said why).
  virtual bool prepareImportRow(const std::vector<std::string>&, int) { return true; }
  // The filter text: the face's conditions joined by " and ", then its
  // order clause.
  virtual std::vector<std::string> conditions() const { return {}; }
  virtual std::string orderClause() const { return {}; }
  // After a page was read into the grid (not after a failed request); the
  // link's read position is past the list's end (for what follows it).
  virtual void pageLoaded() {}
  // One cell of a page row after the object id (a text by default).
  virtual std::string readCell(WWWconnection& con, int col);
  // What a reply carries between the count and the rows (nothing by
  // default; a LinkError there ends the page's reading).
  virtual void readBeforeRows(WWWconnection&) {}
  // The server puts its own condition first: every condition of the
  // filter then begins with "and".
  bool filterAfterServerCondition = false;

 public:
  // The filter text: the face's conditions joined by " and ", then its
  // order clause (a face with a rule of its own replaces it).
  virtual std::string filterText() const;

 protected:
  // The count the last page's reply began with (read before the rows).
  std::int32_t pageTotal = 0;
};

class TCodeTableListForm : public TListFormBase {
  UI_CLASS(TCodeTableListForm, TListFormBase)
  explicit TCodeTableListForm(ui::TComponent* owner, const char* codeTitle = "編號");

  void loadList();
  void reload() override { loadList(); }

 protected:
  // The table's records as the server lists them (after the face's
  // parameters): the object id, then `texts` texts (code, name). None, with
  // the lost-link message said, when the answer did not come whole: the
  // caller leaves its grid as it was.
  std::optional<std::vector<std::vector<std::string>>> readList(int texts = 2);
};
