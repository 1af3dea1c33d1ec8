#pragma once
// Rows per page of the paged lists: the server settings' list size
// (ServerSetup.maxCount), stored when the server starts and whenever its
// settings are stored; 25 until then. Read without a lock while lists run.
#include <atomic>
#include <cstdint>

extern std::atomic<std::int32_t> listPageSize;
