#pragma once
// dbDateTime (engine) and the window layer's date-time value meet here:
// the engine knows nothing of the window layer.
#include <string>

#include "engine/datetime.h"
#include "ui/date_time.h"

// The date and time of a window-layer value, milliseconds dropped; parts
// that a stamp cannot hold leave the value unset.
dbDateTime fromTDateTime(ui::TDateTime dt);
// The window-layer value of the date's local date and time.
ui::TDateTime toTDateTime(const dbDateTime& date);
// "YYYYMMDD" of the local date (journal and archive file names, web links
// and forms).
std::string formatDateCompact(const dbDateTime& date);
// "YYYY/MM/DD" of the local date (lists and logs).
std::string formatDateSlashed(const dbDateTime& date);
// "HH:MM" of the local time; "00:00" for a date that is not set (a
// negative stamp).
std::string formatTimeHm(const dbDateTime& date);
