/*
 * Stores the shop-wide options record and gives the server its ways to read and change it. A new
 * SystemOption takes its time defaults from a per-thread cache of today's bounds, and loading a
 * stored record then replaces them. A terminal's edit goes through updateSystemOption, which lets
 * copyTerminalOptions merge it into the fetched record and then writes that record. The take-away
 * counter lives in the same record, so taking a number is also an update of the options. Each of
 * these functions works on the record that is current after selectAll and reports when there is
 * none.
 */
#include "schema/system_option.h"

#include <ctime>

#include "engine/cursor.h"
#include "engine/database.h"
#include "schema/record.h"

namespace {

// Today's first and last second in local time, worked out again only when
// the day or the zone's offset changes. Every cursor over the options
// builds its record buffer with these defaults (a device's order makes two),
// and each working-out asks the system for its time-zone file anew.
struct Today {
  // tm_yday runs from 0, so -1 matches no day and the first call on a thread always works the
  // bounds out.
  int year = -1, yearDay = -1;
  long offset = 0;
  int dst = 0;
  dbDateTime first, last;
};

const Today& today() {
  // One copy per thread, so no lock is needed. The returned reference stays valid while the thread
  // runs, but a later call after midnight changes what it refers to, so callers copy the values
  // they want to keep.
  thread_local Today t;
  const std::time_t stamp = dbDateTime::current().getStamp();
  std::tm now{};
  if (localtime_r(&stamp, &now) == nullptr) now = std::tm{};
  // The day alone is not enough: when the clocks go forward, tm_gmtoff may go from 3600 to 7200
  // while tm_yday stays the same, and the bounds are then worked out again under the new offset.
  if (now.tm_year != t.year || now.tm_yday != t.yearDay || now.tm_gmtoff != t.offset || now.tm_isdst != t.dst) {
    // tm_mon counts from 0 and gets 1 added, while tm_year is passed on as years since 1900: 31
    // December 2024 arrives as 124, 12, 31.
    t.first = dbDateTime::fromDate(now.tm_year, now.tm_mon + 1, now.tm_mday);
    t.last = dbDateTime::fromDate(now.tm_year, now.tm_mon + 1, now.tm_mday, 23, 59, 59);
    t.year = now.tm_year;
    t.yearDay = now.tm_yday;
    t.offset = now.tm_gmtoff;
    t.dst = now.tm_isdst;
  }
  return t;
}

}  // namespace

SystemOption::SystemOption() {
  // One call serves all three members, so they belong to the same day even when midnight passes
  // during construction. `eoDate` is not set here and keeps the default of dbDateTime.
  const Today& t = today();
  startTime = t.first;
  endTime = t.last;
  resetDate = t.first;
}

