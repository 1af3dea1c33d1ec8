#pragma once
// One product, chosen by its object id ("oid"), as devices read it:
// - "productInfoJ": the product card in JSON (photo, category, codes,
//   names, descriptions, stock, price of the first per-branch line);
// - "productOption": the order options its category shows, with price and
//   option group (JSON);
// - "showProduct", "showQProduct", "productInfo": the card in the
//   handhelds' delimited form (catalogue_kit.h), "productInfo" with the
//   web-update permission first and labelled fields.
// No log-in; nothing is changed. A product without category shows an
// empty category name.
#include <span>

#include "server/web/www_api.h"

bool productInfoJPage(WWWconnection& con);
bool productOptionPage(WWWconnection& con);
bool showProductPage(WWWconnection& con);
bool showQProductPage(WWWconnection& con);
bool productInfoPage(WWWconnection& con);

std::span<const PageEntry> productCardPages();
