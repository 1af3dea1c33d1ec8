#pragma once
// The catalogue for handhelds, in the delimited text form (catalogue_kit.h:
// a field is "length;text;", Big5 as stored, nothing escaped):
// - "categoryList", "categoryQList": every product category, id and name
//   (and its number of products);
// - "categoryPage": "categoryList" when a non-empty "value" is sent;
// - "productList": a page of the products of one category;
// - "keywordPage": the products whose name holds a word: name, price, stock;
// - "canLogin": "1;" when an employee id and password match, else "0;".
//   Only the devices of webDeviceAddresses may ask, and wrong passwords are
//   throttled as the web log-in's are.
#include <span>

#include "server/web/www_api.h"

bool categoryListPage(WWWconnection& con);
bool categoryQListPage(WWWconnection& con);
bool categoryPageHandler(WWWconnection& con);
bool productListPage(WWWconnection& con);
bool keywordPageHandler(WWWconnection& con);
bool canLoginPage(WWWconnection& con);

std::span<const PageEntry> handheldPages();
