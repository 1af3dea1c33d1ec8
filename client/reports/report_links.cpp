/*
 * Keeps the functions through which other rooms lend their screens, and calls them for the
 * reports. Each offer function stores into a static slot, and the matching open or pick function
 * tests that slot before calling it, so an offer has to come before the first use. Opening a sale
 * differs: without an offered opener it falls back to showSaleReadOnly, which fetches the order
 * and then shows it in a sales order screen.
 */
#include "client/reports/report_links.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "client/orders/core/link_exchange.h"
#include "client/orders/order_screen.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

namespace {

std::array<ReportScreenOpener, static_cast<std::size_t>(ReportScreen::count)>& screenOpeners() {
  // A static inside a function is built at the first call, so an offer made while other globals
  // are still being set up finds the array ready.
  static std::array<ReportScreenOpener, static_cast<std::size_t>(ReportScreen::count)> openers;
  return openers;
}

CustomerPicker& customerPicker() {
  static CustomerPicker picker;
  return picker;
}

SaleOpener& saleOpener() {
  static SaleOpener opener;
  return opener;
}

}  // namespace

void offerReportScreen(ReportScreen screen, ReportScreenOpener opener) {
  // A later offer replaces the earlier one. `count` only sizes the array and must not be passed as
  // a screen.
  screenOpeners()[static_cast<std::size_t>(screen)] = std::move(opener);
}

bool reportScreenOffered(ReportScreen screen) {
  return static_cast<bool>(screenOpeners()[static_cast<std::size_t>(screen)]);
}

bool openReportScreen(ReportScreen screen, const ReportScreenOpening& opening) {
  const ReportScreenOpener& opener = screenOpeners()[static_cast<std::size_t>(screen)];
  if (!opener) return false;
  opener(opening);
  return true;
}

void offerCustomerPicker(CustomerPicker picker) { customerPicker() = std::move(picker); }
bool customerPickerOffered() { return static_cast<bool>(customerPicker()); }

bool pickCustomer(ui::TComponent* owner, WWWconnection* connection, CustomerChoice& chosen) {
  // Without a picker the answer is false and `chosen` stays as the caller left it.
  return customerPicker() && customerPicker()(owner, connection, chosen);
}

int showSaleReadOnly(ui::TComponent* owner, WWWconnection* connection, std::int32_t soOid,
                     const std::string& number, const std::vector<std::string>& branchNames) {
  if (connection == nullptr) return 0;
  // The order is fetched first: a refusal shows nothing.
  SO so;
  bool read = false;
  putString(*connection, "SO");
  putValue<std::int32_t>(*connection, soOid);
  if (orders::exchange(*connection, SELECT)) {
    try {
      if (getValue<std::int32_t>(*connection) != STATUS_REFUSED) {
        readRecord(so, *connection);
        // Set only once the whole record has been read, so a link error halfway leaves `read`
        // false although `so` may be partly filled.
        read = true;
      }
    } catch (const LinkError&) {
    }
  }
  if (!read) {
    showMessageBox("無法檢視.", owner);
    return 0;
  }
  std::unique_ptr<OrderScreen> screen = makeOrderScreen(OrderScreenKind::sales, owner);
  if (!screen) return 0;
  screen->setConnection(connection);
  screen->saveButton().Visible = false;
  ui::TComboBox& branches = screen->branchList();
  branches.Items.clear();
  const std::int32_t branch = static_cast<std::int32_t>(so.branch.getOid());
  // Ids and names are paired by position, and the shorter list ends the search. If the branch is
  // not found, the box stays empty.
  for (std::size_t i = 0; i < branchOids.size() && i < branchNames.size(); ++i) {
    if (branchOids[i] == branch) branches.Items.push_back(branchNames[i]);
  }
  if (!branches.Items.empty()) branches.setItemIndex(0);
  branches.Enabled = false;
  screen->setBranch(branch);
  // The screen says itself when the order cannot be read a second time.
  if (!screen->openStoredOrder(soOid, so.completed)) return 0;
  // Set after the order has been loaded, so the caller's number is the one left standing.
  if (!number.empty()) screen->setOrderNumber(number);
  return screen->form().ShowModal();
}

void offerSaleOpener(SaleOpener opener) { saleOpener() = std::move(opener); }

int openSale(ui::TComponent* owner, WWWconnection* connection, std::int32_t soOid) {
  if (saleOpener()) return saleOpener()(owner, connection, soOid);
  // The main window's branch box holds the names in the order of the
  // session's branch list.
  return showSaleReadOnly(owner, connection, soOid, "", sessionBranchNames());
}
