/*
 * Lists which fields of each catalogue record cross the client link and in what order. The
 * sequence inside a list is the message layout, so moving, adding or dropping an entry changes the
 * bytes that both ends must agree on. LABEL_TEXT stands for four entries of one label text, in the
 * order H, V, Color, Font, and is undefined again after the label layout. writeCategoryOption
 * takes the list of its record apart, to put an object id where the plain order has four unstored
 * bytes.
 */
#include "link/records/catalogue_orders.h"

#include <cstddef>

#include "link/message/message.h"

// The server keeps oid, hasPhoto and the child arrays to itself. A name count
// of 0 empties uniName.
WIRE_ORDER(Product,
           WIRE(category), WIRE(brand), WIRE(employee), WIRE(poEmployee), WIRE(supplier), WIRE(lowestSupplier),
           WIRE(lastUpdate), WIRE(poDate), WIRE(barcode), WIRE(id), WIRE(name), WIRE(description1),
           WIRE(description2), WIRE(printer), WIRE(rName), WIRE(uniName), WIRE(purchaseCost), WIRE(commission),
           WIRE(averageCost), WIRE(quantity), WIRE(printBarcode), WIRE(noStock), WIRE(canSale), WIRE(purchase),
           WIRE(miniOrder), WIRE(lowestCost), WIRE(weight), WIRE(printBar), WIRE(packagePrice),
           WIRE(productColor), WIRE(version), WIRE(noMobile), WIRE(printReceipt), WIRE(stopped))

WIRE_ORDER(BranchInfo, WIRE(branch), WIRE(bound), WIRE(quantity), WIRE(price), WIRE(monthSale))
WIRE_ORDER(ProductDeduce, WIRE(product), WIRE(quantity))
WIRE_ORDER(ProductDiscount, WIRE(quantity), WIRE(price))
WIRE_ORDER(ProductCategoryOptionPrice, WIRE(option), WIRE(price))

WIRE_ORDER(ProductCategory,
           WIRE(id), WIRE(name), WIRE(init), WIRE(startTime), WIRE(endTime), WIRE(oid), WIRE(count),
           WIRE(needPO), WIRE(noDiscount), WIRE(hidden), WIRE(quickSelect), WIRE(version))

WIRE_ORDER(ProductCoupon, WIRE(price), WIRE(coupon))

// A name count of 0 empties uniName; `spare` holds its place (see the header).
WIRE_ORDER(ProductCategoryOption,
           WIRE(name), WIRE(uniName), WIRE(price), WIRE_ABSENT(spare, WireKind::int4), WIRE(category), WIRE(show))

WIRE_ORDER(ProductBrand, WIRE(id), WIRE(name), WIRE(oid), WIRE(minQty), WIRE(maxQty), WIRE(version))
WIRE_ORDER(Package, WIRE(name), WIRE(employee), WIRE(category), WIRE(id), WIRE(version))
WIRE_ORDER(PackageItem, WIRE(product), WIRE(price), WIRE(quantity), WIRE(hide))
// Neither oid nor version: a set-meal category is found by its object id.
WIRE_ORDER(PackageCategory, WIRE(name), WIRE(startTime), WIRE(endTime), WIRE(id), WIRE(week))

WIRE_ORDER(Discount,
           WIRE(name), WIRE(employee), WIRE(category), WIRE(product), WIRE(stop), WIRE(quantity), WIRE(amount),
           WIRE(version))

WIRE_ORDER(DiscountItem, WIRE(product), WIRE(price), WIRE(quantity))

WIRE_ORDER(PriceCode,
           WIRE(c0), WIRE(c1), WIRE(c2), WIRE(c3), WIRE(c4), WIRE(c5), WIRE(c6), WIRE(c7), WIRE(c8), WIRE(c9),
           WIRE(print), WIRE(ranNum))

// The label layout. A font count of 0 keeps the stored font; the printer,
// the type and the picture stay on the server.
#define LABEL_TEXT(n) WIRE(n##H), WIRE(n##V), WIRE(n##Color), WIRE_FLAGS(n##Font, wireKeepWhenEmpty)
WIRE_ORDER(BarcodeSetup,
           WIRE(barcode), WIRE(string1), WIRE(string2), WIRE(string3), WIRE(string4), WIRE(string5),
           WIRE(string6), WIRE(string7), WIRE(string8), WIRE(id), WIRE(price), WIRE(cost), WIRE(barcodeColor),
           WIRE_FLAGS(barcodeFont, wireKeepWhenEmpty), WIRE(height), WIRE(code), WIRE(display),
           WIRE(horizontal), WIRE(vertical), LABEL_TEXT(string1), LABEL_TEXT(string2), LABEL_TEXT(string3),
           LABEL_TEXT(string4), LABEL_TEXT(string5), LABEL_TEXT(string6), LABEL_TEXT(string7),
           LABEL_TEXT(string8), LABEL_TEXT(id), LABEL_TEXT(price), LABEL_TEXT(cost), WIRE(pageSize),
           WIRE(pageHeight), WIRE(pageWidth), WIRE(pageNo), WIRE(top), WIRE(left), WIRE(right), WIRE(bottom),
           WIRE(cellHeight), WIRE(cellWidth), WIRE(col), WIRE(row), WIRE(printBarcode), WIRE(printString),
           WIRE(printPrice), WIRE(space3), WIRE(barcodeAlign), WIRE(printBarcodeValue), WIRE(len), WIRE(version))
#undef LABEL_TEXT

void writeCategoryOption(const ProductCategoryOption& option, std::int32_t objectId, WWWconnection& con) {
  // The order split around its unstored field.
  static constexpr std::uint16_t spareAt = 3;
  // The entries are name 0, uniName 1, price 2, spare 3, category 4 and show 5, so spareAt has to
  // change with any entry added or removed before spare.
  const WireOrder& order = wireOrder<ProductCategoryOption>();
  // Covers entries 0 to 2. Both head and tail point into the shared field list and copy no
  // entries.
  const WireOrder head{order.table, order.fields, spareAt, 0};
  // Starts at entry 4 and counts 6 - 3 - 1 = 2 entries, category and show.
  const WireOrder tail{order.table, order.fields + spareAt + 1, static_cast<std::uint16_t>(order.count - spareAt - 1),
                       0};
  // These three calls must stay in this order: together they send the layout of the whole list,
  // with objectId in the place of spare. Both slices are written from the same option, so only the
  // list is split, not the record.
  writeWireRecord(con, &option, head);
  // objectId has to stay a 32-bit value, the width of spare; any other width would shift category
  // and show for the reader.
  putValue(con, objectId);
  writeWireRecord(con, &option, tail);
}
