#pragma once
// The night-market order screen ("銷售單"): the compact sales order screen
// of a till whose ReceiptSetting.useSOS is set, opened by the seat map in
// place of the sales order screen. It is a face of the sales order screen
// on the same order core (orders::FaceRules::nightMarket()): the same
// construction, showing, payment and category lists, boards, entry chain,
// held orders, hold, save and checkout, under the night market's rules —
// 15 line columns without a set column, fixed Chinese texts, compact line
// figures beside totals with decimals, a service fee on every line, its own
// way of joining a scan to a line, a removal that asks each time and keeps
// the grid's rows, the layout stored under ColWidth type 13 (Panel3 under
// -3) without a question.
#include "client/orders/so_form.h"
#include "ui/actions.h"

class TSOSForm : public TSOForm {
  UI_CLASS(TSOSForm, TSOForm)
  explicit TSOSForm(ui::TComponent* owner);

  // "刪除 (&D)" of the line grid's menu and "刪除" of the boards' bar.
  ui::TPopupMenu gridMenu{this, "gridMenu"};
  ui::TMenuItem removeLine{this, "removeLine", &gridMenu.Items};
  ui::TButton XiButton5{this, "XiButton5"};

  void removeLineClick(ui::TObject* sender);
  // The layout reset: the grid's widths and the two panel heights back.
  void resetActionExecute(ui::TObject* sender);
};
