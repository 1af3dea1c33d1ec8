#pragma once
// The server's error log on screen: every stored OstixException record,
// newest first, in the list dialog (caption "Exception List"; columns
// "Date", "command", "ERR"). Nothing is shown for an empty log. Runs in its
// own transaction on the calling thread and commits it; the records stay.
#include "ui/forms.h"

class dbDatabase;

void showExceptionLog(ui::TComponent* owner, dbDatabase& db);
