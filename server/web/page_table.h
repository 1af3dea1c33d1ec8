#pragma once
// The page table: every page the web server answers, by name. A group of
// pages keeps its rows in its own file (a function returning them) and is
// named with one line in webPageTable(). A name that is in no group is
// answered "404 Not found", like a page that writes no head.
#include <vector>

#include "server/web/www_api.h"

std::vector<PageEntry> webPageTable();
