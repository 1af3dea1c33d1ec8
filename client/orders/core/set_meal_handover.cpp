// Whole set meals joining an order: the set-meal entry screen's confirmed
// lines handed over as the order's next set, and the limit every new set
// keeps (the set number travels as one signed byte).
#include <utility>
#include <vector>

#include "client/orders/core/order.h"

namespace orders {

bool OrderCore::nextSetNumberFree() {
  // The 128th set would be stored as a negative number, which reads as "no
  // set meal": it is refused instead.
  if (order.lastPackageNo < maxSetNumber) return true;
  prompts_.showMessage(tr("TooManyPackages", "此單套餐已滿, 不能再加入套餐."));
  return false;
}

bool OrderCore::appendSetMeal(std::vector<OrderLine> lines) {
  if (!nextSetNumberFree()) return false;
  ++order.lastPackageNo;
  // After the last line with a product: a free line left above the set
  // would end the order there when it is checked.
  auto& to = order.lines;
  while (!to.empty() && to.back().product == 0) to.pop_back();
  for (OrderLine& l : lines) {
    if (l.product == 0) continue;
    l.package = settings_.face.setMealColumn ? order.lastPackageNo : 0;
    to.push_back(std::move(l));
    to.back().item = static_cast<std::int32_t>(to.size());
  }
  computeTotals();
  return true;
}

}  // namespace orders
