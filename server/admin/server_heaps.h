#pragma once
// How the server process keeps its allocator's memory where its work puts
// it, for months of running with about 200 worker threads.
//
// The C library gives every thread a cache of freed small blocks of its own.
// The blocks are free to the thread but in use to the heap: a heap can never
// give back the pages they sit on, and as 200 workers take turns over a
// stream of requests of every size, each cache ends up holding blocks on
// pages of its own, so the process's memory creeps up for hours without one
// block leaking. The server runs with those caches off. The C library reads
// that setting ("glibc.malloc.tcache_count" in GLIBC_TUNABLES) only when a
// process starts, so the program starts itself again at once, in the same
// process, with the setting added to its environment.
//
// And a worker heap (a secondary heap of the allocator, which no
// `malloc_trim` shrinks) keeps at most 64 KB free at its top and grows by
// 16 KB beyond the block it needs: left at the allocator's 128 KB each, the
// free tops of the heaps crept up as well.
#include <optional>
#include <string>
#include <string_view>

// The environment item that turns the caches off.
inline constexpr std::string_view threadCacheTunable = "glibc.malloc.tcache_count";

// The value GLIBC_TUNABLES should have (`current`: its value, or none when
// the variable is not set): its items ("name=value", separated by ':') kept
// as they are, with "glibc.malloc.tcache_count=0" after them. None when the
// variable already gives a cache size, which is then the operator's and is
// kept.
std::optional<std::string> tunablesWithoutThreadCaches(std::optional<std::string_view> current);

// Starts the program again with the thread caches off when its environment
// does not say a cache size yet: by the path it was started by (so the
// process keeps its name in ps and top), with the same arguments. Returns
// only when nothing was done (the setting is there, or the program runs with
// raised rights, where the C library ignores the setting) or when the start
// failed, which is said on the error stream; the server then runs on with
// its caches. Call it first thing in main, before any thread starts.
void startWithoutThreadCaches(char** argv);

// The heap settings above and the ones the server always had: eight heaps
// for the 200 workers, blocks of 64 KB and more given back when freed.
void tuneServerHeaps();
