#pragma once
// The set-meal dialog ("套餐單"): one set meal's name, number and category
// with its lines (product, quantity, price inside the set, "樓面隱藏" hidden
// on the floor) in the order they are saved, their totals, and the upkeep
// of the set-meal categories (add, change, delete: each goes to the server
// at once). The set-meal category dialog ("套餐類別資料"): a category's
// name, selling window and weekdays.
//
// The set-meal list creates the dialog for one insert, view or copy and
// sends the set meal with its lines (putRecord).
#include <cstdint>
#include <string>
#include <vector>

#include "client/catalogue/item_grid_form.h"
#include "client/forms/record_form_base.h"

struct Package;
struct PackageCategory;

class TPackageCategoryForm : public TRecordFormBase {
  UI_CLASS(TPackageCategoryForm, TRecordFormBase)
  explicit TPackageCategoryForm(ui::TComponent* owner);

  ui::TLabel nameLabel{this, "nameLabel"}, startTimeLabel{this, "startTimeLabel"},
      endTimeLabel{this, "endTimeLabel"}, idLabel{this, "idLabel"}, weekLabel{this, "weekLabel"};
  ui::TEdit name_{this, "name"};
  ui::TEdit startTime{this, "startTime"};
  ui::TEdit endTime{this, "endTime"};
  ui::TEdit id{this, "id"};
  // "星期日" ... "星期六": bit 0 (Sunday) to bit 6 (Saturday).
  ui::TCheckListBox week{this, "week"};

  // Times are today's with the typed time of day ("HH:MM"); a time that is
  // not of that form is the current time of day.
  void formToRecord(PackageCategory& r);
  void recordToForm(const PackageCategory& r);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
};

class TPackageForm : public TItemGridForm {
  UI_CLASS(TPackageForm, TItemGridForm)
  // `list` null: the session's product list.
  explicit TPackageForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TLabel idLabel{this, "idLabel"}, categoryLabel{this, "categoryLabel"}, totalQuantity{this, "totalQuantity"},
      totalAmount{this, "totalAmount"};
  ui::TEdit id{this, "id"};
  ui::TComboBox category{this, "category"};
  ui::TButton addCat{this, "addCat"}, editCat{this, "editCat"}, deleteCat{this, "deleteCat"};
  ui::TButton upOption{this, "upOption"}, nextOption{this, "nextOption"};
  ui::TButton helpButton{this, "helpButton"};

  // The object ids of the category drop-down's items, in its order.
  std::vector<std::int32_t> categoryOids;
  // The category FormShow selects (0: the first).
  std::int32_t preselectOid = 0;
  // The sums computeTotals found last.
  long quantitySum = 0;
  double amountSum = 0;
  // The drop-down was filled (from the server or by the caller).
  bool categoriesLoaded = false;

  void formToRecord(Package& r);
  // Name, number, category to preselect, version; the employee's name is
  // asked for last (the record's texts are read before).
  void recordToForm(const Package& r);
  // The set meal's lines, one row each in line order.
  void loadItems(std::int32_t packageOid);
  // Column 5 of every line and the two totals; false at a quantity below 1
  // or a number that does not convert.
  bool computeTotals();
  bool recalc() override { return computeTotals(); }
  // Reads the set-meal categories into the drop-down.
  void loadCategories();

  // The set meal (employee: the logged-in one) and its lines.
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }

  void FormShow(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);
  void addCatClick(ui::TObject* sender);
  void editCatClick(ui::TObject* sender);
  void deleteCatClick(ui::TObject* sender);

 protected:
  void productTaken(int row, const TProductListForm& list, int listRow) override;

 private:
  void swapRows(int a, int b);
  // A set-meal category request's status (-2 when the link broke).
  std::int32_t categoryRequest(std::int32_t command, std::int32_t oid, TPackageCategoryForm* body);
};
