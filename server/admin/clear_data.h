#pragma once
// The server window's two wipes, each in the calling thread's transaction
// (the window takes the exclusive lock first and commits). Records are
// removed plainly: no record rule runs.
#include <string>

// Every purchase, sale, transfer, stock and cash movement is deleted; every
// stock level (per branch and in total), month's sale, average cost and
// branch cash becomes 0. Products, customers, employees, suppliers,
// branches, options and settings stay.
void clearOperationalData();

// Every seat is freed: the open tickets are deleted and every sales order
// not yet completed is marked completed.
void clearSeatData();

// The access code the clear-data action asks for, entered as typed: it is
// compared in capitals (ASCII letters; the second byte of a Big5 character
// is left alone) with the setting. An unset code matches nothing.
bool clearDataCodeMatches(const std::string& entered, const std::string& setting);
