// Notices a program without a window keeps for the next program that
// shows them.
#include "platform/system/notices.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/temp_home.h"

namespace {

TEST(Notices, WhatAProgramWithoutAWindowPostsIsTakenOnceByTheNext) {
  testutil::TempHome home;
  const std::string file = home.path() + "/kept";
  plat::TakeNotices();
  plat::KeepNoticesFor(file);
  plat::PostNotice("The first\nof two lines.");
  plat::PostNotice("The second.");
  plat::KeepNoticesFor("");
  plat::PostNotice("Not kept.");
  EXPECT_EQ(plat::TakeNotices().size(), 3u);  // its own window, had it one

  plat::TakeKeptNotices(file);
  EXPECT_EQ(plat::TakeNotices(), (std::vector<std::string>{"The first\nof two lines.", "The second."}));
  EXPECT_FALSE(std::filesystem::exists(file));
  plat::TakeKeptNotices(file);
  EXPECT_TRUE(plat::TakeNotices().empty());
}

}  // namespace
