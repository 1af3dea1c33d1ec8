#pragma once
// The text cells of list and report replies: each puts one text and its NUL.
// Numbers and dates are written the same way in every reply: amounts with
// formatAmount and the shop's decimals setting, dates as yyyy/MM/dd, times
// of day as HH:MM.
#include <cstdint>
#include <string_view>

#include "engine/datetime.h"

class WWWconnection;

void putText(WWWconnection& con, std::string_view text);
// "oid text" and "number text": the decimal text.
void putOidText(WWWconnection& con, std::int64_t oid);
void putNumberText(WWWconnection& con, std::int64_t n);
// formatAmount with the decimals setting: the fixed amount (always the
// shop's decimals) and the compact amount (whole numbers without decimals).
void putFullAmount(WWWconnection& con, double x);
void putCompactAmount(WWWconnection& con, double x);
// formatDecimals with n decimals (-1: the decimals setting).
void putDecimalsText(WWWconnection& con, double x, int decimals);
// "是" / "否".
void putFlagText(WWWconnection& con, bool on);
// The short date text (yyyy/MM/dd) and the time text (HH:MM, "00:00" for an
// empty date).
void putShortDate(WWWconnection& con, const dbDateTime& date);
void putTimeText(WWWconnection& con, const dbDateTime& date);
