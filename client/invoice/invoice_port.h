#pragma once
// The till's invoice settings row (InvoicePort, local database) and the two
// texts every invoice path builds from it: the invoice period and the
// printed invoice number.
//
// The table holds at most one row. Readers take the first row of a full
// selection; storing removes every row and inserts the new one, so a table
// that somehow got two rows heals at the next store.
#include <cstdint>
#include <string>

#include "engine/cursor.h"
#include "schema/client/local_tables.h"

class dbDateTime;

// The two-month invoice period a date falls in, named by its even month:
// the Republic of China year (year - 1911) and the month raised by one
// when odd, "%d%02d" (May 2024 -> "11306", January 2025 -> "11402").
std::string invoicePeriod(const dbDateTime& date);
std::string invoicePeriod(int year, int month);

// The track and the number left-padded with "0" to 8 digits ("AB",
// 123 -> "AB00000123"); a longer number stays whole.
std::string invoiceNumberText(const std::string& track, std::int32_t number);

// The first row selected by `cursor` (a full selection); nullptr when the
// table is empty. Its texts are valid while the cursor's transaction lasts.
InvoicePort* firstInvoicePort(dbCursor<InvoicePort>& cursor);

// Makes `row` the table's only row: every row removed, then `row`
// inserted. The caller commits.
void storeInvoicePort(const InvoicePort& row);
