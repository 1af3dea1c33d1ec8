#include "server/web/product_catalogue.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "server/admin/server_state.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"

CatalogueCaching& catalogueCaching() {
  static CatalogueCaching caching;
  return caching;
}

void ProductCatalogue::add(CatalogueEntry e, std::string_view id, std::string_view name, std::string_view barcode) {
  pending_.push_back(Pending{e, std::string(id), std::string(name), std::string(barcode)});
}

void ProductCatalogue::finish() {
  // By product id as the engine orders texts (bytes), then object id.
  std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
    const int c = a.id.compare(b.id);
    return c != 0 ? c < 0 : a.entry.oid < b.entry.oid;
  });
  entries.reserve(pending_.size());
  for (Pending& p : pending_) {
    p.entry.nameAt = static_cast<std::uint32_t>(names_.size());
    p.entry.nameLength = static_cast<std::uint32_t>(p.name.size());
    nameStarts_.push_back(p.entry.nameAt);
    names_ += p.name;
    names_ += '\0';  // no typed word holds a NUL: a match never spans two names
    barcodes_.emplace_back(std::move(p.barcode), static_cast<std::uint32_t>(entries.size()));
    entries.push_back(p.entry);
  }
  std::sort(barcodes_.begin(), barcodes_.end());
  pending_.clear();
  pending_.shrink_to_fit();
}

void ProductCatalogue::forEachNamed(std::string_view part, const std::function<void(std::size_t)>& fn) const {
  // The C library's search: a Big5 word's first byte is the first byte of
  // countless other characters, which a search by first byte stumbles on.
  const char* const begin = names_.data();
  const char* const end = begin + names_.size();
  auto next = [&](const char* from) -> const char* {
    if (part.empty()) return from < end ? from : nullptr;
    return static_cast<const char*>(::memmem(from, static_cast<std::size_t>(end - from), part.data(), part.size()));
  };
  for (const char* hit = next(begin); hit != nullptr;) {
    const std::size_t at = static_cast<std::size_t>(hit - begin);
    // The entry whose name holds the match: the last one starting at or
    // before it (looked up in the starts alone, which stay in the cache).
    const auto it = std::upper_bound(nameStarts_.begin(), nameStarts_.end(), static_cast<std::uint32_t>(at));
    const std::size_t index = static_cast<std::size_t>(it - nameStarts_.begin()) - 1;
    fn(index);
    hit = next(begin + entries[index].nameAt + entries[index].nameLength + 1);
  }
}

std::vector<std::size_t> ProductCatalogue::withBarcode(std::string_view barcode) const {
  std::vector<std::size_t> found;
  auto it = std::lower_bound(barcodes_.begin(), barcodes_.end(), barcode,
                             [](const std::pair<std::string, std::uint32_t>& b, std::string_view key) {
                               return std::string_view(b.first) < key;
                             });
  for (; it != barcodes_.end() && it->first == barcode; ++it) found.push_back(it->second);
  return found;
}

void ProductCatalogue::forEachByBarcode(const std::function<void(std::size_t)>& fn) const {
  for (const auto& [barcode, index] : barcodes_) fn(index);
}

namespace {

std::shared_ptr<const ProductCatalogue> build() {
  auto catalogue = std::make_shared<ProductCatalogue>();
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  std::unordered_set<oid_t> shown;
  {
    ostixCursor<ProductCategory> categories;
    for (bool on = categories.selectAll() > 0 && categories.first(); on; on = categories.next()) {
      if (!categories.current()->hidden) shown.insert(categories.currentId());
    }
  }
  const std::vector<oid_t> ids = read.fixAll<Product>();
  dbCursor<Product> products;
  std::uint32_t stored = 0;
  for (oid_t id : ids) {
    read.step();
    const Product* p = followStored(products, dbReference<Product>(id));
    if (p == nullptr) continue;
    CatalogueEntry e;
    e.oid = id;
    e.category = p->category.getOid();
    e.brand = p->brand.getOid();
    e.canSale = p->canSale;
    e.noMobile = p->noMobile;
    e.noStock = p->noStock;
    e.categoryShown = e.category != 0 && shown.count(e.category) != 0;
    e.stored = stored++;
    catalogue->add(e, p->id, p->name, p->barcode);
  }
  catalogue->finish();
  return catalogue;
}

struct Cache {
  std::mutex mutex;        // guards the fields below
  std::mutex building;     // one build at a time
  std::shared_ptr<const ProductCatalogue> current;
  std::chrono::steady_clock::time_point builtAt;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

std::shared_ptr<const ProductCatalogue> productCatalogue() {
  Cache& c = cache();
  const auto maxAge = catalogueCaching().maxAge;
  auto fresh = [&] { return c.current && std::chrono::steady_clock::now() - c.builtAt <= maxAge; };
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (maxAge.count() > 0 && fresh()) return c.current;
  }
  // Due: one request rebuilds; the others go on with the list they have,
  // or wait for the first one.
  std::unique_lock<std::mutex> building(c.building, std::defer_lock);
  if (maxAge.count() > 0) {
    if (!building.try_lock()) {
      {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.current) return c.current;
      }
      building.lock();
    }
    std::lock_guard<std::mutex> lock(c.mutex);
    if (fresh()) return c.current;
  }
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<const ProductCatalogue> made = build();
  if (maxAge.count() > 0) {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.current = made;
    c.builtAt = started;
  }
  return made;
}
