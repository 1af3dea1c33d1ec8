#pragma once
// The set-meal list ("套裝列表"): the paged list of set meals filtered by
// set-meal category or by name, printed with a title. The order screens
// keep one that is never shown as their source of set meals: they call
// FormShow, set the category or the name box, search and read the rows
// (object id, name, total quantity, total amount, number, colour). Hidden,
// a name is looked up exactly first and by part of the name only when
// nothing matches.
#include <cstdint>
#include <memory>
#include <vector>

#include "client/forms/list_form_base.h"

class TPackageForm;
class TProductListForm;

class TPackageListForm : public TPagedListForm {
  UI_CLASS(TPackageListForm, TPagedListForm)
  explicit TPackageListForm(ui::TComponent* owner);

  ui::TLabel categoryLabel{this, "categoryLabel"}, nameLabel{this, "nameLabel"};
  // Item 0 "所有", then the set-meal categories; their object ids in
  // categoryOids, in the same order.
  ui::TComboBox category{this, "category"};
  ui::TEdit name{this, "name"};
  ui::TButton copyButton{this, "copyButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  std::vector<std::int32_t> categoryOids;
  // The product list the set-meal dialog picks its products in (null: the
  // session's).
  TProductListForm* productList = nullptr;

  void FormShow(ui::TObject* sender);
  // Enter in the name box: the page at the current offset, then the box
  // is emptied.
  void nameKeyPress(ui::TObject* sender, char& key);
  void printActionExecute(ui::TObject* sender);
  // The set meal through the set-meal dialog: the lines go with it, and the
  // category filter is rebuilt from the dialog's categories afterwards
  // (which the dialog may have added to, changed or deleted).
  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  void deleteActionExecute(ui::TObject* sender) override;
  void copyButtonClick(ui::TObject* sender);
  // Enter: as a double click.
  void gridKeyPress(ui::TObject* sender, char& key);
  // The heading on the fixed colour, selected rows white on the highlight,
  // the colour column as a swatch named "底色", the figures right-aligned.
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // Reads the set-meal categories into the filter ("所有" first).
  void loadCategories();

 protected:
  std::vector<std::string> conditions() const override;
  void pageLoaded() override;
  // The set meal runs its own cycles (above): no plain record form.
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }

 private:
  // The product picker's figures without a branch, its page reloaded; a
  // dialog with the logged-in employee and the filter's category.
  std::unique_ptr<TPackageForm> newDialog();
  // GET "Package" into the dialog with its lines; false when refused.
  bool readPackage(TPackageForm& dialog, std::int32_t oid);
  // INSERT (oid 0) or UPDATE of the dialog's set meal: the status.
  std::int32_t sendPackage(TPackageForm& dialog, std::int32_t oid);
  void rebuildCategories(const TPackageForm& dialog);
  // Shows the dialog until its set meal is inserted (true, with the new
  // object id) or the dialog is cancelled.
  bool insertThroughDialog(TPackageForm& dialog, std::int32_t& oid);
  // A row's name, totals and number as the dialog holds them.
  void showDialogRow(int row, const TPackageForm& dialog);
  // The selected data row; 0 after saying "請先選擇資料.".
  int chosenRow();
  bool exactName_ = true;
};
