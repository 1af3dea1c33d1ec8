// The allocator's setting the server adds to GLIBC_TUNABLES: the items the
// variable holds stay as they are, and a cache size given there is the
// operator's.
#include "server/admin/server_heaps.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerHeaps, TunablesGetTheCachesOffAndKeepTheirItems) {
  struct Case {
    const char* given;   // nullptr: the variable is not set
    const char* wanted;  // nullptr: left as it is
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.tcache_count=0"},
      {"", "glibc.malloc.tcache_count=0"},
      {"glibc.malloc.perturb=0", "glibc.malloc.perturb=0:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.perturb=1:glibc.malloc.mmap_max=9",
       "glibc.malloc.perturb=1:glibc.malloc.mmap_max=9:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.perturb=1:", "glibc.malloc.perturb=1:glibc.malloc.tcache_count=0"},
      {":", ":glibc.malloc.tcache_count=0"},
      // Another item of a like name sets something else.
      {"glibc.malloc.tcache_max=64", "glibc.malloc.tcache_max=64:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.tcache_count_x=1", "glibc.malloc.tcache_count_x=1:glibc.malloc.tcache_count=0"},
      {"xglibc.malloc.tcache_count=1", "xglibc.malloc.tcache_count=1:glibc.malloc.tcache_count=0"},
      // A name without '=' sets nothing.
      {"glibc.malloc.tcache_count", "glibc.malloc.tcache_count:glibc.malloc.tcache_count=0"},
      // The operator's own cache size, wherever it stands.
      {"glibc.malloc.tcache_count=3", nullptr},
      {"glibc.malloc.tcache_count=0", nullptr},
      {"glibc.malloc.perturb=1:glibc.malloc.tcache_count=7", nullptr},
      {"glibc.malloc.tcache_count=7:glibc.malloc.perturb=1", nullptr},
      {"glibc.malloc.tcache_count=", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(not set)");
    std::optional<std::string> got =
        tunablesWithoutThreadCaches(c.given ? std::optional<std::string_view>(c.given) : std::nullopt);
    if (c.wanted)
      EXPECT_EQ(got.value_or("(left)"), c.wanted);
    else
      EXPECT_FALSE(got.has_value()) << *got;
  }
}

}  // namespace
