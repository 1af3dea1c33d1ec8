/*
 * Builds the period and number texts for invoices and keeps the settings table at one row, inside
 * the caller's transaction.
 */
#include "client/invoice/invoice_port.h"

#include <cstdio>

#include "engine/datetime.h"

std::string invoicePeriod(int year, int month) {
  // The highest odd month is 11, so the raise stays within the year: November 2024 gives "11312".
  if (month % 2 == 1) ++month;
  char text[24];
  std::snprintf(text, sizeof text, "%d%02d", year - 1911, month);
  return text;
}

std::string invoicePeriod(const dbDateTime& date) { return invoicePeriod(date.year(), date.month()); }

std::string invoiceNumberText(const std::string& track, std::int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return track + digits;
}

InvoicePort* firstInvoicePort(dbCursor<InvoicePort>& cursor) {
  return cursor.selectAll() > 0 ? cursor.current() : nullptr;
}

void storeInvoicePort(const InvoicePort& row) {
  dbCursor<InvoicePort> rows(dbCursorForUpdate);
  rows.removeAll();
  insert(row);
}
