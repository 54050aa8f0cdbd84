// Every test of this program runs in a suite home of its own: a world reads
// the product key when it is made, and no test may touch the user's home.
// Tests that need a fresh home per case make their own TempHome on top.
#include <gtest/gtest.h>

#include <memory>

#include "temp_home.h"

namespace {

class SuiteHome : public ::testing::Environment {
 public:
  void SetUp() override { home_ = std::make_unique<island_test::TempHome>(); }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<island_test::TempHome> home_;
};

const ::testing::Environment* const g_pSuiteHome = ::testing::AddGlobalTestEnvironment(new SuiteHome);

}  // namespace
