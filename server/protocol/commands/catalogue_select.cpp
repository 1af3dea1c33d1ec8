// SELECT of a product or a category with the records that hang off it, and
// of the product photos kept as files. Photos are read after the commit, so
// a slow disk holds up no other request.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "server/protocol/commands/catalogue_entries.h"
#include "server/protocol/commands/product_photos.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/rights.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "server/protocol/session.h"

namespace {

using catalogue_detail::childAt;

// [-1][Product][printer names][""][n][n x (branch name, BranchInfo)][photo],
// or [-2] and the session ends.
std::int32_t selectProduct(WWWconnection& con, std::int32_t key) {
  dbCursor<Product> products;
  const SessionCosts costs(con);
  if (!selectCommand(products, key, con, [&](Product& shown) { costs.mask(shown); })) return 0;
  const Product& product = *products.current();

  // The product's own lists, read in this hold (see childAt).
  dbCursor<ProductPrinter> printers;
  for (std::size_t i = 0; i < product.printers.length(); i++) {
    putString(con, childAt(printers, product.printers[i])->printer);
  }
  putString(con, "");

  dbCursor<BranchInfo> rows;
  ostixCursor<Branch> branches;
  putValue(con, static_cast<std::int32_t>(product.branchInfos.length()));
  for (std::size_t i = 0; i < product.branchInfos.length(); i++) {
    const BranchInfo* row = childAt(rows, product.branchInfos[i]);
    putString(con, childAt(branches, row->branch)->name);
    writeRecord(*row, con);
  }

  const std::string path = photoPath(con, product.oid, false);
  serverDatabase(con).commit();
  putPhotoBlock(con, path);
  return 1;
}

// The small picture when there is one, else the full one, else [0]. Only
// the files are looked at.
std::int32_t selectProductPhoto(WWWconnection& con, std::int32_t key) {
  const std::string small = photoPath(con, key, true);
  const std::string full = photoPath(con, key, false);
  serverDatabase(con).commit();
  std::error_code error;
  putPhotoBlock(con, std::filesystem::is_regular_file(small, error) ? small : full);
  return 1;
}

// [-1][ProductCategory][n][n options, each with its object id in the spare
// place][m][m ProductCoupon], or [-2].
std::int32_t selectCategory(WWWconnection& con, std::int32_t key) {
  dbCursor<ProductCategory> categories;
  if (!selectCommand(categories, key, con)) return 1;
  const ProductCategory& category = *categories.current();

  ostixCursor<ProductCategoryOption> options;
  putValue(con, static_cast<std::int32_t>(category.options.length()));
  for (std::size_t i = 0; i < category.options.length(); i++) {
    const dbReference<ProductCategoryOption>& ref = category.options[i];
    writeCategoryOption(*childAt(options, ref), static_cast<std::int32_t>(ref.getOid()), con);
  }
  ostixCursor<ProductCoupon> coupons;
  putValue(con, static_cast<std::int32_t>(category.coupons.length()));
  for (std::size_t i = 0; i < category.coupons.length(); i++) {
    writeRecord(*childAt(coupons, category.coupons[i]), con);
  }
  return 1;
}

// [-1][ProductCategoryOption] or [-2]; the option is found among the
// options by its object id.
std::int32_t selectCategoryOption(WWWconnection& con, std::int32_t key) {
  ostixCursor<ProductCategoryOption> options;
  if (key <= 0 || options.positionOf(static_cast<oid_t>(key)) < 0) {
    putValue(con, STATUS_REFUSED);
    return 1;
  }
  putValue(con, STATUS_DONE);
  writeRecord(*options.current(), con);
  return 1;
}

}  // namespace

void registerCatalogueEntries() {
  registerSelect("Product", selectProduct);
  registerSelect("ProductPhoto", selectProductPhoto);
  registerSelect("ProductCategory", selectCategory);
  registerSelect("ProductCategoryOption", selectCategoryOption);
  registerCatalogueInserts();
  registerCatalogueUpdates();
}
