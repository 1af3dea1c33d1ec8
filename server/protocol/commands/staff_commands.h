#pragma once
// SELECT, INSERT and UPDATE of the staff, customer, clock, cash and
// settings records: the entries that do more than the plain per-table
// instances. Request and reply layouts (after the name and, for SELECT and
// UPDATE, the int32 key or oid):
//
// SELECT
//   Customer         key = customer oid       [-2] | [-1][Customer][int32 n][n card texts]
//   EmployeeWorkOne  key = employee, int32 day stamp d
//                                             [-2] | [-1][text enter HH:MM][text leave HH:MM]
//                    (first clock record of the employee entered in d .. d + 86399)
//   EmpMsgCheck      key = employee oid       [count of unread messages to everyone or to
//                    the employee]; [-2] and the session ends without a login or a row
//                    in the login list (the row's "Time" and "Stamp" are refreshed)
//   BarcodeSetup     key ignored              [-2] | [-1][BarcodeSetup]
//   PriceCode, MenuOption                     [-1][record]; no reply when the table is empty
//   SystemOption                              [-1][SystemOption][int32 size][picture bytes];
//                                             no reply when the table is empty
// INSERT (the record in its wire order first; a refusal is [-2])
//   Customer     + int32 n, n card texts      [object id]
//   Employee                                  [object id] (messageDate := now)
//   EmpMsg                                    [object id] (sender := the session's
//                                             employee, whose messageDate := now)
//   Cash                                      [object id] (employee := the session's; its
//                                             date stays only with the cash update right)
//   Expense                                   [object id] (date 0 := now)
//   Booking                                   [object id][ticket text]
//   SaleIn                                    [object id]
//   CompleteOrder  text order id only         [-2] the mark was taken back (sent again
//                                             within 300 s) | [-1]
// UPDATE
//   Customer   [Customer][int32 n][n texts]   as the instance; balances kept, cards replaced
//   Employee   [Employee]                     as the instance; messageDate kept
//   Branch     [Branch]                       as the instance; cash kept
//   Cash, Expense                             as the instance (updateCashEntry/updateExpense)
//   CashReset  oid = branch                   [new Cash object id] | [-2]
//   EmployeeWork   oid = employee             [-1][text shown by the till]
//   EmployeeWorkU  oid = employee, int32 day, enter and leave stamps
//                                             [-1]; [-2] when no such employee
//   SystemOption   [SystemOption][byte flag][int32 size][bytes]   [-1]; none when empty
//   MenuOption, PriceCode  [record]           [-1]; no reply when the table is empty
//   BarcodeSetup   [record]                   [-1]; [-2] and the session ends when empty
//   FloorSize  oid = floor n (from 1) [row][col]   [-1]; [-2] without floor n
#include <cstdint>
#include <string>

// bookingTicketText, the queue ticket's text, lives beside the record.
#include "schema/queue_ticket.h"

void registerStaffEntries();
void registerCashEntries();
void registerSettingsEntries();
