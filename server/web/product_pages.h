#pragma once
// The product catalogue in a browser:
// - "searchProduct" (產品列表): the sellable products of a category, 25 a
//   page, ordered by barcode;
// - "selectProduct" (檢視產品): one product with its photo and details and,
//   when ServerSetup.updateWeb is set, the forms that change its photo and
//   its first description;
// - "updateProduct": stores the new first description and shows the
//   product again;
// - "uploadProduct": stores an uploaded JPEG as the product's photo with
//   its 144-pixel copy; answers "OK" or "FAIL".
// The two that write need updateWeb and a device of webDeviceAddresses
// (there is no log-in for them); each raises the product's version, so a
// till holding the old copy cannot write it back unnoticed. An upload is
// decoded before anything is replaced; both files and the record change
// together or not at all.
#include <span>

#include "server/web/www_api.h"

bool searchProductPage(WWWconnection& con);
bool selectProductPage(WWWconnection& con);
bool updateProductPage(WWWconnection& con);
bool uploadProductPage(WWWconnection& con);

std::span<const PageEntry> productPages();
