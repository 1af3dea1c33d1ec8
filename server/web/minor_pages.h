#pragma once
// The small pages: the version answer, the plain branch list, and the
// names the ordering apps still ask for but that answer nothing (their
// requests get "404 Not found").
#include <span>

#include "server/web/www_api.h"

// "getVersion": the body "1".
bool getVersionPage(WWWconnection& con);
// "branchList": every branch's name followed by ";", in order of branch id.
bool branchListPage(WWWconnection& con);

std::span<const PageEntry> minorPages();
