// The main window's use of the backups: the dialog on F3, and the daily
// backup at start-up and from the daily timer, and the exit backup at close.
#include "server/admin/backup_form.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"

using namespace ui;

void TServerForm::databaseActionExecute(TObject*) {
  if (!theDatabase.isOpen()) return;
  TBackupForm dialog(this);
  dialog.ShowModal();
}

void TServerForm::runDailyBackup() {
  if (!theDatabase.isOpen()) return;
  TBackupForm backups(this);
  backups.runDailyBackup();
}

void TServerForm::runExitBackup() {
  if (!theDatabase.isOpen()) return;
  TBackupForm backups(this);
  backups.runExitBackup();
}
