#pragma once
// The product catalogue as the ordering devices search it, kept in memory.
//
// A device searches on every keystroke of a customer, and a search must
// look at every product: read from the database that is a walk over
// records spread across the whole file (tens of milliseconds for 50,000
// products, most of it waiting on memory). So the fields a search looks
// at are copied into one compact list, rebuilt when it is older than
// `catalogueCaching().maxAge` (walked in slices, so the tills write
// meanwhile; the requests during a rebuild use the list before it). A
// search finds object ids; what a device is shown (names, stock, prices)
// is read from the records as they are now.
//
//   std::shared_ptr<const ProductCatalogue> c = productCatalogue();
//   c->forEachNamed(word, [&](std::size_t i) { ... c->entries[i] ... });
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reference.h"

struct CatalogueEntry {
  oid_t oid = 0;
  oid_t category = 0;  // 0: none
  oid_t brand = 0;
  std::uint32_t nameAt = 0, nameLength = 0;  // in ProductCatalogue::names
  std::uint32_t stored = 0;                  // place in the table's stored order
  bool canSale = false;
  bool noMobile = false;
  bool noStock = false;
  bool categoryShown = false;  // the category exists and is not hidden
};

class ProductCatalogue {
 public:
  std::vector<CatalogueEntry> entries;  // in order of the product's `id` (bytes)

  std::string_view name(const CatalogueEntry& e) const { return {names_.data() + e.nameAt, e.nameLength}; }
  // Calls fn(index) once for each entry whose name holds the bytes of
  // `part`, in the order of the entries.
  void forEachNamed(std::string_view part, const std::function<void(std::size_t)>& fn) const;
  // The indexes of the entries whose barcode is `barcode`, in order.
  std::vector<std::size_t> withBarcode(std::string_view barcode) const;
  // Calls fn(index) for every entry in order of the barcodes (bytes), then
  // of the entries.
  void forEachByBarcode(const std::function<void(std::size_t)>& fn) const;

  // Building: add in any order, then finish().
  void add(CatalogueEntry e, std::string_view id, std::string_view name, std::string_view barcode);
  void finish();

 private:
  struct Pending {
    CatalogueEntry entry;
    std::string id, name, barcode;
  };
  std::vector<Pending> pending_;
  std::string names_;  // the names in entry order, each followed by a NUL
  std::vector<std::uint32_t> nameStarts_;  // per entry, where its name starts
  std::vector<std::pair<std::string, std::uint32_t>> barcodes_;  // sorted
};

// Process-wide; tests set maxAge to 0 (every request reads the records).
struct CatalogueCaching {
  // A product renamed, stopped or moved is searched as such at most this
  // much later; a rebuild costs one sliced walk over the products.
  std::chrono::milliseconds maxAge{2000};
};
CatalogueCaching& catalogueCaching();

// The catalogue no older than maxAge, built in the calling request's
// transaction when it is due (the caller reads under the shared lock; the
// build ends and takes holds of its own).
std::shared_ptr<const ProductCatalogue> productCatalogue();
