#pragma once
// The database work of the server's daily timer: when its next moment is,
// the order-number reset, the automatic cash reset, the purge of old staff
// messages and the daily statistics. Each runs in the calling thread's
// transaction (the timer takes the exclusive lock first) and commits
// nothing; the window's timer (TServerForm::backupTimerTimer) puts them
// together with the daily backup and the traffic count.
//
// Moments are local-time stamps; "today at a time" is today's date at
// 00:00 with the time of day set as setTimeOfDay sets it ("23:59" is
// 23:59:59, "23:50" is 23:50:00).
#include <cstdint>
#include <optional>

#include "engine/datetime.h"

// Today (the date of `now`) at "HH:MM".
dbDateTime todayAt(const char* hoursMinutes, dbDateTime now);
// Today at the hour and minute of a stored time (an unset one reads 00:00);
// tomorrow at that time once now has reached it.
dbDateTime nextAtTimeOf(const dbDateTime& time, dbDateTime now);
// The timer interval in milliseconds that fires one second after the moment.
unsigned timerIntervalTo(dbDateTime moment, dbDateTime now);

// The first tick's aim: tomorrow at 00:00:00; with the daily order-number
// reset on, the next closing time (SystemOption.endTime) instead; on a
// backup server the next update time (ServerSetup.updateDate) over both.
dbDateTime firstDailyMoment(dbDateTime now);

// Every branch's next sales-order number moves to the next block of 10,000
// and restarts at 100 (reset100) or 1: 12,345,678 becomes 12,350,100 or
// 12,350,001.
std::int32_t resetOrderNumber(std::int32_t soId, bool reset100);
void resetOrderNumbersOfEveryBranch(bool reset100);

// The daily tick's options work: with the daily order-number reset on,
// resetDate := the next closing time, every branch reset, and that moment
// answered (the timer aims at it); takeawayCount := 500; with clearTO every
// held order and line deleted. Nothing without a SystemOption record.
std::optional<dbDateTime> runDailyOptionsWork(dbDateTime now);

// At start-up: an order-number reset that fell due while the server was not
// running (resetDate set and passed) is made, and resetDate moves to the
// next closing time.
void resetOrderNumbersIfDue();

// The automatic cash reset, checked at every tick: with SystemOption.cashReset
// on and ServerSetup.cashResetDate passed, every branch holding cash gets a
// Cash entry "現金歸零" of minus its cash by the first employee (none: no
// entries). With resetDay 0 (or below) this happens at the first check of
// each day; with a day N it happens once a month, at the first check after
// day N at 23:50 (the month's last day when it is shorter). Every check
// moves cashResetDate to today at 23:50.
void runCashResetIfDue();

// Staff messages older than remainDay days (ServerSetup; 0 keeps them).
void purgeOldStaffMessages(dbDateTime now);

// The daily statistics: each product's lowest purchase price of the last 90
// days and its supplier (goods received, not cancelled; the first of equal
// prices), each stock line's units sold in its branch in the last 30 days,
// traffic records older than 30 days and tickets without an order removed.
// Only records whose values change are written.
void runDailyStatistics();
