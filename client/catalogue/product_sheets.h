#pragma once
// The product list's workbook exchange: "匯入" creates products from a
// sheet (creating missing categories and set-meal types on the way),
// "匯入更改" changes products found by barcode, "匯入選項售價" adds option
// prices, and "匯出" writes every listed product in the layout "匯入" reads
// back. The product import and the export go through a hidden product
// record form, so that a sheet row becomes a record by the same rules as a
// product typed by hand.
//
// Sheet layout of "匯入" and "匯出" (row 1 the captions, products from row
// 2; columns from A): category, set-meal type, number, barcode, name,
// kitchen name (wide text), surcharge, sales price, purchase cost,
// commission, "Y" without stock, sticker printer, kitchen printer, then one
// stock column per branch (captioned with the branch names) and the receipt
// name.
#include <memory>
#include <string>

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

void runProductSheetAction(TProductListForm& list, ProductSheetAction action);

// Offers the four operations to the product list's buttons.
void registerProductSheets();
