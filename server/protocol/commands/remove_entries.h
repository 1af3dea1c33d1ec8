#pragma once
// REMOVE's named entries (see remove_entries.cpp). Registered once by
// registerCommandNames().
void registerRemoveEntries();
