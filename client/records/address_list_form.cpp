/*
 * Edits and picks delivery addresses held as five name lists, from estate down to room. One level
 * is current at a time, and the base list's actions work through the grid and table that
 * setCurrentLevel() puts in place. Loading a level makes it current first, and the building level
 * also sends the estate selected in the first grid, so estates have to be loaded before buildings.
 * Selecting a row copies its name into that level's box, and pickAddress() carries those boxes to
 * and from the caller's four address lines.
 */
#include "client/records/address_list_form.h"

#include <cstdlib>
#include <functional>

#include "client/forms/back_office_forms.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;

// ---- the building form ----

TAddressForm::TAddressForm(TComponent* owner) : TSurnameForm(owner) {
  Name = "AddressForm";
  Caption = "輸入大廈表格";
  table = "AddressBuilding";
  setClientSize(460, 240);
  field(courtLabel, "屋苑:", court, 104, 260);
  court.Style = TComboBoxStyle::csDropDownList;
  afterCode = &court;
}

// Call this before getRecord(), which looks up the building's estate in this list. The box entries
// and estates_ share the same indexes, and a selection out of range, such as -1, falls back to the
// first entry.
void TAddressForm::setEstates(std::vector<std::pair<std::int32_t, std::string>> estates, int selected) {
  estates_ = std::move(estates);
  court.Items.clear();
  for (const auto& e : estates_) court.Items.push_back(e.second);
  court.setItemIndex(selected >= 0 && selected < static_cast<int>(estates_.size()) ? selected : 0);
}

void TAddressForm::putRecord(WWWconnection& con) {
  NameRecord r = formToRecord();
  const int i = court.ItemIndex();
  // "沒指定" (object id 0) sends no estate.
  if (i >= 0 && i < static_cast<int>(estates_.size())) r.court = estates_[static_cast<std::size_t>(i)].first;
  writeNameRecord(con, table, r);
}

void TAddressForm::getRecord(WWWconnection& con) {
  const NameRecord r = readNameRecord(con, table);
  recordToForm(r);
  // An estate id that is not in the list shows as the first entry.
  int selected = 0;
  for (std::size_t i = 0; i < estates_.size(); ++i) {
    if (estates_[i].first == r.court) selected = static_cast<int>(i);
  }
  court.setItemIndex(estates_.empty() ? -1 : selected);
}

// ---- the address book ----

TAddressListForm::TAddressListForm(TComponent* owner)
    : TNameListForm(owner),
      levels_{{&grid0, "AddressCourt", &court},
              {&grid1, "AddressBuilding", &building},
              {&grid2, "AddressBlock", &block},
              {&grid3, "AddressFloor", &floor},
              {&grid4, "AddressRoom", &room}} {
  Name = "AddressListForm";
  Caption = "地址列表";
  // The five lists take the place of the one grid.
  grid.Visible = false;
  kit::dock(gridPanel, TAlign::alClient);
  kit::dock(grid0, gridPanel, TAlign::alLeft, 260);
  kit::dock(grid4, gridPanel, TAlign::alRight, 80);
  kit::dock(grid3, gridPanel, TAlign::alRight, 80);
  kit::dock(grid2, gridPanel, TAlign::alRight, 80);
  kit::dock(grid1, gridPanel, TAlign::alClient);
  const char* captions[] = {"屋苑", "大廈", "座", "樓", "室"};
  const int widths[] = {230, 200, 50, 50, 50};
  const char* labels[] = {"屋苑:", "大廈:", "座:", "樓:", "室:"};
  TLabel* labelOf[] = {&courtLabel, &buildingLabel, &blockLabel, &floorLabel, &roomLabel};
  const int boxWidths[] = {160, 200, 60, 60, 60};
  filterPanel.Visible = true;
  // Each label takes 44 pixels and each box is followed by a gap of 8: the first label stands at
  // 8, its box at 52 with width 160, and the next label at 220.
  int x = 8;
  for (int i = 0; i < 5; ++i) {
    Level& l = levels_[i];
    l.grid->Options = (l.grid->Options & ~goColSizing) | goRowSelect | goRangeSelect;
    // The id column is kept one pixel wide: practically hidden, yet still there for the code that
    // reads object ids back from the cells.
    kit::setColumns(*l.grid, {{"ID", 1}, {captions[i], widths[i]}});
    l.grid->setRowCount(1);
    l.grid->Color = clWhite;
    kit::label(*labelOf[i], filterPanel, labels[i], x, 12);
    x += 44;
    kit::place(*l.box, filterPanel, x, 8, boxWidths[i], 28);
    x += boxWidths[i] + 8;
    l.box->CharCase = TEditCharCase::ecUpperCase;
    TAdvStringGrid& g = *l.grid;
    // A press makes the grid the current level.
    g.OnMouseDown = [this, i](TObject*, TMouseButton, TShiftState, int, int) { setCurrentLevel(i); };
    // A row selected puts its name into the level's box.
    g.OnSelectCell = [this, i](TObject*, int, int row, bool&) {
      // Selections made while a list loads are ignored, so the names pickAddress() put into the
      // boxes survive the loading. Row 0 is the heading.
      if (!loading_ && row >= 1) levels_[i].box->setText(levels_[i].grid->cell(1, row));
    };
    g.OnDrawCell = [this, &g](TObject*, int col, int row, TRect rect, TGridDrawState) { drawCell(g, col, row, rect); };
    g.OnDblClick = [this, &g](TObject*) { changeOnDoubleClick(g); };
  }
  // An estate clicked lists its buildings ("沒指定": all of them).
  grid0.OnClickCell = [this](TObject*, int row, int) {
    if (row < 1 || loading_) return;
    // loadLevel() makes the buildings current in order to read them, so the level in use before
    // the click is put back afterwards.
    const int keep = current_;
    loadLevel(1);
    setCurrentLevel(keep);
  };
  kit::place(clearButton, namePanel, 8, 6, 80, 34);
  kit::place(settingButton, namePanel, 94, 6, 80, 34).Caption = "設定";
  kit::place(doneButton, namePanel, 180, 6, 80, 34);
  settingButton.OnClick = std::bind_front(&TAddressListForm::settingButtonClick, this);
  OnShow = std::bind_front(&TAddressListForm::FormShow, this);
  OnResize = std::bind_front(&TAddressListForm::FormResize, this);
  setCurrentLevel(4);
}

