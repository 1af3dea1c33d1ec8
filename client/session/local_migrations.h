#pragma once
// The terminal's local records that start-up makes sure of, and the
// one-time upgrade of the local settings. Each runs in the caller's
// transaction on the local database.
#include "client/session/client_settings.h"

// A ReceiptSetting with its defaults and an AboutConfig (step 0) when the
// database has none.
void storeMissingLocalRecords();
// The upgrade steps the stored AboutConfig has not passed yet, in order;
// each stores its step number before its change. A step whose record is
// missing only counts.
void runLocalMigrations(const ClientSettings& settings);
// The business day (today 00:00 to 23:59) when none is stored.
void storeMissingBusinessTime();

// The upgrade's last step.
inline constexpr int localSettingsVersion = 4;
// Where the e-invoice number-range service's track list and its test
// service's track update live on their hosts.
inline constexpr char invoiceTrackListPath[] = "/invoice_serve/public/invoice/invoice_word_tracks_show";
inline constexpr char invoiceTrackUpdatePath[] =
    "/invoice_test/invoice_serve/public/invoice/invoice_word_tracks_group_update";
