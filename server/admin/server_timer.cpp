// The server's daily timer (backupTimer): its ticks run on the window's
// thread, inside exclusive transactions, while the tills wait.
#include <exception>
#include <optional>

#include "engine/cursor.h"
#include "schema/server/service_tables.h"
#include "server/admin/daily_job.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"

using namespace ui;

void TServerForm::aimBackupTimerAt(const dbDateTime& moment, const dbDateTime& now) {
  backupTimer.setInterval(timerIntervalTo(moment, now));
}

void TServerForm::backupTimerTimer(TObject*) {
  if (autoMinimize && WindowState != TWindowState::wsMinimized) DCMinTray1.minimize();
  if (!theDatabase.isOpen()) return;
  try {
    const dbDateTime now = dbDateTime::current();
    theDatabase.beginExclusive();
    runCashResetIfDue();
    if (backupTimer.Interval() == firstTickInterval) {
      aimBackupTimerAt(firstDailyMoment(now), now);
      theDatabase.commit();
      return;
    }

    backupTimer.setInterval(dailyTickInterval);
    bool updateFromMainServer = false;
    {
      dbCursor<ServerSetup> setups;
      if (setups.selectAll() != 0) updateFromMainServer = setups.current()->backupServer && setups.current()->autoUpdate;
    }
    if (updateFromMainServer) {
      theDatabase.commit();
      runBackupServerUpdate();
      return;
    }
    // With the daily order-number reset on, every daily tick falls just
    // after the closing time.
    if (std::optional<dbDateTime> closing = runDailyOptionsWork(now)) aimBackupTimerAt(*closing, now);
    theDatabase.commit();

    runDailyBackup();
    theDatabase.beginExclusive();
    purgeOldStaffMessages(now);
    runDailyStatistics();
    theDatabase.commit();
    bookTraffic();
  } catch (const std::exception& e) {
    // The day's work is taken back whole; the next tick comes as planned.
    if (theDatabase.isOpen()) theDatabase.rollback();
    addLog(e.what());
  }
}