// The grid, the table and the yellow colour must change together, or an action would take its row
// from one level and write to another's table. The level is not checked and must be 0 to 4.
void TAddressListForm::setCurrentLevel(int level) {
  current_ = level;
  actionGrid = levels_[level].grid;
  table = levels_[level].table;
  for (int i = 0; i < 5; ++i) levels_[i].grid->Color = i == level ? clYellow : clWhite;
}

// Returns 0 both for the "沒指定" row and when no row below the heading is selected.
std::int32_t TAddressListForm::selectedEstate() const {
  const int row = grid0.Selection().Top;
  return row >= 1 ? std::atoi(grid0.cell(0, row).c_str()) : 0;
}

std::vector<std::pair<std::int32_t, std::string>> TAddressListForm::estates() const {
  std::vector<std::pair<std::int32_t, std::string>> out;
  for (int r = 1; r < grid0.RowCount(); ++r) out.emplace_back(std::atoi(grid0.cell(0, r).c_str()), grid0.cell(1, r));
  return out;
}

void TAddressListForm::putParameters(WWWconnection& con) {
  if (current_ == 1) putValue<std::int32_t>(con, selectedEstate());
}

// The level is made current before readList(), which is given no level of its own. If the read
// fails, the grid keeps its old rows but the level stays current.
void TAddressListForm::loadLevel(int level) {
  setCurrentLevel(level);
  TAdvStringGrid& g = *levels_[level].grid;
  const auto read = readList();
  if (!read) return;
  const auto& rows = *read;
  loading_ = true;
  // Estates have one extra row below the heading: three estates make five rows, three buildings
  // make four.
  const int first = level == 0 ? 2 : 1;
  // A grid must have more rows than fixed rows, so the heading is released before the count
  // changes and fixed again only if a row follows it.
  g.setFixedRows(0);
  g.setRowCount(first + static_cast<int>(rows.size()));
  g.Cells[0][0] = "ID";
  if (level == 0) {
    // No estate: the row that lists every building.
    g.Cells[0][1] = "0";
    g.Cells[1][1] = "沒指定";
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    g.Cells[0][first + static_cast<int>(r)] = rows[r][0];
    g.Cells[1][first + static_cast<int>(r)] = rows[r][2];
  }
  if (g.RowCount() > 1) {
    g.setFixedRows(1);
    g.setRow(1);
  }
  loading_ = false;
}

void TAddressListForm::reload() { loadLevel(current_); }

// Levels load in ascending order because the buildings depend on the estate row selected by the
// first load. The loop leaves the rooms as the current level.
void TAddressListForm::FormShow(TObject*) {
  namePanel.Visible = pickerMode();
  realign();
  // The buildings of the estate row selected after loading ("沒指定": all).
  for (int level = 0; level < 5; ++level) loadLevel(level);
  FormResize(this);
}

void TAddressListForm::FormResize(TObject*) { grid1.ColWidths[1] = grid1.Width - 30; }

void TAddressListForm::settingButtonClick(TObject*) { actionPanel.Visible = !actionPanel.Visible; }

void TAddressListForm::clearBoxes() {
  for (Level& l : levels_) l.box->setText("");
}

std::unique_ptr<TRecordFormBase> TAddressListForm::makeRecordForm(bool) {
  if (current_ == 1) {
    auto form = std::make_unique<TAddressForm>(this);
    // estates() starts at grid row 1, so grid row 3 is entry 2. With the heading selected this
    // gives -1, which setEstates() turns into the first entry.
    form->setEstates(estates(), grid0.Selection().Top - 1);
    return form;
  }
  auto form = std::make_unique<TSurnameForm>(this);
  form->table = table;
  return form;
}

void TAddressListForm::putImported(WWWconnection& con, const std::string& code, const std::string& name) {
  // Imported buildings are filed under the estate selected at that moment; the other levels send
  // 0.
  writeNameRecord(con, table, {name, code, 0, current_ == 1 ? selectedEstate() : 0});
}

void TAddressListForm::recordUpdated(int row, TRecordFormBase& form) { actionGrid->Cells[1][row] = form.name(); }

void registerAddressForms() {
  registerBackOfficeForm(BackOfficeForm::addresses, [](BackOfficeOpening& o) {
    TAddressListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    return static_cast<int>(list.ShowModal());
  });
}

bool pickAddress(TComponent* owner, WWWconnection* connection, TEdit& line1, TEdit& line2, TEdit& line3,
                 TEdit& line4) {
  TAddressListForm book(owner);
  book.connection = connection;
  book.actionPanel.Visible = false;
  book.court.setText(line1.Text());
  book.building.setText(line2.Text());
  book.block.setText(line3.Text());
  book.floor.setText(line4.Text());
  // Any result other than OK returns before the lines are written, so the caller's text stays as
  // it was.
  if (book.ShowModal() != mrOk) return false;
  line1.setText(book.court.Text());
  line2.setText(book.building.Text());
  line3.setText(book.block.Text());
  line4.setText(book.floor.Text() + book.room.Text());
  return true;
}
