#pragma once
// The INSERT entries that store orders and bills of materials:
//
//   "SO"             a checkout: the order numbered from its branch, its lines
//                    with their stock, ingredients and cost, the branch cash,
//                    the points earned and the customer
//   "TO"             a held order with its take-away number
//   "ProductDeduce"  a bill-of-materials line under a product
//
// Requests (after the name; records in their wire orders):
//   SO    SO record; int32 n; n line blocks; a text (the customer's new
//         remark) only when the order names a customer
//   TO    TO record; int32 n; n line blocks (TItem); the remark as for SO
//   ProductDeduce  int32 parent product; ProductDeduce record
// A line block is the line record followed by its option ids (int32 each,
// ended by the first value of 0 or below).
//
// Replies:
//   SO    [object id][transDate stamp][branch prefix + order number]
//         refused by the order rule: [-4]["銷售編號己存在."]; no sales
//         category: [-4]["找不到銷售類別."]; a product short of stock (the
//         line's or an ingredient's): [-2][name + " 沒有足夠庫存"][barcode]
//         [object id]; a line whose product is gone: [-2]["找不到貨品"][""]
//         [the sent object id]; a bill of materials that contains itself:
//         [-2][name + " 的材料表包含自己"][barcode][object id]
//   TO    [transDate stamp][barcode]; [-4]["找不到分店或付款方式."];
//         [-2]["找不到貨品"]
//   ProductDeduce  [object id of the line]; [-2] when the parent or the
//         component is missing or the line would make a product its own
//         component at any depth
// Every refusal after a change has rolled the transaction back first.
#include <cstdint>

#include "engine/format.h"

class SalePoints;
struct SaleSettings;
enum class SaleAnswer : std::uint8_t;
class WWWconnection;
struct SItem;
struct SO;
struct TItem;

void insertSalesOrder(WWWconnection& con);
void insertHeldOrder(WWWconnection& con);
void insertProductDeduce(WWWconnection& con);

// Registers the three names with INSERT (command_names.cpp).
void registerSalesOrderInserts();

// ---- pieces the other order commands share (UPDATE "SO", "SOItem") -------------------
// The line count of an order request; a negative count or more lines than
// the rest of the request can hold ends the request as a broken one.
std::int32_t readOrderLineCount(WWWconnection& con);
// One line block read over `line` (which holds its defaults): the record,
// then its option ids, which replace the line's options.
void readOrderLine(WWWconnection& con, SItem& line);
void readOrderLine(WWWconnection& con, TItem& line);

// How a refused sale line names its product: INSERT adds the object id.
enum class SaleRefusal : std::uint8_t { withObjectId, withoutObjectId };

// The refusal of a sale line, the transaction rolled back: [-2], the
// product's name with " 沒有足夠庫存" (a shortage) or " 的材料表包含自己" (a
// bill of materials containing itself), "貨品錯誤, 不能儲存." (a count that
// would leave int4), or "找不到貨品" when the product is gone; its barcode;
// with `withObjectId`, the object id.
void refuseSaleLine(WWWconnection& con, SaleAnswer answer, oid_t product, SaleRefusal form);

// One sold line of `order`: its stock and ingredients taken at the order's
// branch (takeLineStock with the sale's settings, read once for it), its cost
// priced, the line stored and appended to order.items, its amount added to
// its product's category in `points`. A line whose product is gone, a
// shortage, a bill of materials that contains itself or a count out of
// range refuses: the
// transaction is rolled back, the refusal is in the reply, false.
bool storeSaleLine(WWWconnection& con, SO& order, SItem& line, const SaleSettings& settings, SalePoints& points,
                   SaleRefusal form);
