#pragma once
// SELECT's product lookups, the questions the till, the purchasing screens
// and the transfer screens ask about one product. Each runs after the
// dispatcher has read the name and the int32 key and begun the exclusive
// transaction (record_commands.h); the replies:
//
//   BS               key branch (0: none), text barcode
//                    -2, or n matches, the ProductLookup of the first, int32 m,
//                    m x (text option object id, text option name, text price)
//   BP               key branch, text code          -2, or -1 and ProductLookup
//   ProductShift     key product, int32 from branch, int32 to branch
//                                                   -2, or -1 and ProductLookup
//   ProductBarcode   key product                    text barcode ("" unknown)
//   ProductCost      key product                    text average cost, byte noStock
//                                                   ("" and 1 unknown)
//   ProductDiscount  key product, int32 quantity    -1 and float32 price, or -2
//   ProductPrice     key product, int32 branch      text branch price ("" unknown)
//   ProductPurchase  key product                    -2, or -1 and four texts
//   ProductWeight    key product                    float32 weight (int32 0 unknown)
//
// A product is found by its stored `oid` through the hashed index, so an
// object id of another table's record finds nothing. A session whose
// employee may not see costs (Employee.productCost) gets every cost the
// replies carry as 0: purchase cost, average cost, cheapest supplier's cost.
// Typed codes are bound query values; the wildcards of BS's search within a
// list of codes are added around the code with its own %, _ and escape
// character escaped, so a code is only ever matched as written.

// Registers the names above (called by registerCommandNames()).
void registerProductLookups();
