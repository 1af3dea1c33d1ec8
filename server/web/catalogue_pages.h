#pragma once
// The catalogue as ordering devices and apps read it, in JSON (Big5 texts
// sent as UTF-8, every value a string):
// - "packageCatList": the set-meal categories on sale at this moment;
// - "packageList": the set meals of a category that can be sold;
// - "package": the lines of one set meal with their choice-group limits;
// - "brandList", "brandListJ", "brandQListJ": the products of a choice
//   group, the choice groups, the choice groups with their product counts;
// - "categoryQListJ": the visible product categories with product counts;
// - "soCategoryList": the sales categories with their open orders and
//   waiting minutes;
// - "searchWord": the search words;
// - "productListJ": the products of a barcode, or a page of the products
//   chosen by category, choice group and name words.
// A list is {"total":"n","Items":[...]}; an empty selection {"total":"0"}.
// The pages need no log-in and only read. Counts over every product or
// every order walk them in slices (server/reports/sliced_read.h), so the
// tills go on meanwhile.
#include <span>

#include "server/web/www_api.h"

bool packageCatListPage(WWWconnection& con);
bool packageListPage(WWWconnection& con);
bool packagePage(WWWconnection& con);
bool brandListPage(WWWconnection& con);
bool brandListJPage(WWWconnection& con);
bool brandQListJPage(WWWconnection& con);
bool categoryQListJPage(WWWconnection& con);
bool soCategoryListPage(WWWconnection& con);
bool searchWordPage(WWWconnection& con);
bool productListJPage(WWWconnection& con);

std::span<const PageEntry> cataloguePages();
