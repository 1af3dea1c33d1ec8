#pragma once
// The single codes of the products' bar code fields. A field may hold
// several codes separated by blanks; a till's scan that is no whole field
// is looked for among them: a later code (one after a blank) that starts
// with the scan, or the field's first code when it is the scan and more
// codes follow. ProductCode keeps one row per such code, ordered by its
// text, so that look-up reads a short range of an index instead of every
// product under the lock.
//
// The rows are kept by the product table itself (its engine keeper): every
// write of a product's bar code, whatever makes it (the rules, a direct
// update, a removal, a whole table emptied), rewrites that product's rows in
// the same transaction (an update reaches the keeper because `barcode` has
// an index: the engine calls it when an indexed field changed). A file last
// written by a build that kept no rows is brought in line when the server
// starts (refreshProductCodes).
#include <cstdint>
#include <vector>

#include "engine/format.h"
#include "schema/fields.h"

struct ProductCode {
  const char* code = "";     // one code of the field (ordered index)
  std::int32_t product = 0;  // the product's object id (hashed)
  bool first = false;        // the field's first code, kept only when more codes follow

  static dbTableDescriptor dbDescriptor;
};

// Whether a scanned code can be looked for in the kept codes: not empty and
// without a blank (a code with a blank spans codes of a field; the caller
// then reads the fields themselves).
bool productCodeSearchable(const char* code);

// The products (object ids, each once, ascending) whose bar code field
// matches, for a searchable code, what
//   barcode like '% <code>%' or barcode like '<code> %'
// matches with the code taken literally. In the caller's transaction.
std::vector<oid_t> productsListingCode(const char* code);

// The keeper of the product table: brings the rows of one product in line
// with its stored field (record: the Product, null when removed; id 0: every
// product removed).
void keepProductCodes(oid_t product, const void* record);

// Rewrites the rows when they differ from the products' fields (a file
// written by an older build, or carried in from an older layout), in the
// calling thread's transaction (not committed). Answers the number of rows
// written, 0 when they were in line.
int refreshProductCodes();
