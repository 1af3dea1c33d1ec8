/*
 * Creates the local records a terminal lacks and upgrades old settings through cursors on the
 * local tables. runLocalMigrations compares the version found in AboutConfig with each step
 * number, so a database at 2 runs steps 3 and 4 only. It returns at once when there is no
 * AboutConfig, so on a new database storeMissingLocalRecords has to run first.
 */
#include "client/session/local_migrations.h"

#include <functional>
#include <string>

#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"

namespace {

// Runs fn on the first record of T (for update) and stores it; nothing when
// there is none.
template <class T>
void changeFirst(const std::function<void(T&)>& fn) {
  dbCursor<T> c(dbCursorForUpdate);
  if (c.selectAll() == 0) return;
  fn(*c.current());
  c.update();
}

template <class T>
bool hasAny() {
  dbCursor<T> c;
  return c.selectAll() > 0;
}

}  // namespace

void storeMissingLocalRecords() {
  if (!hasAny<ReceiptSetting>()) insert(ReceiptSetting());
  if (!hasAny<AboutConfig>()) insert(AboutConfig());
}

void runLocalMigrations(const ClientSettings& settings) {
  dbCursor<AboutConfig> about(dbCursorForUpdate);
  if (about.selectAll() == 0) return;
  auto step = [&about](int version) {
    about.current()->version = static_cast<std::int16_t>(version);
    about.update();
  };
  // step() overwrites the record's version, while this copy keeps the starting value: a stored 0
  // passes all four tests.
  const int stored = about.current()->version;
  if (stored < 1) {
    step(1);
    changeFirst<ReceiptSetting>([](ReceiptSetting& r) { r.onePrint = false; });
  }
  if (stored < 2) {
    step(2);
    changeFirst<ReceiptSetting>([](ReceiptSetting& r) {
      r.sleepCount = 5;
      r.sleepSecond = 1.0f;
    });
  }
  if (stored < 3) {
    step(3);
    const std::string url = settings.invoiceServiceHost + invoiceTrackListPath;
    // url is declared outside the lambda so that its characters last until changeFirst has stored
    // the record.
    changeFirst<InvoicePort>([&url](InvoicePort& r) { r.url = url.c_str(); });
  }
  if (stored < 4) {
    step(4);
    changeFirst<ReceiptSetting>([](ReceiptSetting& r) { r.useSOL = false; });
    const std::string url = settings.invoiceTestHost + invoiceTrackUpdatePath;
    changeFirst<InvoicePort>([&url](InvoicePort& r) {
      // An address already set is kept; only a null or empty one gets the default.
      if (r.updateURL == nullptr || r.updateURL[0] == '\0') r.updateURL = url.c_str();
    });
  }
}

void storeMissingBusinessTime() {
  if (hasAny<BusinessTime>()) return;
  BusinessTime day;
  day.from = dbDateTime::currentDate();
  day.to = dbDateTime::currentDate();
  day.to.setTimeOfDay("23:59");
  insert(day);
}
