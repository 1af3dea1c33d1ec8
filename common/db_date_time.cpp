/*
 * Carries dates between the window layer and the engine by way of their calendar parts, and prints
 * them as fixed-width text.
 */
#include "common/db_date_time.h"

#include <cstdio>

dbDateTime fromTDateTime(ui::TDateTime dt) {
  int year, month, day, hour, minute, second, msec;
  ui::DecodeDate(dt, year, month, day);
  ui::DecodeTime(dt, hour, minute, second, msec);
  return dbDateTime::fromDate(year, month, day, hour, minute, second);
}

ui::TDateTime toTDateTime(const dbDateTime& date) {
  return ui::EncodeDate(date.year(), date.month(), date.day()) +
         ui::EncodeTime(date.hour(), date.minute(), date.second(), 0);
}

std::string formatTimeHm(const dbDateTime& date) {
  // An unset date is answered before its hour and minute are read.
  if (date.stamp < 0) return "00:00";
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", date.hour(), date.minute());
  return text;
}

std::string formatDateCompact(const dbDateTime& date) {
  char text[24];
  // Zero padding keeps eight digits, so sorting the texts sorts the dates.
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.year(), date.month(), date.day());
  return text;
}
