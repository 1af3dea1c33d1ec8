#pragma once
// The delivery address book ("地址列表"): estates, buildings, blocks,
// floors and rooms side by side, five whole-table lists of one name list.
// The grid last pressed is the current level that add, change, delete,
// print and import work on (yellow); buildings follow the estate clicked.
// Opened as a picker (action panel hidden) it composes an address in the
// five boxes: the customer and supplier forms take court, building and
// block as address lines 1 to 3 and floor followed by room as line 4.
// TAddressForm ("輸入大廈表格") edits a building and its estate; the other
// levels are edited in TSurnameForm.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/records/surname_list_form.h"

class TAddressForm : public TSurnameForm {
  UI_CLASS(TAddressForm, TSurnameForm)
  explicit TAddressForm(ui::TComponent* owner);

  ui::TLabel courtLabel{this, "courtLabel"};
  ui::TComboBox court{this, "court"};

  // The estates the list offers, object id and name ("沒指定" first, 0).
  void setEstates(std::vector<std::pair<std::int32_t, std::string>> estates, int selected);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;

 private:
  std::vector<std::pair<std::int32_t, std::string>> estates_;
};

class TAddressListForm : public TNameListForm {
  UI_CLASS(TAddressListForm, TNameListForm)
  explicit TAddressListForm(ui::TComponent* owner);

  ui::TPanel gridPanel{this, "gridPanel"};
  ui::TAdvStringGrid grid0{this, "grid0"}, grid1{this, "grid1"}, grid2{this, "grid2"}, grid3{this, "grid3"},
      grid4{this, "grid4"};
  ui::TLabel courtLabel{this, "courtLabel"}, buildingLabel{this, "buildingLabel"}, blockLabel{this, "blockLabel"},
      floorLabel{this, "floorLabel"}, roomLabel{this, "roomLabel"};
  ui::TEdit court{this, "court"}, building{this, "building"}, block{this, "block"}, floor{this, "floor"},
      room{this, "room"};
  ui::TButton settingButton{this, "settingButton"};

  // The level the actions work on: 0 estates ... 4 rooms.
  int currentLevel() const { return current_; }
  void setCurrentLevel(int level);
  // Reads one level (buildings: of the estate selected in grid0).
  void loadLevel(int level);
  void reload() override;
  void FormShow(ui::TObject* sender);
  void FormResize(ui::TObject* sender);
  // "設定": the action panel shows or hides, the picker user keeps the lists.
  void settingButtonClick(ui::TObject* sender);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  void putParameters(WWWconnection& con) override;
  void putImported(WWWconnection& con, const std::string& code, const std::string& name) override;
  void recordUpdated(int row, TRecordFormBase& form) override;
  void clearBoxes() override;

 private:
  struct Level {
    ui::TAdvStringGrid* grid;
    const char* table;
    ui::TEdit* box;
  };
  Level levels_[5];
  int current_ = 4;
  bool loading_ = false;
  // The estate rows' object ids and names, "沒指定" first.
  std::vector<std::pair<std::int32_t, std::string>> estates() const;
  std::int32_t selectedEstate() const;
};

// The address book as a picker for four address lines: court, building
// and block preset from lines 1 to 3, floor from line 4; on OK lines 1 to
// 3 take court, building and block and line 4 the floor directly followed
// by the room. False when cancelled.
bool pickAddress(ui::TComponent* owner, WWWconnection* connection, ui::TEdit& line1, ui::TEdit& line2,
                 ui::TEdit& line3, ui::TEdit& line4);

// Offers the address book to the settings menu.
void registerAddressForms();
