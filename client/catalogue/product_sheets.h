#pragma once
// The product list's workbook exchange: "匯入" creates products from a
// sheet (creating missing categories and set-meal types on the way),
// "匯入更改" changes products found by barcode, "匯入選項售價" adds option
// prices, and "匯出" writes every listed product in the layout "匯入" reads
// back. The product import and the export go through a hidden product
// record form, so that a sheet row becomes a record by the same rules as a
// product typed by hand.
//
// "匯入" checks every row before it stores anything, and a row the server
// still refuses takes back what the import stored: a sheet is taken whole
// or not at all. Its messages name the sheet's own row (the captions are
// row 1).
//
// Sheet layout of "匯入" and "匯出" (row 1 the captions, products from row
// 2; columns from A): category, set-meal type, number, barcode, name,
// kitchen name (wide text), surcharge, sales price, purchase cost,
// commission, "Y" without stock, sticker printer, kitchen printer, then one
// stock column per branch (captioned with the branch names) and the receipt
// name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TProductListForm;
class TProductForm;
enum class ProductSheetAction;

// The hidden product record form a sheet's products are made through: the
// list's categories and set-meal types (without "所有") in the list's
// order, so a box's index picks the same entry of the list's object ids.
std::unique_ptr<TProductForm> sheetProductForm(TProductListForm& list);
// Chooses the category (`category`) or set-meal type of that name in the
// form; a name the shop lacks is stored first and then kept in the list's
// and the form's boxes; a blank set-meal type is none. False after saying
// why it could not be stored ("第<row>行不能加入類別<name>, 匯入到這行停止了.").
bool chooseOrCreateCode(TProductListForm& list, TProductForm& form, bool category, const std::string& name, int row);

// What one import stored on the server, so that an import that stops
// part-way can take it all back and leave the shop as it found it: the
// products it made, then the categories and set-meal types it added (the
// list's boxes and object ids drop them again).
class SheetImportUndo {
 public:
  explicit SheetImportUndo(TProductListForm& list);
  void productStored(std::int32_t oid) { products_.push_back(oid); }
  // Removes what was stored, newest first; false when the server kept
  // something (each refusal is left as it is and the rest still go).
  bool undo();

 private:
  TProductListForm& list_;
  std::size_t categories_, brands_;
  std::vector<std::int32_t> products_;
};

void runProductSheetAction(TProductListForm& list, ProductSheetAction action);

// Offers the four operations to the product list's buttons.
void registerProductSheets();
