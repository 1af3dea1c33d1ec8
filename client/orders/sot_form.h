#pragma once
// The set-meal entry screen ("輸入套餐"): the cashier composes the lines of
// one set meal on a screen of their own, and the order screen that opened
// it (its set-meal panel with SystemOption.packagePop) appends them to its
// order as one set. It is a face of the sales order screen on the same
// order core: the same controls, line grid, entry chain, pads, boards and
// totals, under the set-meal rules (orders::FaceRules::setMeal(): compact
// amounts, its own board sizes, no customer lookup or display, no order
// number, held-order list, seats or printing). Nothing is stored: "儲存 F2"
// closes with OK when there is a line ("未選貨品." otherwise), "取消 Esc"
// with Cancel.
//
// The opener's protocol: copy its branch names and choice into `branch`,
// its connection into `link`, ShowModal; on mrOk read the line rows of
// `grid` (rows 1.., those naming a product in column 0).
#include "client/orders/so_form.h"
#include "ui/actions.h"

class TSOTForm : public TSOForm {
  UI_CLASS(TSOTForm, TSOForm)
  explicit TSOTForm(ui::TComponent* owner);

  void FormShow(ui::TObject* sender);
  // "儲存 F2": mrOk with at least one line, else the warning.
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  // The layout reset: the grid's widths and the two panel heights back.
  void resetActionExecute(ui::TObject* sender);
  void removeLineClick(ui::TObject* sender);
};

namespace orders {
// "套餐" with SystemOption.packagePop on a face (its takeSetMealScreen):
// the set-meal entry screen on the face's branch and link; its confirmed
// lines join the order as its next set (OrderCore::appendSetMeal). True
// when they did.
bool takeSetMealScreen(TSalesScreen& face);
}  // namespace orders
