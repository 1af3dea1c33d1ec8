#pragma once
// The alternate sales order screen: the second layout of the till's order
// entry, chosen by a terminal's ReceiptSetting.useSOL. It is a face of the
// order core (client/orders/core) like the sales order screen TSOForm: its
// boxes and its line grid read and write the core's Order, and totals,
// records, saving and loading are the core's. What this face adds is its
// window (pages "主頁" to "數字", the option grid beside the lines, the
// panel buttons), its sizing table, its cell colours and the few places
// where it behaves otherwise (OrderSettings and the seat rule of its
// sales category, noted where they are set).
//
// Openers: the seat map (through the OrderScreen seam, order_screens.cpp)
// and the sales order list: construct, fill `link`, the branch list and
// `branchId`, the employee, and for a stored order openStoredOrder; then
// ShowModal, and read the modal result (sol_result), order().orderOid and
// order().completed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/sales_screen.h"

class TPackageListForm;
class WWWconnection;

// The modal results the screen ends with (every sales screen's).
namespace sol_result = orders::screen_result;

// The button grids' layout of a screen width (the alternate screen's table):
// false where the designed layout stays.
struct SolBoardLayout {
  int columns = 0, buttonWidth = 0, rowHeight = 0, fontSize = 0, optionColumns = 0;
};
bool solBoardLayoutFor(int screenWidth, bool drinkMode, SolBoardLayout& layout);

class TSOLForm : public TSalesScreen {
  UI_CLASS(TSOLForm, TSalesScreen)
  explicit TSOLForm(ui::TComponent* owner);
  ~TSOLForm() override;

  // ---- this face's own controls ----
  ui::TPanel panelBar{this, "panelBar"};
  // The panel buttons: the pressed one is drawn lowered.
  ui::TPanel optionPanel{this, "optionPanel"}, packagePanel{this, "packagePanel"}, productPanel{this, "productPanel"};
  // "實際" on the main page.
  ui::TButton XiButton6{this, "XiButton6"};
  ui::TLabel feeRateLabel{this, "feeRateLabel"};  // "手續費率:"
  // 數字: "C", "0", "Enter", "1".."9", "W95", "W", "T", "D"
  std::vector<std::unique_ptr<ui::TButton>> padKeys;

  std::string octopusMessage;

  // ---- this face's own handlers ----
  void FormShow(ui::TObject* sender) override;
  // The panel buttons: the pressed one lowered, the others raised.
  void productPanelClick(ui::TObject* sender) override;
  void packagePanelClick(ui::TObject* sender) override;
  bool takeSetMealScreen() override;
  void optionPanelClick(ui::TObject* sender) override;
  // "八達通": the card reader's button has no action on this screen.
  void octopusButtonClick(ui::TObject* sender);

  // The boxes into the core and back: this face's header also carries the
  // invoice number, the fee rate and the points.
  void takeHeader() override;
  void showHeaderBoxes() override;
  // The figures, the total title and the weight line.
  void showFigures() override;
  // An empty order on the screen (the cancel key's "清除以上銷售資料?").
  void clearOrder() override;

 public:
  // A stored order's buttons and pages (settled, seat held, split allowed).
  void showLoadedOrder() override;
  void showReopenedOrder() override;

 private:
  void layoutBoards();
};
