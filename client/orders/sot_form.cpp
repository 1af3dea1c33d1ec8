#include "client/orders/sot_form.h"

#include <functional>

#include "client/session/session.h"
#include "common/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

TSOTForm::TSOTForm(TComponent* owner) : TSOForm(owner, orders::FaceRules::setMeal(), "SOTForm", "輸入套餐") {
  // What the set-meal screen has no use for: it stores no order, so it has
  // no seats, no number, no held orders, no voiding and no printing.
  for (TControl* c : std::initializer_list<TControl*>{
           &printButton, &saleReportButton, &toButton, &deleteButton, &breakButton, &changeButton, &mergeButton,
           &splitButton, &octopusButton, &holdSeatButton, &completeOrderButton, &savePrintButton, &voidButton,
           &Label6, &personCount, &Label32, &seatNo, &Label29, &id, &preOrder, &totalTitle})
    c->Visible = false;
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TSOTForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TSOTForm::cancelActionExecute, this));
  kit::bindAction(savePrintAction, "埋單 F3", "F3", {});
  kit::bindAction(printAction, "列印 F10", "F10", {});
  kit::bindAction(resetAction, "", "Ctrl+R", std::bind_front(&TSOTForm::resetActionExecute, this));
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
  // "刪除 (&D)" of the line grid's menu removes the current line (a set's
  // first line: the whole set) without the sales screen's conditions.
  removeLine.OnClick = std::bind_front(&TSOTForm::removeLineClick, this);
  // The option grid stays beside the totals: a tap on their panel leaves it.
  Panel7.OnClick = nullptr;
  OnShow = [this](TObject* s) {
    FormShow(s);
    keepBoardLayout();
  };
}

void TSOTForm::FormShow(TObject* sender) {
  // The opener copies its branch names and choice: the lookups are for the
  // chosen branch of the client's branch list.
  branchIds = branchOids;
  const int b = branch.ItemIndex();
  branchId = b >= 0 && b < static_cast<int>(branchIds.size()) ? branchIds[b] : 0;
  order().branch = branchId;
  TSOForm::FormShow(sender);
}

void TSOTForm::saveActionExecute(TObject*) {
  for (const orders::OrderLine& l : order().lines) {
    if (l.product == 0) continue;
    ModalResult = mrOk;
    return;
  }
  showMessageBox(getString("NoItem", "未選貨品."), this);
}

void TSOTForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TSOTForm::removeLineClick(TObject*) { removeCurrentLine(); }

void TSOTForm::resetActionExecute(TObject*) {
  TSOForm::resetActionExecute(this);
}

bool orders::takeSetMealScreen(TSalesScreen& f) {
  std::vector<orders::OrderLine> lines;
  {
    TSOTForm screen(&f);
    screen.branch.Items = f.branch.Items;
    screen.branch.setItemIndex(f.branch.ItemIndex());
    screen.link = f.link;
    if (screen.ShowModal() != ui::mrOk) return false;
    lines = screen.order().lines;
  }
  f.takeHeader();
  const bool taken = f.core().appendSetMeal(std::move(lines));
  f.showLines();
  f.showFigures();
  return taken;
}
