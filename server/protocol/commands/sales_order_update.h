#pragma once
// UPDATE entries of stored sales orders:
//   "SO"         [SO record][int32 n][n lines][customer's remark when the order has a customer]
//                -> [-1][int32 transDate stamp] | [-2][text] (short stock: [text][barcode](+[int32 oid]))
//   "SOItem"     [int32 n][n lines]      -> [-1] | [-2][text]...
//   "AccGL"      (the oid alone)         -> [-1] | [-2]
//   "SOuid"      [text uid][text visa]   -> [-1] | [-2]
//   "SOInvoice"  [text letters][text decimal number] -> [-1] | [-2]["找不到銷售單"]
// A line is an SItem record followed by its option ids, ended by one of 0
// or below. The request's oid is the order's object id.

// Registers the five names with the UPDATE dispatcher (command_names.cpp).
void registerSalesOrderUpdates();