namespace {

// Describes the members in the order of the struct. `useCustomerId` is the one data member left
// out, which keeps the terminal's own switch out of the stored record. A new option needs an entry
// here as well as its member, or its value is not stored.
dbFieldDescriptor* systemOptionFields() {
  using S = SystemOption;
  return dbChainFields({
      describeBoolField(DB_FIELD(S, sameBarcode, 0)),
      describeBoolField(DB_FIELD(S, sameProductId, 0)),
      describeBoolField(DB_FIELD(S, barcodeInsert, 0)),
      describeBoolField(DB_FIELD(S, updatePrice, 0)),
      describeBoolField(DB_FIELD(S, allowNegative, 0)),
      describeBoolField(DB_FIELD(S, updatePurchaseCost, 0)),
      describeBoolField(DB_FIELD(S, quickShow, 0)),
      describeBoolField(DB_FIELD(S, needInputEmployee, 0)),
      describeBoolField(DB_FIELD(S, barcodeEqualProductId, 0)),
      describeBoolField(DB_FIELD(S, showProductTouch, 0)),
      describeDateTimeField(DB_FIELD(S, eoDate, 0)),
      describeInt4Field(DB_FIELD(S, eoCount, 0)),
      describeBoolField(DB_FIELD(S, toAppend, 0)),
      describeBoolField(DB_FIELD(S, sellSameLine, 0)),
      describeBoolField(DB_FIELD(S, keepTO, 0)),
      describeBoolField(DB_FIELD(S, ar, 0)),
      describeBoolField(DB_FIELD(S, toShow, 0)),
      describeBoolField(DB_FIELD(S, printButton, 0)),
      describeBoolField(DB_FIELD(S, poPrintCost, 0)),
      describeStringField(DB_FIELD(S, id, 0)),
      describeStringField(DB_FIELD(S, ip, 0)),
      describeStringField(DB_FIELD(S, port, 0)),
      describeBoolField(DB_FIELD(S, inputRemark, 0)),
      describeBoolField(DB_FIELD(S, poDateChange, 0)),
      describeStringField(DB_FIELD(S, tel, 0)),
      describeStringField(DB_FIELD(S, address, 0)),
      describeStringField(DB_FIELD(S, description, 0)),
      describeStringField(DB_FIELD(S, officeHour, 0)),
      describeBoolField(DB_FIELD(S, changeShift, 0)),
      describeBoolField(DB_FIELD(S, importUniqueBarcode, 0)),
      describeBoolField(DB_FIELD(S, loginOne, 0)),
      describeBoolField(DB_FIELD(S, showPhoto, 0)),
      describeBoolField(DB_FIELD(S, soTouch, 0)),
      describeReal4Field(DB_FIELD(S, serviceCharge, 0)),
      describeBoolField(DB_FIELD(S, noPrintZero, 0)),
      describeBoolField(DB_FIELD(S, enterQuantity, 0)),
      describeBoolField(DB_FIELD(S, savePrint, 0)),
      describeInt1Field(DB_FIELD(S, ratio, 0)),
      describeBoolField(DB_FIELD(S, noProductPrint, 0)),
      describeBoolField(DB_FIELD(S, listPackage, 0)),
      describeBoolField(DB_FIELD(S, poMain, 0)),
      describeBoolField(DB_FIELD(S, hasServiceCharge, 0)),
      describeBoolField(DB_FIELD(S, bom, 0)),
      describeBoolField(DB_FIELD(S, firstPackage, 0)),
      describeStringField(DB_FIELD(S, mobile, 0)),
      describeBoolField(DB_FIELD(S, noChangePrint, 0)),
      describeBoolField(DB_FIELD(S, barcode9, 0)),
      describeBoolField(DB_FIELD(S, useAdvanceSetting, 0)),
      describeDateTimeField(DB_FIELD(S, startTime, 0)),
      describeDateTimeField(DB_FIELD(S, endTime, 0)),
      describeBoolField(DB_FIELD(S, enterPerson, 0)),
      describeBoolField(DB_FIELD(S, resetInvoice, 0)),
      describeDateTimeField(DB_FIELD(S, resetDate, 0)),
      describeBoolField(DB_FIELD(S, changeDiscount, 0)),
      describeBoolField(DB_FIELD(S, orginalPriceDiscount, 0)),
      describeBoolField(DB_FIELD(S, drinkMode, 0)),
      describeBoolField(DB_FIELD(S, inputSeatNo, 0)),
      describeBoolField(DB_FIELD(S, employeeWork, 0)),
      describeBoolField(DB_FIELD(S, combinePrint, 0)),
      describeBoolField(DB_FIELD(S, packageInputQ, 0)),
      describeBoolField(DB_FIELD(S, packageCanDiscount, 0)),
      describeBoolField(DB_FIELD(S, zeroNoShow, 0)),
      describeBoolField(DB_FIELD(S, deleteWarning, 0)),
      describeBoolField(DB_FIELD(S, cashReset, 0)),
      describeBoolField(DB_FIELD(S, enterPrice, 0)),
      describeStringField(DB_FIELD(S, name, 0)),
      describeBoolField(DB_FIELD(S, octopus, 0)),
      describeBoolField(DB_FIELD(S, needLoginOpenDrawer, 0)),
      describeBoolField(DB_FIELD(S, holdSeat, 0)),
      describeBoolField(DB_FIELD(S, booking, 0)),
      describeInt4Field(DB_FIELD(S, takeawayCount, 0)),
      describeBoolField(DB_FIELD(S, split, 0)),
      describeBoolField(DB_FIELD(S, clearTO, 0)),
      describeStringField(DB_FIELD(S, password, 0)),
      describeBoolField(DB_FIELD(S, showTax, 0)),
      describeBoolField(DB_FIELD(S, barcode947, 0)),
      describeBoolField(DB_FIELD(S, noShowOption, 0)),
      describeBoolField(DB_FIELD(S, createCustomer, 0)),
      describeBoolField(DB_FIELD(S, reset100, 0)),
      describeBoolField(DB_FIELD(S, updateSOID, 0)),
      describeBoolField(DB_FIELD(S, discountMax0, 0)),
      describeBoolField(DB_FIELD(S, productCommReport, 0)),
      describeInt1Field(DB_FIELD(S, resetDay, 0)),
      describeBoolField(DB_FIELD(S, profitReportEmployee, 0)),
      describeBoolField(DB_FIELD(S, po4Decimal, 0)),
      describeBoolField(DB_FIELD(S, optionFeeAdd, 0)),
      describeBoolField(DB_FIELD(S, poLogin, 0)),
      describeBoolField(DB_FIELD(S, saleIn, 0)),
      describeBoolField(DB_FIELD(S, packagePop, 0)),
      describeBoolField(DB_FIELD(S, packageSort, 0)),
      describeBoolField(DB_FIELD(S, hidePrint, 0)),
      describeBoolField(DB_FIELD(S, roundTotal, 0)),
      describeBoolField(DB_FIELD(S, roundAll, 0)),
      describeBoolField(DB_FIELD(S, printPackage, 0)),
      describeBoolField(DB_FIELD(S, allowSameId, 0)),
      describeBoolField(DB_FIELD(S, hideSave, 0)),
      describeBoolField(DB_FIELD(S, insertTail, 0)),
  });
}

}  // namespace

