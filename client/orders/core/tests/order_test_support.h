#pragma once
// What the order core's tests put in place of a screen: prompts that
// record what the cashier was told and answer from a script, a pole display
// that keeps its lines, and views that count their refreshes.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/orders/core/order.h"
#include "link/message/www_connection.h"

namespace orders_test {

struct ScriptedPrompts : orders::OrderPrompts {
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;  // No once the script runs out
  std::vector<std::vector<orders::StockRow>> offeredSources;
  std::int32_t chosenSource = 0;
  std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> transfers;

  void showMessage(const std::string& text) override { messages.push_back(text); }
  bool askYesNo(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>& rows) override {
    offeredSources.push_back(rows);
    return chosenSource;
  }
  void insertQuickTransfer(std::int32_t from, std::int32_t to, const std::string& barcode) override {
    transfers.emplace_back(from, to, barcode);
  }
  // The option-price list: what was offered, the scripted choice (-1 cancels).
  std::vector<std::vector<orders::OptionPrice>> offeredPrices;
  int optionChoice = -1;
  int chooseOptionPrice(const std::vector<orders::OptionPrice>& prices) override {
    offeredPrices.push_back(prices);
    return optionChoice;
  }
  // The product picker: the filters it was opened with, the scripted pick.
  std::vector<std::string> pickerCodes;
  std::optional<orders::PickedProduct> picked;
  std::optional<orders::PickedProduct> pickProduct(const std::string& code, const std::string& name) override {
    pickerCodes.push_back(code.empty() ? name : code);
    return picked;
  }
};

struct PoleRecorder : orders::OrderDevices {
  std::vector<std::tuple<int, std::string, int>> lines;
  void writePoleDisplay(int port, const std::string& text, int mode) override { lines.emplace_back(port, text, mode); }
  int drawerOpens = 0;
  void openCashDrawer() override { ++drawerOpens; }
};

struct CountingViews : orders::OrderViews {
  bool shown = false;
  int discountRefreshes = 0, displayRefreshes = 0, holdAsSave = 0;
  std::vector<orders::Rate> appliedRates;
  bool showing() const override { return shown; }
  void refreshDiscounts() override { ++discountRefreshes; }
  void refreshCustomerDisplay() override { ++displayRefreshes; }
  void showHoldAsSave() override { ++holdAsSave; }
  int totalsShownCalls = 0;
  void totalsShown() override { ++totalsShownCalls; }
  void applyDiscountRate(orders::Rate rate) override { appliedRates.push_back(rate); }
  int clears = 0;
  void clearScreen() override { ++clears; }
};

// A session whose link has no server behind it (every request fails as a
// broken link does).
struct OfflineSession : orders::OrderSession {
  WWWconnection con;
  std::int32_t insertBits = 0;
  std::int32_t warehouse = 0;
  std::vector<std::int32_t> numbers;
  int requests = 0;  // times the link was taken for a request
  WWWconnection& link() override {
    ++requests;
    return con;
  }
  std::int32_t insertPermission() const override { return insertBits; }
  std::int32_t warehouseBranch() const override { return warehouse; }
  void noteOrderNumber(std::int32_t n) override { numbers.push_back(n); }
};

// An order core with recording stand-ins around it.
struct Till {
  explicit Till(orders::OrderSession& session, orders::OrderSettings settings = {})
      : core(session, settings, prompts, pole, views) {}
  ScriptedPrompts prompts;
  PoleRecorder pole;
  CountingViews views;
  orders::OrderCore core;
  orders::Order& order() { return core.order; }
};

inline orders::Money money(const char* text) { return orders::Money::parse(text); }
// The unit prices of the order's lines with a product, as shown (long or
// compact form, two decimals).
inline std::vector<std::string> linePrices(const orders::Order& o, bool compact = false) {
  std::vector<std::string> out;
  for (const orders::OrderLine& l : o.lines)
    if (l.product != 0) out.push_back(orders::formatMoney(l.price, compact, 2));
  return out;
}

// A line of `quantity` at `price` (list price `list`, "" = none).
inline orders::OrderLine line(std::int32_t product, std::int32_t quantity, const char* price, const char* list = "") {
  orders::OrderLine l;
  l.product = product;
  l.quantity = quantity;
  l.price = money(price);
  l.actualPrice = money(price);
  l.listPrice = money(list);
  return l;
}
// A line of a named product with its category mark (what deals count).
inline orders::OrderLine markedLine(std::int32_t product, std::int32_t quantity, const char* price, std::int32_t mark,
                                    const char* name) {
  orders::OrderLine l = line(product, quantity, price);
  l.mark = mark;
  l.name = name;
  return l;
}

}  // namespace orders_test
