/*
 * Opens the document behind a stock report line: a goods-in note through a list form built for
 * that one call, an adjustment through a replaceable callback.
 */
#include "client/reports/document_openers.h"

#include "client/session/session.h"
#include "client/stock/po_list_form.h"

namespace {

// The local static is built on first use, so an offer made during static initialisation already
// finds it.
StockAdjustmentOpener& adjustmentOpener() {
  static StockAdjustmentOpener opener;
  return opener;
}

}  // namespace

void openGoodsInNote(ui::TComponent* owner, WWWconnection* connection, std::int32_t oid) {
  if (connection == nullptr) return;
  TPOListForm list(owner);
  list.connection = connection;
  list.productList = productListForm;
  list.openPO(oid);
}

void offerStockAdjustmentOpener(StockAdjustmentOpener opener) { adjustmentOpener() = std::move(opener); }

bool openStockAdjustment(ui::TComponent* owner, WWWconnection* connection, std::int32_t oid) {
  if (!adjustmentOpener()) return false;
  adjustmentOpener()(owner, connection, oid);
  return true;
}
