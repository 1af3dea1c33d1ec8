#pragma once
// The documents behind a line of the stock reports: a goods-in note (the
// goods-in list's openPO, read-only) and a stock adjustment (the stock
// adjustment list's openStock: the stock room offers its opener; until
// then a double click on an adjustment opens nothing). A sale opens
// through openSale (report_links.h).
#include <cstdint>
#include <functional>

class WWWconnection;

namespace ui {
class TComponent;
}

// Shows one stored goods-in note read-only.
void openGoodsInNote(ui::TComponent* owner, WWWconnection* connection, std::int32_t oid);

using StockAdjustmentOpener = std::function<void(ui::TComponent* owner, WWWconnection* connection, std::int32_t oid)>;
// The stock room offers its opener (an empty one takes it back).
void offerStockAdjustmentOpener(StockAdjustmentOpener opener);
// False when no room offers an opener.
bool openStockAdjustment(ui::TComponent* owner, WWWconnection* connection, std::int32_t oid);
