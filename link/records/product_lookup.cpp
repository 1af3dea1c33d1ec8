/*
 * Gives the product summary its field order and reads one such record through the general record
 * reader.
 */
#include "link/records/product_lookup.h"

#include <cstddef>

WIRE_ORDER(ProductLookup, WIRE(id), WIRE(name), WIRE(quantity), WIRE(purchase), WIRE(price), WIRE(oid),
           WIRE(category), WIRE(miniOrder), WIRE(averageCost), WIRE(printBar))

void readProductLookupRecord(ProductLookup& record, WWWconnection& con) { readRecord(record, con); }
