// The set-meal screens' lists: a page of set meals with their totals and
// button colour, the set-meal categories, and the lines of one set meal.
#include <cstdint>

#include "engine/cursor.h"
#include "schema/advanced_category.h"
#include "schema/product.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// What the set-meal list writes: a name (part or whole) or a category.
const FilterField setMealFields[] = {
    {"name", "name", FieldKind::text},
    {"category.name", "category.name", FieldKind::text, "category"},
};
const FilterVocabulary setMealFilter{setMealFields};

// The count of matching meals goes out before the rows, and the totals are worked out only for
// meals that writePage hands to the lambda, starting from page.start.
void listSetMeals(WWWconnection& con) {
  const FilteredPage page = readFilteredPage(con);
  ListFilter filter(page.filter, setMealFilter, FilterPlace::whole);
  dbQuery q;
  filter.addCondition(q);
  q.add(" order by id");
  ostixCursor<Package> meals;
  putValue(con, selectListed(meals, q, filter));
  dbCursor<PackageItem> lines;
  ostixCursor<Product> products;
  writePage(meals, page.start, [&](Package& meal) {
    double quantity = 0;
    double amount = 0;
    std::int32_t colour = 0;
    for (std::size_t i = 0; i < meal.items.length(); ++i) {
      const PackageItem& line = *lines.at(meal.items[i]);
      quantity += line.quantity;
      // The cast makes the multiplication run in double. Two lines of 2 at 15 and 1 at 8.5 give
      // quantity 3 and amount 38.5.
      amount += static_cast<double>(line.quantity) * line.price;
      // Only the first line decides the button colour. It stays 0 when the meal has no lines or
      // the first line's product is gone; later lines are not tried.
      if (i == 0) {
        const Product* product = products.at(line.product);
        if (product != nullptr) colour = product->productColor;
      }
    }
    putOidText(con, meals.currentId());
    putString(con, meal.name);
    putCompactAmount(con, quantity);
    putCompactAmount(con, amount);
    putNumberText(con, meal.id);
    putNumberText(con, colour);
  });
}

// Sends every category without filter or paging. The oid goes out through putValue as a 32-bit
// integer, while the set-meal rows send theirs through putOidText.
void listSetMealCategories(WWWconnection& con) {
  ostixCursor<PackageCategory> categories;
  dbQuery q("order by id");
  putValue(con, static_cast<std::int32_t>(categories.select(q)));
  forEachSelected(categories, [&](PackageCategory& c) {
    putValue(con, static_cast<std::int32_t>(categories.currentId()));
    putString(con, c.name);
  });
}

void listSetMealLines(WWWconnection& con) {
  const std::int32_t oid = getValue<std::int32_t>(con);
  dbQuery q;
  // The assignment binds tighter than the comma, so this starts the query text with "oid=" and the
  // overloaded comma then adds the value.
  q = "oid=", oid;
  dbCursor<Package> meals;
  // An oid that matches no meal writes nothing at all, the same reply as a meal without lines, as
  // no count is sent.
  if (meals.select(q) == 0) return;
  const Package& meal = *meals.current();
  dbCursor<PackageItem> lines;
  ostixCursor<Product> products;
  ostixCursor<ProductBrand> brands;
  for (std::size_t i = 0; i < meal.items.length(); ++i) {
    const PackageItem& line = *lines.at(meal.items[i]);
    // A line whose product is gone is left out.
    const Product* product = products.at(line.product);
    if (product == nullptr) continue;
    putOidText(con, line.product.getOid());
    putString(con, product->id);
    putString(con, product->name);
    putCompactAmount(con, line.quantity);
    putCompactAmount(con, line.price);
    putCompactAmount(con, static_cast<double>(line.quantity) * line.price);
    // A product without a brand shows none rather than failing the list.
    const ProductBrand* brand = brands.at(product->brand);
    putString(con, brand != nullptr ? brand->name : "");
    putFlagText(con, line.hide);
    putText(con, product->printBar ? "Y" : "N");
  }
}

}  // namespace

// The handlers have internal linkage, so these registrations are how a request reaches them by
// list name.
void registerSetMealLists() {
  registerList("Package", listSetMeals);
  registerList("PackageCategory", listSetMealCategories);
  registerList("PackageItem", listSetMealLines);
}
