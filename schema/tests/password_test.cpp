/*
 * Checks that a hash verifies against its own text alone, and that a stored value which is no hash
 * is compared as text and marked for rehashing.
 */
#include "schema/password.h"

#include <gtest/gtest.h>

namespace {

TEST(Password, StoredHashesVerifyTheRightTextOnly) {
  std::string a = hashPassword("1234");
  std::string b = hashPassword("1234");
  EXPECT_TRUE(isPasswordHash(a));
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("1234"), std::string::npos);
  EXPECT_TRUE(verifyPassword("1234", a));
  EXPECT_FALSE(verifyPassword("1235", a));
  EXPECT_FALSE(verifyPassword("", a));
  // Big5 text hashes and verifies byte for byte.
  std::string big5 = hashPassword("密碼");
  EXPECT_TRUE(verifyPassword("密碼", big5));
  EXPECT_FALSE(verifyPassword("密", big5));
}

TEST(Password, AClearTextFromAnOlderDatabaseIsComparedOnceAsText) {
  EXPECT_FALSE(isPasswordHash("1234"));
  // Each starts like a hash but is not a well-formed one. Judging by the prefix alone would stop
  // such a clear text from being compared as text.
  for (const char* clear : {"$y$", "$y$abc", "$y$j9T$salt$short", "$y$j9T$salt$hash with spaces and more to make 43"}) {
    EXPECT_FALSE(isPasswordHash(clear)) << clear;
    EXPECT_TRUE(needsRehash(clear)) << "a clear text that looks like a hash is still hashed";
  }
  EXPECT_TRUE(needsRehash("1234"));
  EXPECT_TRUE(verifyPassword("1234", "1234"));
  EXPECT_FALSE(verifyPassword("123", "1234"));
  EXPECT_TRUE(verifyPassword("", ""));
}

}  // namespace
