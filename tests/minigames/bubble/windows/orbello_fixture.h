// What the bubble game's window tests share: the stores declared and filled
// from the built packages, the window layer's packages, and a program folder
// of the test's own.
#pragma once

#include <gtest/gtest.h>

#include "framework/core/stores.h"
#include "suite/game_services.h"
#include "island/core/temp_home.h"
#include "tests/minigames/bubble/bubble_fixture.h"

namespace orbello {

class OrbelloGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllStores();
    DeclareDescStores({DescStoreId::kGui, DescStoreId::kAddon, DescStoreId::kSound});
    bubbletest::LoadGameTexts();
    g_pWndPackList = &g_ResPackList;
    SetProgramFolder(CWideString::FromUtf8(home_.path() + "/"));
  }
  void TearDown() override {
    CBaseWnd::FlushDeferredDeletes();
    CBaseWnd::SetRootWnd(nullptr);
    SetProgramFolder(CWideString());
    ResetAllStores();
  }

  island_test::TempHome home_;
};

}  // namespace orbello
