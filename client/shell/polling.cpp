// The main window's polling timer. Its first tick opens the customer
// display; every later one (30 s apart) asks for new staff messages, which
// is also how a lost link shows, refreshes the pending held orders and the
// seats, repairs a lost link and offers the way back when offline working
// finds the main server again.
#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"

using namespace ui;

namespace {

constexpr int pollInterval = 30000;
// The right that shows the settings button.
constexpr int settingsRight = 18;

}  // namespace

void TMainForm::restartSession() {
  TCloseAction action = TCloseAction::caNone;
  FormClose(this, action);
  if (localDatabase().isOpen()) {
    localDatabase().commit();
    setPrintPreviewSetupStore({});
    localDatabase().close();
  }
  offlineMode = false;
  settingButton.Visible = hasRight(currentEmployee->permission, settingsRight);
  connection.reset();
  // The customer display belongs to the terminal: the next session's first
  // tick opens it again.
  firstTickDone = false;
  Timer1.setEnabled(true);
  FormShow(this);
}

void TMainForm::Timer1Timer(TObject*) {
  Timer1.setEnabled(false);
  Timer1.setInterval(pollInterval);
  const bool haveDatabase = localDatabase().isOpen();
  dbCursor<ReceiptSetting> receipt;
  const bool haveReceipt = haveDatabase && receipt.selectAll() > 0;

  if (customerDisplay == nullptr && !firstTickDone) {
    firstTickDone = true;
    if (haveReceipt && receipt.current()->useDualMon) {
      const ReceiptSetting& r = *receipt.current();
      customerDisplay = new TReceiptFRForm(this);
      customerDisplay->setTemplate("monitor1.fr3");
      customerDisplay->Show();
      customerDisplay->grid.setRowCount(1);
      if (r.completeOrder) {
        customerDisplay->connection = &connection;
        if (!miniButton.Visible) {
          miniButton.Visible = true;
          layoutButtons();
          miniButtonClick(&miniButton);
        }
      }
      customerDisplay->startDisplayTimer(0);
      customerDisplay->Width = r.width;
      customerDisplay->Height = r.height;
      customerDisplay->Top = r.top;
      customerDisplay->Left = r.left;
      customerDisplay->WindowState = TWindowState::wsMaximized;
    }
    Timer1.setEnabled(true);
    return;
  }

  Timer1.setEnabled(true);
  putString(connection, "EmpMsgCheck");
  putValue<std::int32_t>(connection, currentEmployeeOid);
  // A poll whose reply does not come is a lost link as much as one that
  // cannot be sent.
  const bool polled = connection.socket != nullptr && orders::exchange(connection, SELECT);
  if (!polled) {
    connection.sendLength = 0;
    dropSocket();
    Timer1.setEnabled(false);
    if (haveReceipt && receipt.current()->completeOrder) {
      // An unattended display terminal reconnects without asking.
      reconnectButtonClick(nullptr);
      if (!connection.socket) Timer1.setEnabled(true);
      return;
    }
    if (askYesNo(getString("ReConnect", "斷線了, 要從新連線嗎?"), this)) {
      reconnectButtonClick(this);
      return;
    }
    dbCursor<EmployeeLogin> saved;
    if (haveDatabase && saved.selectAll() > 0 && saved.current()->useBackupServer && !saved.current()->usingBackup) {
      // Declined: work on against this terminal's backup server.
      restartSession();
      return;
    }
    // Otherwise the tick goes on without a link; nothing reaches the server.
  } else {
    std::int32_t n = 0;
    try {
      n = getValue<std::int32_t>(connection);
    } catch (const LinkError&) {
      n = 0;
    }
    if (n > 0 && newMessageNotice) {
      newMessageNotice = false;
      Color = clSkyBlue;
      showMessageBox(getString("NewMessage", "你有新信息: ") + std::to_string(n), this);
    }
  }
  takePendingOrders();
  if (Visible) refreshSeats();
  if (mainServerReachable.exchange(false) &&
      askYesNo(getString("ConnectBackupServer", "可以連接到正式伺服器了, 是否重新執行?"), this)) {
    // Back to the main server: the dialog opens with the backup box
    // unticked.
    restartSession();
  }
}
