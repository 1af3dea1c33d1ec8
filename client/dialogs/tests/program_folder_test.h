#pragma once
// A headless test whose program folder is a fresh temp folder that is also
// the current folder (help pages, templates, media and scratch files are
// looked for there), the old current folder restored afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "client/shell/session.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

class ProgramFolderTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    before_ = cwd;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    clientStartDirectory = dir.path();
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(before_.c_str()), 0);
    HeadlessTest::TearDown();
  }
  testing_support::TempDir dir;

 private:
  std::string before_;
};