dbTableDescriptor SystemOption::dbDescriptor("SystemOption", nullptr, sizeof(SystemOption), systemOptionFields);

bool loadSystemOption(SystemOption& options) {
  dbCursor<SystemOption> cursor;
  if (cursor.selectAll() == 0) return false;
  // A plain member-wise copy: the numbers and switches become the caller's own, but the text
  // members copy only their pointers. A caller that needs a text beyond the transaction has to
  // copy its characters.
  options = *cursor.current();
  return true;
}

// Saves the server's three fields, overwrites the whole record and puts them back, so a newly
// added option is taken from the terminal without a change here. A further field that the server
// keeps to itself needs both a save and a restore. With a stored `eoCount` of 7 and a sent 0, the
// result is 7.
void copyTerminalOptions(SystemOption& stored, const SystemOption& sent) {
  const dbDateTime eoDate = stored.eoDate;
  const std::int32_t eoCount = stored.eoCount;
  const dbDateTime resetDate = stored.resetDate;
  // Text members now point at the sender's strings, so `sent` and its texts have to stay alive
  // until the record has been written.
  stored = sent;
  stored.eoDate = eoDate;
  stored.eoCount = eoCount;
  stored.resetDate = resetDate;
}

std::int32_t updateSystemOption(const SystemOption& sent) {
  dbCursor<SystemOption> cursor(dbCursorForUpdate);
  if (cursor.selectAll() == 0) {
    // Ends the transaction here, so on recordNotFound the caller has nothing left to commit.
    cursor.getDatabase()->rollback();
    return recordNotFound;
  }
  // Merges straight into the cursor's current record, which is what the update below writes.
  copyTerminalOptions(*cursor.current(), sent);
  cursor.update();
  return recordDone;
}

bool takeTakeawayNumber(std::int32_t& number) {
  dbCursor<SystemOption> cursor(dbCursorForUpdate);
  if (cursor.selectAll() == 0) return false;
  SystemOption* options = cursor.current();
  // The number is handed out before the counter moves. Both happen in the caller's transaction, so
  // a rollback takes the step back and the same number is given again.
  number = options->takeawayCount;
  // 998 is followed by 999 and 999 by 1. A stored count above 999 also goes back to 1, after being
  // handed out once as it stands.
  options->takeawayCount = options->takeawayCount < 999 ? options->takeawayCount + 1 : 1;
  cursor.update();
  return true;
}
