#pragma once
// The order core's view of the client's session: one object over the
// shell's session (the main window's connection, the logged-in employee,
// the logged-in branch, the terminal's local database), never a second
// session of its own.
#include "client/orders/core/order.h"

// The client's one OrderSession. Its link is the main window's connection.
orders::OrderSession& shellOrderSession();
